#include "shell/FrmMain.h"

#include "link/WgSocket.h"
#include "pages/config/Cglobalinfo.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/TavsetActions.h"
#include "pages/diagnostics/CustomButtons.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/download/Frame_Ferrun.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/Frame_Novlet.h"
#include "services/AccessKeys.h"
#include "services/Adapters.h"
#include "services/BusyCursor.h"
#include "services/Cfunc.h"
#include "services/Dialogs.h"
#include "services/FactoryPc.h"
#include "shell/FrmPortSetting.h"
#include "services/GlobalData.h"
#include "services/ModelResolution.h"
#include "services/OpenFailureText.h"
#include "services/StatusLabel.h"
#include "services/TextBoxKeys.h"
#include "services/ScreenPlacement.h"
#include "shell/StartupProbe.h"
#include "shell/frmVersion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

const char* const VersionText = "V1.006";

namespace {

constexpr const char* kFourBlanks = "    ";

QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

// Connects a menu action to a handler that runs guarded.
template <class F>
void OnTriggered(QAction* action, QObject* context, F handler)
{
    QObject::connect(action, &QAction::triggered, context, [handler] { dialogs::RunGuarded(handler); });
}

}  // namespace

RalvoPrinter& MainWindowPrinter()
{
    static RalvoPrinter printer;
    return printer;
}

TMainForm::TMainForm(const ProgramVariant& variant, QWidget* owner) : QMainWindow(owner), variant_(variant)
{
    setObjectName(QStringLiteral("MainForm"));
    // Set first: page constructors may already reach the main window.
    MainForm = this;
    SetLinkShuttingDown(false);
    // In every window of the program an Alt chord reaches the access keys and menus, never a text
    // box's text.
    accesskeys::InstallTextBoxKeys();
    programFolder_ = variant.programFolder.empty() ? QCoreApplication::applicationDirPath().toLocal8Bit().toStdString()
                                                   : variant.programFolder;
    setWindowTitle(QString::fromLatin1(kMainCaption));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);

    // Menus, in their designed order.
    MyMainMenu = menuBar();
    MyMainMenu->setObjectName(QStringLiteral("MyMainMenu"));
    mi_File = new QMenu(QStringLiteral("&File"), this);
    mi_File->setObjectName(QStringLiteral("mi_File"));
    mi_Open = mi_File->addAction(QStringLiteral("&Open"));
    mi_Open->setObjectName(QStringLiteral("mi_Open"));
    mi_Save = mi_File->addAction(QStringLiteral("Save"));
    mi_Save->setObjectName(QStringLiteral("mi_Save"));
    MyMainMenu->addMenu(mi_File);
    mi_Port = MyMainMenu->addAction(QStringLiteral("Port"));
    mi_Port->setObjectName(QStringLiteral("mi_Port"));
    mi_Customize = MyMainMenu->addAction(QStringLiteral("Customize"));
    mi_Customize->setObjectName(QStringLiteral("mi_Customize"));
    mi_Lang = new QMenu(QStringLiteral("Language"), this);
    mi_Lang->setObjectName(QStringLiteral("mi_Lang"));
    MyMainMenu->addMenu(mi_Lang);
    mi_Help = MyMainMenu->addAction(QStringLiteral("Help"));
    mi_Help->setObjectName(QStringLiteral("mi_Help"));
    mi_LegalNotice = MyMainMenu->addAction(QStringLiteral("Legal Notice"));
    mi_LegalNotice->setObjectName(QStringLiteral("mi_LegalNotice"));
    OnTriggered(mi_Port, this, [this] { mi_PortClick(); });
    OnTriggered(mi_Help, this, [this] { mi_HelpClick(); });
    OnTriggered(mi_LegalNotice, this, [this] { mi_LegalNoticeClick(); });
    OnTriggered(mi_Open, this, [this] { mi_OpenClick(); });
    OnTriggered(mi_Save, this, [this] { mi_SaveClick(); });
    OnTriggered(mi_Customize, this, [this] { mi_CustomizeClick(); });
    UpdateAccessKeys();

    // Status bar: four panels.
    MyStatusBar = statusBar();
    MyStatusBar->setObjectName(QStringLiteral("MyStatusBar"));
    MyStatusBar->setSizeGripEnabled(false);
    MyStatusBar->setFixedHeight(30);
    const int widths[4] = {120, 100, 260, 50};
    for (int i = 0; i < 4; ++i) {
        // A text longer than its panel is cut there, whole in its tool tip: it never widens the window.
        StatusPanels[i] = new StatusLabel(MyStatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        if (i < 3) StatusPanels[i]->setFixedWidth(widths[i]);
        MyStatusBar->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[0]->setText(QStringLiteral("Disconnected"));

    // Members.
    GlobalInfo = new cGlobalInfo(programFolder_ + "/" + variant_.word);
    SelectedAdapter.clear();

    // About box.
    VersionForm = new TForm_Version(this);

    // The pages, each filling the client area and hidden. The area scrolls rather than grow the
    // window past its designed size when a page needs more room than the window offers.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("ClientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    auto* client = new QWidget(scroller);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    scroller->setWidget(client);
    setCentralWidget(scroller);
    MedrixPage = new TMedrixFrame(client, programFolder_);
    layout->addWidget(MedrixPage);
    MedrixPage->hide();
    TavsetPage = new TTavsetFrame(client, variant_.kind == ProgramKind::Tavset);
    layout->addWidget(TavsetPage);
    TavsetPage->hide();
    FerrunPage = new TFerrunFrame(client, programFolder_);
    layout->addWidget(FerrunPage);
    FerrunPage->hide();
    NovletPage = new TNovletFrame(client);
    layout->addWidget(NovletPage);
    NovletPage->hide();
}

TMainForm::~TMainForm()
{
    busy::SetBusy(this, false);
    if (MainForm == this) MainForm = nullptr;
    for (auto it = LanguageMenuItems.rbegin(); it != LanguageMenuItems.rend(); ++it) delete *it;
    LanguageMenuItems.clear();
    WinsockCleanup();
    delete VersionForm;
    VersionForm = nullptr;
    delete MedrixPage;
    MedrixPage = nullptr;
    delete TavsetPage;
    TavsetPage = nullptr;
    delete FerrunPage;
    FerrunPage = nullptr;
    delete NovletPage;
    NovletPage = nullptr;
    delete GlobalInfo;
    GlobalInfo = nullptr;
}

void TMainForm::ApplyProgramWord()
{
    QString caption = windowTitle();
    caption.replace(QStringLiteral("Plomet"), Text(variant_.word));
    setWindowTitle(caption);
    QApplication::setApplicationName(Text(variant_.word));
    // The designed size where the screen has room for it, in the centre of the screen; on a
    // smaller screen the client area scrolls.
    FitAndCentre(this, QSize(variant_.clientWidth, variant_.clientHeight + MyMainMenu->sizeHint().height()));
}

void TMainForm::Startup()
{
    mi_LegalNotice->setVisible(false);
    mi_File->menuAction()->setVisible(false);
    mi_Customize->setVisible(true);
    LoadCustomButtons(false);
    MedrixPage->show();
    MedrixPage->FinishedText = "Finished!";
    ApplyProgramWord();
    MedrixPage->Btn_Buzzer->setText(LanguageText(MedrixPage->BuzzerCaption));
    MedrixPage->Btn_Dump->setText(LanguageText(MedrixPage->DumpCaption + MedrixPage->DumpStateSuffix));
    BuildLanguageMenu();
    // The start-up probe follows once the window shows (StartPrinterWork).
    FinishStartup();
}

void TMainForm::FinishStartup()
{
    setWindowTitle(windowTitle() + QStringLiteral("  ") + QString::fromLatin1(VersionText));
    FactoryPcFlag = 0;
    FactoryPcFlag = IsFactoryPc(FactoryPcList);
    SetUpdateFactoryPcFlag(FactoryPcFlag);
    SelectAdapter(&SelectedAdapter, kDefaultAdapter);
    // The menus shown and the captions are settled: the keys handed out now stay with their
    // controls for the window's life.
    UpdateAccessKeys();
    accesskeys::SettleWindowAccessKeys(this);
}

void TMainForm::StartPrinterWork()
{
    if (printerWorkStarted_) return;
    printerWorkStarted_ = true;
    EnableShownPage(false);
    dialogs::RunGuarded([this] {
        if (NovletPage) NovletPage->StartupSearch();
        if (!LinkShuttingDown()) FindStartupPrinter();
        if (!LinkShuttingDown()) AfterStartupProbe();
    });
    EnableShownPage(true);
    printerWorkDone_ = true;
}

void TMainForm::EnableShownPage(bool enable) { MedrixPage->EnablePageControls(enable); }

void TMainForm::SetStatusTexts(const std::string& p0, const std::string& p1, const std::string& p2,
                               const std::string& p3)
{
    SetStatusPanels(Text(p0), Text(p1), Text(p2), Text(p3));
}

void TMainForm::EnableMainMenu(bool enable)
{
    mi_File->menuAction()->setEnabled(enable);
    mi_Port->setEnabled(enable);
    mi_Lang->menuAction()->setEnabled(enable);
    mi_Help->setEnabled(enable);
    mi_Open->setEnabled(enable);
    mi_Save->setEnabled(enable);
    mi_Customize->setEnabled(enable);
    // Every page disables the menu while an exchange keeps it disabled: the wait cursor shows
    // over the program's windows for as long.
    busy::SetBusy(this, !enable);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // An exchange under way ends within moments, closes its port and lets the program end.
    SetLinkShuttingDown(true);
    event->accept();
}

void TMainForm::mi_HelpClick()
{
    VersionForm->setWindowTitle(Text(variant_.word));
    VersionForm->Lbl_Version->setText(Text(variant_.word) + QStringLiteral("  ") + QString::fromLatin1(VersionText));
    CentreOnScreen(VersionForm);
    dialogs::Exec(VersionForm);
}

void TMainForm::mi_LegalNoticeClick() {}

// ---- Language menu ----

void TMainForm::BuildLanguageMenu()
{
    LanguageFiles.LoadLanguageFiles(programFolder_);
    mi_Lang->menuAction()->setVisible(LanguageFilesFound);
    if (!LanguageFilesFound) {
        UpdateAccessKeys();
        return;
    }
    for (auto* item : LanguageMenuItems) delete item;
    LanguageMenuItems.clear();
    for (size_t i = 0; i < LanguageList.size(); ++i) {
        auto* item = new QAction(LanguageText(LanguageList[i].Name), mi_Lang);
        item->setObjectName(QStringLiteral("LanguageItem%1").arg(i));
        item->setCheckable(true);
        LanguageMenuItems.push_back(item);
        mi_Lang->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { dialogs::RunGuarded([&] { SelectLanguage(item); }); });
    }
    UpdateAccessKeys();
    const int start = StartLanguageIndex(LanguageList);
    if (start >= 0 && start < static_cast<int>(LanguageMenuItems.size())) {
        LanguageMenuItems[static_cast<size_t>(start)]->setChecked(true);
        ApplyLanguage(start);
    }
}

void TMainForm::SelectLanguage(QAction* sender)
{
    // Items are told apart by their captions as shown (their access keys differ).
    const QString caption = accesskeys::PlainCaption(sender->text());
    int selected = -1;
    for (size_t i = 0; i < LanguageMenuItems.size(); ++i) {
        if (accesskeys::PlainCaption(LanguageMenuItems[i]->text()) == caption) {
            LanguageMenuItems[i]->setChecked(true);
            CurrentSettings.LanguageIdx = static_cast<int>(i);
            selected = static_cast<int>(i);
        } else {
            LanguageMenuItems[i]->setChecked(false);
        }
    }
    if (selected >= 0) ApplyLanguage(selected);
}

const LanguageInfo* TMainForm::CheckedLanguage() const
{
    if (!mi_Lang->menuAction()->isVisible()) return nullptr;
    for (size_t i = 0; i < LanguageMenuItems.size() && i < LanguageList.size(); ++i) {
        if (LanguageMenuItems[i]->isChecked()) return &LanguageList[i];
    }
    return nullptr;
}

void TMainForm::ApplyMenuTexts(const LanguageInfo& t)
{
    mi_File->setTitle(LanguageText(t.Text(1)));
    mi_Open->setText(LanguageText(t.Text(2)));
    mi_Save->setText(LanguageText(t.Text(3)));
    mi_Port->setText(LanguageText(t.Text(4)));
    mi_Lang->setTitle(LanguageText(t.Text(6)));
    mi_Help->setText(LanguageText(t.Text(7)));
    mi_Customize->setText(LanguageText(t.Text(5)));
    UpdateAccessKeys();
}

void TMainForm::UpdateAccessKeys() { accesskeys::AssignMainWindowAccessKeys(this); }

void TMainForm::ApplyLanguage(int index)
{
    if (index < 0 || index >= static_cast<int>(LanguageList.size())) return;
    const LanguageInfo& t = LanguageList[static_cast<size_t>(index)];
    ApplyMenuTexts(t);
    MedrixTexts texts;
    texts.Finished = t.Common.Finished;
    texts.Customize = t.Common.Customize;
    texts.Btn_PrinterConfig = t.Medrix.Btn_PrinterConfig;
    texts.Btn_TphMileage = t.Medrix.Btn_TphMileage;
    texts.Btn_DotTest = t.Medrix.Btn_DotTest;
    texts.Btn_Buzzer = t.Medrix.Btn_Buzzer;
    texts.Btn_Cutter = t.Medrix.Btn_Cutter;
    texts.Btn_Dump = t.Medrix.Btn_Dump;
    texts.Btn_CmdMode = t.Medrix.Btn_CmdMode;
    texts.Btn_AutoCal = t.Medrix.Btn_AutoCal;
    texts.Btn_Reflect = t.Medrix.Btn_Reflect;
    texts.Btn_Transmissive = t.Medrix.Btn_Transmissive;
    texts.Btn_CommTest = t.Medrix.Btn_CommTest;
    texts.Btn_PrinterStatus = t.Medrix.Btn_PrinterStatus;
    texts.Btn_FacDefault = t.Medrix.Btn_FacDefault;
    texts.Btn_ResetPrinter = t.Medrix.Btn_ResetPrinter;
    texts.Btn_Clear = t.Medrix.Btn_Clear;
    texts.Btn_Send = t.Medrix.Btn_Send;
    texts.Btn_SendFile = t.Medrix.Btn_SendFile;
    texts.Btn_CmdClear = t.Medrix.Btn_CmdClear;
    texts.Tab_Default = t.Medrix.Tab_Default;
    MedrixPage->ApplyTexts(texts);
    UpdateAccessKeys();
}

// ---- Start-up probe and status bar ----

std::string TMainForm::LookupModelResolution(const std::string& model) const { return GetModelResolution(model); }

void TMainForm::FindStartupPrinter()
{
    RalvoPrinter& printer = MainWindowPrinter();
    for (const auto& name : printer.ListUsbPrinters()) {
        if (LinkShuttingDown()) break;
        printer.OpenUsb(name);
        if (ProbePrinter()) break;
    }
}

namespace {

// Throws away what the open port still holds: a short quiet gap ends it, so a printer that
// holds nothing is asked at once.
void DrainReplies(RalvoPrinter& printer) { printer.DiscardPending(); }

}  // namespace

bool TMainForm::ProbePrinter()
{
    RalvoPrinter& printer = MainWindowPrinter();
    DrainReplies(printer);
    printer.SendCommand("\r\n~B\r\n");
    // The answer is read until it is whole or the printer falls silent; one that stopped short
    // (a line never ended, a boot answer without its firmware line) is no answer. A port that did
    // not open has nothing to wait for.
    const std::string answer = printer.IsOpen() ? WholeIdentifyReply(printer, kDeviceWaitMs, "") : std::string();
    printer.ClosePort();
    const StartupProbeResult r = ParseStartupProbe(answer);
    if (r.form == StartupProbeResult::None) {
        // A printer the user may not open is named with the group that grants access.
        const std::string denied = PermissionDeniedLine(printer.LastOpenFailure());
        SetStatusPanels(QStringLiteral("Disconnected"), QString(), QString(),
                        denied.empty() ? QString() : Text(kFourBlanks + denied));
        return false;
    }
    if (!r.model.empty()) printer.Dpi = LookupModelResolution(r.model);
    EmulationFromFirmware(CurrentEmulation.Emulation, r.firmware);
    printer.IdentifyText = r.identifyText;
    printer.CloudFw = r.form == StartupProbeResult::Boot;
    UpdateStatusBar(printer);
    return true;
}

void TMainForm::SetStatusPanels(const QString& p0, const QString& p1, const QString& p2, const QString& p3)
{
    SetStatusText(StatusPanels[0], p0);
    SetStatusText(StatusPanels[1], p1);
    SetStatusText(StatusPanels[2], p2);
    SetStatusText(StatusPanels[3], p3);
}

QString TMainForm::StatusPanelText(int panel) const
{
    return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}

void TMainForm::UpdateStatusBar(RalvoPrinter& printer)
{
    const std::string label = printer.GetPortLabel();
    if (TrimAnsi(label).empty()) {
        SetStatusPanels(QStringLiteral("Disconnected"), QString(), QString(), QString());
        return;
    }
    std::string kind = printer.GetPortKind();
    if (kind == "USB") kind += printer.GetUsbPortNumber();
    SetStatusPanels(QStringLiteral("Connected"), Text(kFourBlanks + kind), Text(kFourBlanks + label),
                    Text(kFourBlanks + printer.IdentifyText));
    RefreshPageFromPrinter(printer);
    QCoreApplication::processEvents();
    QThread::msleep(50);
}

void TMainForm::RefreshPageFromPrinter(RalvoPrinter&) {}

void TMainForm::ShowPortNotOpened(RalvoPrinter& printer)
{
    // The port stays the remembered one (the next exchange tries it again); the bar names it, and
    // a device the user may not open with the group that grants access.
    std::string kind = printer.GetPortKind();
    if (kind == "USB") kind += printer.GetUsbPortNumber();
    const std::string label = printer.GetPortLabel();
    const std::string denied = PermissionDeniedLine(printer.LastOpenFailure());
    const QString reason = denied.empty() ? QString() : Text(kFourBlanks + denied);
    if (TrimAnsi(label).empty()) {
        SetStatusPanels(QStringLiteral("Disconnected"), QString(), QString(), reason);
    } else {
        SetStatusPanels(QStringLiteral("Disconnected"), Text(kFourBlanks + kind), Text(kFourBlanks + label), reason);
    }
    // The page shows nothing of the printer chosen before: this one was never identified.
    RefreshPageFromPrinter(printer);
}

// ---- Menu commands of the pages ----

void TMainForm::mi_PortClick()
{
    PortDialogOptions options;
    options.language = CheckedLanguage();
    options.localAdapters = &LocalAdapters;
    options.selectedAdapter = &SelectedAdapter;
    options.programFolder = programFolder_;
    RunPortDialog(this, options, [this](RalvoPrinter& printer, bool opened) {
        if (opened) UpdateStatusBar(printer);
        else ShowPortNotOpened(printer);
    });
}

void TMainForm::mi_OpenClick() { RecipeOpenClick(this, *TavsetPage, *GlobalInfo); }

void TMainForm::mi_SaveClick() { RecipeSaveClick(this, *TavsetPage, *GlobalInfo); }

void TMainForm::ApplyPortState(const std::string& reply) { ::ApplyPortState(*TavsetPage, reply, CurrentSettings); }

CustomizeOptions TMainForm::CustomButtonOptions() const
{
    CustomizeOptions o;
    o.programFolder = programFolder_;
    o.parent = const_cast<TMainForm*>(this);
    o.caption = accesskeys::PlainCaption(mi_Customize->text());
    if (const LanguageInfo* t = CheckedLanguage()) {
        CustomizeEditorTexts e;
        e.Ok = t->Common.OK;
        e.Cancel = t->Common.Cancel;
        e.Lbl_BtnNo = t->Medrix.Lbl_BtnNo;
        e.Lbl_Text = t->Medrix.Lbl_Text;
        e.Lbl_Cmd = t->Medrix.Lbl_Cmd;
        o.texts = e;
    }
    o.metrics = variant_.kind == ProgramKind::Tavset ? TavsetCustomizeMetrics() : MedrixCustomizeMetrics();
    return o;
}

void TMainForm::mi_CustomizeClick() { ::mi_CustomizeClick(*MedrixPage, CustomButtonOptions()); }

void TMainForm::LoadCustomButtons(bool editing) { ::LoadCustomButtons(*MedrixPage, editing ? 1 : 0, CustomButtonOptions()); }
