// The main window: menus, the four-panel status bar, the pages (the program shows one), the about
// box, the language menu, the start-up printer probe and the factory-PC flag.
#pragma once

#include "link/RalvoPrinter.h"
#include "services/Clanguage.h"
#include "services/MainHost.h"
#include "services/ProgramVariant.h"

#include <QMainWindow>
#include <QPointer>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class TFerrunFrame;
class TForm_Version;
class TMedrixFrame;
class TNovletFrame;
class TTavsetFrame;
class cGlobalInfo;
struct CustomizeOptions;

// The version text shown in the caption and the about box.
extern const char* const VersionText;

// The main window's own printer object, used by the start-up probe.
RalvoPrinter& MainWindowPrinter();

class TMainForm : public QMainWindow, public TMainHost {
    Q_OBJECT
public:
    // Builds the window and its pages (the start-up work runs in Startup).
    explicit TMainForm(const ProgramVariant& variant, QWidget* owner = nullptr);
    ~TMainForm() override;

    // The rest of the program's start before the window shows: menus, page, caption, size,
    // languages, factory-PC check, adapter. The diagnostics program's sequence; the configuration
    // program has its own.
    virtual void Startup();
    // The start's printer work, run once right after the window shows (the entry queues it): the
    // update page's USB search and status bar, then the start-up probe, then what the program
    // does after the probe. The window is served meanwhile, with the shown page and the menu
    // disabled as during any exchange; closing the window ends it at once. A second call does
    // nothing.
    void StartPrinterWork();
    bool PrinterWorkDone() const { return printerWorkDone_; }

    // TMainHost
    void EnableMainMenu(bool enable) override;
    void ApplyPortState(const std::string& reply) override;
    void SetStatusTexts(const std::string& p0, const std::string& p1, const std::string& p2,
                        const std::string& p3) override;
    std::vector<std::string>* LocalAdapterList() override { return &LocalAdapters; }
    std::string* SelectedAdapterText() override { return &SelectedAdapter; }

    // Language menu.
    void BuildLanguageMenu();
    void SelectLanguage(QAction* sender);
    virtual void ApplyLanguage(int index);
    // The checked language, or null when the Language menu is hidden or nothing is checked.
    const LanguageInfo* CheckedLanguage() const;

    // Start-up probe and status bar.
    void FindStartupPrinter();
    bool ProbePrinter();
    // Writes the four status panels from the printer object; when it is connected, also fits the
    // shown page to it and lets the window repaint.
    void UpdateStatusBar(RalvoPrinter& printer);
    // After the port dialog's OK on a port that did not open: "Disconnected", with the port
    // kind and label that stay remembered; the shown page is fitted to a printer that did not
    // answer.
    void ShowPortNotOpened(RalvoPrinter& printer);
    std::string LookupModelResolution(const std::string& model) const;
    QString StatusPanelText(int panel) const;
    void SetStatusPanels(const QString& p0, const QString& p1, const QString& p2, const QString& p3);

    // Menu handlers.
    void mi_PortClick();
    void mi_HelpClick();
    void mi_LegalNoticeClick();
    void mi_OpenClick();
    void mi_SaveClick();
    void mi_CustomizeClick();
    void LoadCustomButtons(bool editing);

    const ProgramVariant& Variant() const { return variant_; }

    // Menus.
    QMenuBar* MyMainMenu = nullptr;
    QMenu* mi_File = nullptr;
    QAction* mi_Port = nullptr;
    QAction* mi_Customize = nullptr;
    QMenu* mi_Lang = nullptr;
    QAction* mi_Help = nullptr;
    QAction* mi_LegalNotice = nullptr;
    QAction* mi_Open = nullptr;
    QAction* mi_Save = nullptr;
    QStatusBar* MyStatusBar = nullptr;
    QLabel* StatusPanels[4] = {nullptr, nullptr, nullptr, nullptr};

    // Members.
    cGlobalInfo* GlobalInfo = nullptr;
    cLanguage LanguageFiles;
    TMedrixFrame* MedrixPage = nullptr;
    TTavsetFrame* TavsetPage = nullptr;
    TFerrunFrame* FerrunPage = nullptr;
    // Followed, so that what serves the event loop after the page's own search learns when the page
    // went away meanwhile.
    QPointer<TNovletFrame> NovletPage;
    TForm_Version* VersionForm = nullptr;
    std::vector<QAction*> LanguageMenuItems;
    int FactoryPcFlag = 0;
    std::vector<std::string> FactoryPcList;
    std::vector<std::string> LocalAdapters;
    std::string SelectedAdapter;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Replaces "Plomet" in the caption, sets the application title and the client size.
    void ApplyProgramWord();
    // The last steps of both programs' start before the window shows: the version in the caption,
    // the factory-PC check and the default adapter; the access keys settle.
    void FinishStartup();
    // Sets the menus' captions from the language texts (their access keys follow).
    void ApplyMenuTexts(const LanguageInfo& texts);
    // Gives every menu and menu item an access key unique among its neighbours, then the window's
    // controls keys free of the menu bar's; the captions' texts stay as they are. Run it after
    // captions change: once the start is done, each control keeps its key while its caption has
    // the letter, and a key freed never goes to another control.
    void UpdateAccessKeys();
    // How the custom-button loader and editor are to run in this window.
    CustomizeOptions CustomButtonOptions() const;
    // Fits the shown page to the printer chosen (one that gave no identity included); the
    // diagnostics program has nothing to fit.
    virtual void RefreshPageFromPrinter(RalvoPrinter& printer);
    // Enables or disables the shown page's controls and the main menu, as the page does around
    // its exchanges.
    virtual void EnableShownPage(bool enable);
    // What the start does after its probe; the configuration program loads its profile here.
    virtual void AfterStartupProbe() {}
    ProgramVariant variant_;
    std::string programFolder_;

private:
    bool printerWorkStarted_ = false;
    bool printerWorkDone_ = false;
};

// The designed caption.
constexpr const char* kMainCaption = "Plomet Utility For RaLVO Printer";
