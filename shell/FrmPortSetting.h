// The port dialog: the user chooses the connection every page then uses (a USB printer, a serial
// port with its baud rate, a parallel port, a spooler printer or a network address and port) or
// searches for printers into its grid. OK opens the choice on the dialog's printer object while
// it remembers, which makes it the program's remembered connection, and identifies the printer.
#pragma once

#include "shell/FrmPortSettingText.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class RalvoPrinter;
struct LanguageInfo;

// The dialog's own printer object; it lives as long as the program, and with it the serial
// ports found by the last serial search.
RalvoPrinter& PortSettingPrinter();

struct PortDialogOptions {
    // The checked language of the Language menu; null when the menu is hidden.
    const LanguageInfo* language = nullptr;
    // The main window's adapter list and chosen adapter; null: the dialog keeps its own.
    std::vector<std::string>* localAdapters = nullptr;
    std::string* selectedAdapter = nullptr;
    // Folder of "PortSetting.ini"; empty: the program's folder.
    std::string programFolder;
    // Folder of "PrinterModel.xml"; empty: the current folder.
    std::string modelFolder;
};

// How long the dialog's identify waits for silence to end: on a network connection (search and
// OK), and on a serial port (the search), first for the answer, then for its last line.
constexpr int kNetworkWaitMs = 5000;
constexpr int kSerialWaitMs = 9000;
constexpr int kSerialTailWaitMs = 1000;
// The silence that ends a quick identify on a device port: the start-up probe, the dialog's USB
// search and its OK on a USB, serial or parallel port. It counts from the printer's last byte, so
// a silent printer is given up after it, on a USB printer as on a serial line.
constexpr int kDeviceWaitMs = 1500;

// The identify answer (the query already sent) read until it is whole (a boot answer once its
// firmware line has ended, the model-and-version form once its line has), the marker has come
// with the end of its line, or the printer has been silent for quietMs (for the link's short
// kIdentifyAnswerQuietMs once the answer lacks only its last line end, which that silence ends).
// An answer that never became whole, or that a close or a bound cut, is no answer: nothing of it
// is given.
std::string WholeIdentifyReply(RalvoPrinter& printer, int quietMs, const std::string& marker);

constexpr const char* kPortSettingFile = "PortSetting.ini";
constexpr const char* kPortSettingSection = "Port Setting";
constexpr const char* kNetworkIpKey = "Network IP";
constexpr const char* kNetworkPortKey = "Network Port";

class TPortSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TPortSettingForm(QWidget* owner = nullptr, const PortDialogOptions& options = PortDialogOptions());
    ~TPortSettingForm() override;

    // The dialog's texts from a language.
    void ApplyLanguage(const LanguageInfo& language);

    // The resolution of a model; needs no dialog.
    static std::string GetModelResolution(const std::string& model, const std::string& folder = std::string());

    QGroupBox* Grp_PrinterList = nullptr;
    QTableWidget* Grid_Printer = nullptr;
    QGroupBox* Grp_Communication = nullptr;
    QRadioButton* RBtn_USB = nullptr;
    QRadioButton* RBtn_COM = nullptr;
    QRadioButton* RBtn_LPT = nullptr;
    QRadioButton* RBtn_Driver = nullptr;
    QRadioButton* RBtn_NET = nullptr;
    QComboBox* Cbo_USB = nullptr;
    QComboBox* Cbo_COM = nullptr;
    QLabel* Lbl_Baud = nullptr;
    QComboBox* Cbo_BaudRate = nullptr;
    QCheckBox* Chk_AutoBaudRate = nullptr;
    QComboBox* Cbo_LPT = nullptr;
    QComboBox* Cbo_Driver = nullptr;
    QLineEdit* Ed_IP = nullptr;
    QLabel* Lbl_NetPort = nullptr;
    QSpinBox* SpinEd_NetPort = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Search = nullptr;
    QComboBox* Cbo_SearchInterface = nullptr;
    QComboBox* CbbNetAdapter = nullptr;
    QStatusBar* MyStatusBar = nullptr;

    std::string ProbeVersion;
    std::string ProbeModel;
    std::string InitialPortKind;
    std::string InitialPortLabel;

    // Handlers.
    void FormCreate();
    void FormShow();
    void RBtn_InterfaceClick();
    void CbbNetAdapterChange();
    void SpinEd_NetPortChange();
    void Grid_PrinterClick();
    void Btn_OKClick();
    void Btn_SearchClick();

    // The search.
    void SearchPrinters(int kind);
    void FindUsbPrinters(std::vector<PortGridRow>& rows);
    void FindComPrinters(std::vector<PortGridRow>& rows);
    void FillDriverList();
    void FindNetworkPrinters(std::vector<PortGridRow>& rows);
    int ProbeReply();
    int ProbeSerialReply();
    void ShowRows(const std::vector<PortGridRow>& rows);
    void ApplySelectedRow();
    void ResetGrid();
    void SetDialogEnabled(bool enabled);
    // Sets the interface and its fields to the remembered connection and marks its row in the
    // grid (no row when the grid does not list it); nothing when no connection was chosen yet.
    void ShowConnectionInUse();
    // The first grid row of that interface whose column holds the text (and column2 text2, when
    // column2 is above 0); 0 when none does.
    int FindGridRow(const std::string& kind, int column, const std::string& text, int column2 = 0,
                    const std::string& text2 = std::string()) const;

    // The grid by the rows the search counts: row 0 is the header, printers from row 1 on.
    int GridRowCount() const;
    std::string GridCell(int row, int column) const;
    // The top selected row; 0 when none is.
    int GridSelectedRow() const;
    void SelectGridRow(int row);

    // Texts of the two status panels.
    QString StatusPanelText(int panel) const;

    // True when OK's open of the chosen port succeeded (false before OK).
    bool PortOpened = false;

    // Keeps the dialog within the screen's available area: the size is cut down to it, and the
    // scrolling part takes what does not fit.
    void FitToScreen();

protected:
    void done(int result) override;

private:
    void SetStatus(int panel, const std::string& text);
    void SetGridRowCount(int rows);
    void SetGridCell(int row, int column, const std::string& text);
    // Lets the window update and pauses briefly between search steps.
    void Breathe();
    // True once the dialog was closed during a search: the search stops at the next step.
    bool SearchAbandoned() const { return closed_; }
    std::string ModelResolution(const std::string& model) const;

    PortDialogOptions options_;
    std::vector<std::string> ownAdapters_;
    std::string ownSelectedAdapter_;
    QLabel* panels_[2] = {nullptr, nullptr};
    // The first device of a search that the user may not open, as the status line names it.
    std::string searchDenied_;
    void NoteDenied(RalvoPrinter& printer);
    bool closed_ = false;
};

// The Port menu command: makes the dialog, gives it the checked language's texts and the last
// network address and port from "PortSetting.ini", runs it modally and, after OK, writes the
// address and port back and calls updateStatusBar with the dialog's printer object and whether
// the chosen port opened. A write failure is raised after the status bar has been refreshed.
void RunPortDialog(QWidget* owner, const PortDialogOptions& options,
                   const std::function<void(RalvoPrinter&, bool portOpened)>& updateStatusBar);
