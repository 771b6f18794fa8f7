// The main windows of both programs, built offscreen: menus, caption, size, status bar, the
// start-up probe against simulated USB printers, the about box, the language menu, and the
// configuration program's profile and page refresh.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/Frame_Novlet.h"
#include "pages/config/SettingsRecord.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/download/Frame_Ferrun.h"
#include "services/BusyCursor.h"
#include "services/Clanguage.h"
#include "services/LinkHooks.h"
#include "services/Dialogs.h"
#include "services/AccessKeys.h"
#include "shell/FrmMain.h"
#include "services/GlobalData.h"
#include "shell/frmVersion.h"
#include "tools/Simulator.h"
#include "tools/replies/ConfigReplies.h"
#include "variant/TavsetMainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>
#include <unistd.h>

namespace {

// A gtest environment registered at static initialization; SetUp names kApp so the variable counts
// as used.
const ::testing::Environment* const kApp = RegisterTestApplication("test_mainwindow");

// Main-window fixture that records each dialog handed to ExecDialog instead of running it.
class MainWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    // Every dialog is recorded and answered with 0 at once, so a test can check which one appeared
    // without blocking on it.
    int ExecDialog(QDialog* dialog) override
    {
        shownDialogs.push_back(dialog);
        return 0;
    }

    // The start as the entry runs it: the window's start, then its printer work (which the
    // entry runs once the window shows).
    void StartMedrix()
    {
        // The new window is built before the assignment destroys any previous one.
        window = std::make_unique<TMainForm>(Variant(ProgramKind::Medrix));
        window->Startup();
        // StartPrinterWork returns only once the start's printer work is done, so the tests read
        // the probe's results right after StartMedrix.
        window->StartPrinterWork();
    }

    static void RememberNetwork(uint16_t port)
    {
        // Points the remembered connection at a simulator's loopback listener: kind 3 with the
        // address and port.
        UpdateRememberedConnection([port](RememberedConnection& r) {
            r.Kind = 3;
            r.IpAddress = "127.0.0.1";
            r.NetPort = port;
        });
    }

    void StartTavset()
    {
        window = std::make_unique<TTavsetMainForm>(Variant(ProgramKind::Tavset));
        window->Startup();
        window->StartPrinterWork();
    }

    // Filled by ExecDialog in call order; compared by pointer with the window's own forms.
    std::vector<QDialog*> shownDialogs;
};

TEST_F(MainWindow, MedrixWithoutPrinter)
{
    StartMedrix();
    EXPECT_EQ(S(window->windowTitle()), "Medrix Utility For RaLVO Printer  V1.006");
    EXPECT_EQ(S(QApplication::applicationName()), "Medrix");
    EXPECT_FALSE(window->mi_File->menuAction()->isVisible());
    EXPECT_TRUE(window->mi_Port->isVisible());
    EXPECT_TRUE(window->mi_Customize->isVisible());
    EXPECT_FALSE(window->mi_Lang->menuAction()->isVisible()) << "no language files";
    EXPECT_TRUE(window->mi_Help->isVisible());
    EXPECT_FALSE(window->mi_LegalNotice->isVisible());
    EXPECT_FALSE(window->MedrixPage->isHidden());
    EXPECT_TRUE(window->TavsetPage->isHidden());
    ASSERT_NE(window->FerrunPage, nullptr);
    EXPECT_TRUE(window->FerrunPage->isHidden());
    // Four status bar panels: with no printer only the first says anything.
    EXPECT_EQ(Panels(), (std::vector<std::string>{"Disconnected", "", "", ""}));
    // The remembered connection keeps kind -1 because the start found no printer.
    EXPECT_EQ(GetRememberedConnection().Kind, -1);
    EXPECT_EQ(window->FactoryPcFlag, 0);
    EXPECT_EQ(window->SelectedAdapter, "Default Adapter");
    EXPECT_EQ(GetSelectedAdapter(), "Default Adapter");
    EXPECT_EQ(window->MedrixPage->FinishedText, "Finished!");
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Dump->text())), "Dump Mode (OFF)");

    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 784);
    // The menu bar's height is subtracted, so only the client area is checked.
    EXPECT_EQ(window->height() - window->menuBar()->height(), 472);
    EXPECT_TRUE(messages.empty());
}

// The silent printer sits at index 0, so the probe has to pass over a printer that never answers
// before it reaches one that does.
TEST_F(MainWindow, StartupProbeTakesTheFirstUsbPrinterThatAnswers)
{
    sim::Printer silent, answering;
    sim::Fault quiet;
    quiet.kind = sim::FaultKind::Silence;
    silent.SetFault(quiet);
    sim::Identity boot;
    boot.bootForm = true;
    answering.SetIdentity(boot);
    fake.AddUsbPrinter(0, silent.OpenPty(), "MDL:RL4;", "", "S1");
    fake.AddUsbPrinter(1, answering.OpenPty(), "MDL:RL4;", "", "S2");

    StartMedrix();
    // The port panel shows index + 1 padded to three digits (index 1 gives USB002), and the name
    // panel the model from the device id, "#", then the serial.
    EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB002", "    RL4#S2", "    RL4 G1.001"}));
    // The update page's USB search asks each printer once, then the start-up probe asks.
    EXPECT_EQ(silent.Lines(), (std::vector<std::string>{"~B", "~B"}));
    // The answering printer also got the query twice, so the probe asked again after the search's
    // answer.
    EXPECT_EQ(answering.Received(), "\r\n~B\r\n\r\n\r\n~B\r\n\r\n");
    RalvoPrinter& p = MainWindowPrinter();
    // A boot-form identity gives 300 dpi, cloud firmware and the QXPL emulation; the plain answer
    // below gives 203 and QZPL.
    EXPECT_EQ(p.Dpi, "300");
    EXPECT_TRUE(p.CloudFw);
    EXPECT_EQ(p.IdentifyText, "RL4 G1.001");
    EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
    RememberedConnection r = GetRememberedConnection();
    // The probe stores the printer it took as the remembered connection, kind 4, under the name
    // the panel shows.
    EXPECT_EQ(r.Kind, 4);
    EXPECT_EQ(r.Name, "RL4#S2");
}

TEST_F(MainWindow, PlainIdentifyAnswer)
{
    sim::Printer printer;
    sim::Identity plain;
    plain.model = "TL41";
    plain.version = "Z2.10";
    printer.SetIdentity(plain);
    fake.AddUsbPrinter(11, printer.OpenPty(), "MDL:TL41;", "", "X");
    StartMedrix();
    // Index 11 becomes USB012.
    EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB012", "    TL41#X", "    TL41 Z2.10"}));
    EXPECT_FALSE(MainWindowPrinter().CloudFw);
    EXPECT_EQ(MainWindowPrinter().Dpi, "203");
    EXPECT_EQ(CurrentEmulation.Emulation, "QZPL");
}

TEST_F(MainWindow, MenuIsDisabledDuringAnExchangeAndHelpShowsTheAboutBox)
{
    StartMedrix();
    // One call disables the top menus and the items alike.
    window->EnableMainMenu(false);
    for (QAction* a : {window->mi_File->menuAction(), window->mi_Port, window->mi_Lang->menuAction(), window->mi_Help,
                       window->mi_Open, window->mi_Save, window->mi_Customize})
        EXPECT_FALSE(a->isEnabled()) << S(a->objectName());
    window->EnableMainMenu(true);
    EXPECT_TRUE(window->mi_Save->isEnabled());

    // Help goes through ExecDialog, which records the about box and returns at once.
    window->mi_Help->trigger();
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(shownDialogs[0], window->VersionForm);
    EXPECT_EQ(S(window->VersionForm->windowTitle()), "Medrix");
    EXPECT_EQ(S(window->VersionForm->Lbl_Version->text()), "Medrix  V1.006");
}

TEST_F(MainWindow, LanguageMenuChecksEnglishAndSwitches)
{
    // Three files: the one named with a leading dot gives no item, so the menu has two, a.lng
    // before b.lng.
    FakeSystem::WriteFile(folder + "/a.lng",
                          "[Main]\r\nName=Deutsch\r\n[Common]\r\nPortSetting=Anschluss\r\nFinished=Fertig!\r\n"
                          "[Medrix]\r\nBtn_Send=Senden\r\nBtn_Dump=Speicherabzug\r\nBtn_Clear=\r\n");
    FakeSystem::WriteFile(folder + "/b.lng", "[Main]\r\nName=English\r\n");
    FakeSystem::WriteFile(folder + "/.hidden.lng", "[Main]\r\nName=Hidden\r\n");
    StartMedrix();
    ASSERT_TRUE(window->mi_Lang->menuAction()->isVisible());
    ASSERT_EQ(window->LanguageMenuItems.size(), 2u);
    EXPECT_EQ(S(accesskeys::PlainCaption(window->LanguageMenuItems[0]->text())), "Deutsch");
    EXPECT_FALSE(window->LanguageMenuItems[0]->isChecked());
    // The start checks the English item but leaves the stored index at 0.
    EXPECT_TRUE(window->LanguageMenuItems[1]->isChecked());
    EXPECT_EQ(S(accesskeys::PlainCaption(window->mi_Port->text())), "Port");
    EXPECT_EQ(S(accesskeys::PlainCaption(window->mi_File->title())), "File") << "the built-in text replaces the designed \"&File\"";
    EXPECT_EQ(CurrentSettings.LanguageIdx, 0) << "the start does not store the index";

    // A suffix set before the switch must stay on the translated Dump caption.
    window->MedrixPage->DumpStateSuffix = " (ON)";
    window->LanguageMenuItems[0]->trigger();
    EXPECT_TRUE(window->LanguageMenuItems[0]->isChecked());
    EXPECT_FALSE(window->LanguageMenuItems[1]->isChecked());
    EXPECT_EQ(S(accesskeys::PlainCaption(window->mi_Port->text())), "Anschluss");
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Send->text())), "Senden");
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Dump->text())), "Speicherabzug (ON)");
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Clear->text())), "") << "a present empty value is an empty text";
    EXPECT_EQ(window->MedrixPage->FinishedText, "Fertig!");
    // Choosing Deutsch at index 0 leaves the stored value 0; choosing English below stores 1, so
    // the choice is what stores it.
    EXPECT_EQ(CurrentSettings.LanguageIdx, 0);
    ASSERT_NE(window->CheckedLanguage(), nullptr);
    EXPECT_EQ(window->CheckedLanguage()->Name, "Deutsch");

    window->LanguageMenuItems[1]->trigger();
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Send->text())), "Send");
    EXPECT_EQ(CurrentSettings.LanguageIdx, 1);
}

TEST_F(MainWindow, TavsetStartLoadsTheProfileAfterTheRefresh)
{
    sim::Printer printer;
    sim::Identity plain;
    plain.model = "TL41";
    plain.version = "G1.001";
    printer.SetIdentity(plain);
    fake.AddUsbPrinter(0, printer.OpenPty(), "MDL:TL41;", "", "Q");
    // The profile: no "APName" needed; the emulation index applies to the refreshed list.
    FakeSystem::WriteFile(folder + "/Tavset.ini",
                          "[PrinterConfig]\r\nDarkness_Value=5\r\nSimulation_Check=1\r\nSimulation_Value=5\r\n"
                          "[PrinterIO]\r\nAliasName=Shelf 3\r\n");
    StartTavset();
    TTavsetFrame* page = window->TavsetPage;
    EXPECT_EQ(S(window->windowTitle()), "Tavset Utility For RaLVO Printer  V1.006");
    EXPECT_TRUE(window->mi_File->menuAction()->isVisible());
    EXPECT_FALSE(window->mi_Customize->isVisible());
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(window->MedrixPage->isHidden());
    ASSERT_NE(window->FerrunPage, nullptr);
    EXPECT_TRUE(window->FerrunPage->isHidden());
    EXPECT_EQ(page->FinishedText, "Finished!");
    // The date picker starts at today's date.
    EXPECT_EQ(page->DateTimePicker_Date->date(), QDate::currentDate());

    // The refresh for a plain-form TL41.
    EXPECT_EQ(S(page->Ed_PrinterModel->text()), "TL41");
    EXPECT_EQ(S(page->Ed_Resolution->text()), "203");
    ASSERT_EQ(page->Cbo_Simulation->count(), 6);
    EXPECT_EQ(S(page->Cbo_Simulation->itemText(5)), "QPOS");
    // The plain-form TL41 gets no simulation choice, no WiFi tab and no alias, port or LCD fields,
    // yet the profile's values below still land in them.
    EXPECT_FALSE(page->Cbo_Simulation->isEnabled());
    EXPECT_FALSE(page->Chk_Simulation->isEnabled());
    EXPECT_FALSE(page->IsTabSheetVisible(page->Tab_WiFi));
    EXPECT_FALSE(page->Ed_Alias->isEnabled());
    EXPECT_FALSE(page->SpinEd_NetPort->isEnabled());
    EXPECT_FALSE(page->Cbo_LcdLang->isEnabled());

    // Then the profile.
    EXPECT_EQ(page->Cbo_Darkness->currentIndex(), 5);
    EXPECT_EQ(S(page->Cbo_Simulation->currentText()), "QPOS");
    EXPECT_EQ(S(page->Ed_Alias->text()), "Shelf 3");
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 760);
    EXPECT_EQ(window->height() - window->menuBar()->height(), 520);
}

TEST_F(MainWindow, TavsetRefreshForABootFormLcdPrinter)
{
    sim::Printer printer;
    sim::Identity boot;
    boot.bootForm = true;
    boot.model = "RL3510";
    printer.SetIdentity(boot);
    fake.AddUsbPrinter(0, printer.OpenPty(), "MDL:RL3510;", "", "Q");
    StartTavset();
    TTavsetFrame* page = window->TavsetPage;
    // A boot-form printer gets five emulations, one fewer than the plain form, and the WiFi tab
    // and LCD fields enabled.
    EXPECT_EQ(page->Cbo_Simulation->count(), 5);
    EXPECT_TRUE(page->Cbo_Simulation->isEnabled());
    EXPECT_TRUE(page->IsTabSheetVisible(page->Tab_WiFi));
    EXPECT_TRUE(page->Ed_Alias->isEnabled());
    EXPECT_TRUE(page->Cbo_LcdLang->isEnabled());
    EXPECT_TRUE(page->Ed_LcdPwd->isEnabled());
    // Unlike the TL41's 203, a model the list does not know gets 200.
    EXPECT_EQ(S(page->Ed_Resolution->text()), "200") << "a model the list does not know";
}

TEST_F(MainWindow, TavsetLanguageGoesToTheConfigurationPage)
{
    // The file's Name is English; one Btn_Get value titles both Get buttons, and its [Medrix]
    // section leaves the diagnostics page as it was.
    FakeSystem::WriteFile(folder + "/de.lng",
                          "[Main]\r\nName=English\r\n[Common]\r\nFile=Datei\r\nFinished=Fertig!\r\n"
                          "[Tavset]\r\nBtn_Get=Holen\r\nBtn_Set=Setzen\r\nLbl_Darkness=Dunkelheit\r\nTab_Net=Netz\r\n"
                          "RBtn_DHCP=Per DHCP\r\nTab_PortActive=Anschl\xFCsse\r\n[Medrix]\r\nBtn_Send=Senden\r\n");
    StartTavset();
    TTavsetFrame* page = window->TavsetPage;
    EXPECT_EQ(S(accesskeys::PlainCaption(window->mi_File->title())), "Datei");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->Btn_Get_Config->text())), "Holen");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->Btn_Get_IO->text())), "Holen");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->Btn_Set_IO->text())), "Setzen");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->Lbl_Darkness->text())), "Dunkelheit");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->RBtn_DHCP->text())), "Per DHCP");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->PageCtrl_IO->tabText(page->PageCtrl_IO->indexOf(page->Tab_Net)))), "Netz");
    EXPECT_EQ(S(accesskeys::PlainCaption(page->PageCtrl_IO->tabText(page->PageCtrl_IO->indexOf(page->Tab_PortActive)))), "Anschl\xFCsse");
    EXPECT_EQ(page->FinishedText, "Fertig!");
    EXPECT_TRUE(page->Btn_SelectAll->isEnabled());
    EXPECT_EQ(S(accesskeys::PlainCaption(window->MedrixPage->Btn_Send->text())), "Send") << "the diagnostics page is not touched";
}

TEST_F(MainWindow, PipesInTheProgramFolderDoNotHoldUpTheStartAndTextsShowAsUnicode)
{
    // Opening a FIFO for reading blocks until a writer comes, so each of these files must be
    // skipped or read without blocking for the start to end.
    for (const char* name : {"Customize.ini", "PortSetting.ini", "b.lng", "MacList_compress.bin", "PrinterModel.xml"}) {
        const std::string path = folder + "/" + name;
        ::unlink(path.c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << name;
    }
    // Windows-1252: the euro sign and curly quotes lie in 0x80-0x9F.
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=Fran\xE7" "ais\r\n[Common]\r\nPortSetting=Port \x80\r\n"
                                             "[Medrix]\r\nBtn_Send=Envoyer \x93" "x\x94\r\n");
    // UTF-8 as a whole.
    FakeSystem::WriteFile(folder + "/c.lng", "[Main]\r\nName=\xC4\x8C" "e\xC5\xA1tina\r\n[Medrix]\r\nBtn_Send=Poslat \xE2\x82\xAC\r\n");
    StartMedrix();
    ASSERT_EQ(window->LanguageMenuItems.size(), 3u);
    EXPECT_EQ(accesskeys::PlainCaption(window->LanguageMenuItems[0]->text()), QString::fromUtf8("Fran\xC3\xA7" "ais"));
    // The b.lng pipe still makes an item, captioned with the built-in text.
    EXPECT_EQ(accesskeys::PlainCaption(window->LanguageMenuItems[1]->text()), QStringLiteral("New")) << "the pipe gives the built-in texts";
    EXPECT_EQ(accesskeys::PlainCaption(window->LanguageMenuItems[2]->text()), QString::fromUtf8("\xC4\x8C" "e\xC5\xA1tina"));
    // With Customize.ini a pipe, the Customize tab stays hidden.
    EXPECT_FALSE(window->MedrixPage->PgCtrl->isTabVisible(window->MedrixPage->PgCtrl->indexOf(window->MedrixPage->Tab_Customize)));
    EXPECT_EQ(accesskeys::PlainCaption(window->mi_Port->text()), QString::fromUtf8("Port \xE2\x82\xAC"));
    EXPECT_EQ(accesskeys::PlainCaption(window->MedrixPage->Btn_Send->text()), QString::fromUtf8("Envoyer \xE2\x80\x9Cx\xE2\x80\x9D"));
    window->LanguageMenuItems[2]->trigger();
    EXPECT_EQ(accesskeys::PlainCaption(window->MedrixPage->Btn_Send->text()), QString::fromUtf8("Poslat \xE2\x82\xAC"));
    EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

TEST_F(MainWindow, ClosingTheWindowEndsTheExchangeUnderWayAndClosesItsPort)
{
    sim::Printer printer;
    // Port 0 lets the system pick a free port, which ListenTcp returns; 0 back means no listener.
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    sim::Fault silent;
    silent.kind = sim::FaultKind::Silence;
    printer.SetFault(silent);
    StartMedrix();
    // Set after the start, so the dot test's exchange goes to this listener.
    UpdateRememberedConnection([port](RememberedConnection& r) {
        r.Kind = 3;
        r.IpAddress = "127.0.0.1";
        r.NetPort = port;
    });
    window->show();
    // The dot test waits 90 s for a silent printer; the window is closed 300 ms into it.
    QTimer::singleShot(300, window.get(), [this] { window->close(); });
    const auto start = std::chrono::steady_clock::now();
    window->MedrixPage->Btn_DotTest->click();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(30)) << "the close ended the dot test well before its 90 s";
    EXPECT_TRUE(window->isHidden());
    // The close raises the shutdown flag; it stays up until the next start clears it.
    EXPECT_TRUE(LinkShuttingDown());
    EXPECT_FALSE(window->MedrixPage->Printer.IsOpen());
    // The printer got at least one line, so the dot test did reach it before the close.
    EXPECT_TRUE(printer.WaitForReceived(1, kEventWaitMs));
    EXPECT_TRUE(messages.empty());

    // A new main window is a new start: exchanges work again.
    StartMedrix();
    EXPECT_FALSE(LinkShuttingDown());
}

// While an exchange keeps a page disabled the wait cursor shows over the program's windows; the
// box that ends an exchange shows the usual cursor, and nothing is left on the cursor stack.
TEST_F(MainWindow, WaitCursorShowsWhileAnExchangeKeepsThePageDisabled)
{
    InstallLinkHooks();   // reply waits serve the window, so its timers run meanwhile
    // The waits keep their own time-outs: a printer slowed by a busy machine is still waited for.
    sim::Printer printer;
    sim::AddConfigReplies(printer);
    // Each reply waits 200 ms, so every exchange serves the window several times.
    printer.SetReplyDelayMs(200);
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    auto waitCursor = [] {
        const QCursor* c = QApplication::overrideCursor();
        return c && c->shape() == Qt::WaitCursor;
    };
    struct Seen {
        bool cursor = false;   // the wait cursor showed each time the exchange served the window
        bool menu = true;      // the menu was enabled at one of those times
    };
    // What the window shows whenever the exchange the action starts serves it while waiting for
    // the printer: looked at from the reply waits themselves, however fast or slow they run.
    auto during = [&](const std::function<void()>& action) {
        Seen seen;
        int looks = 0;
        bool cursorEachTime = true;
        bool menuSomeTime = false;
        const std::function<void()> serve = GetLinkSettings().pump;
        UpdateLinkSettings([&](LinkSettings& s) {
            s.pump = [&] {
                // The pump may run on other threads; widgets are read only on the GUI thread.
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    ++looks;
                    cursorEachTime = cursorEachTime && waitCursor();
                    menuSomeTime = menuSomeTime || window->mi_Port->isEnabled();
                }
                if (serve) serve();
            };
        });
        action();
        UpdateLinkSettings([&](LinkSettings& s) { s.pump = serve; });
        // When the exchange never served the window, cursor is false and menu true, so both checks
        // fail rather than pass with nothing seen.
        seen.cursor = looks > 0 && cursorEachTime;
        seen.menu = looks == 0 || menuSomeTime;
        return seen;
    };
    std::vector<bool> cursorInBoxes;
    dialogs::Hooks h;
    // Records each box's text and whether the wait cursor showed with it, answering Ok without
    // showing anything.
    h.message = [&](const dialogs::MessageRequest& r) {
        messages.push_back(S(r.text));
        cursorInBoxes.push_back(waitCursor());
        return dialogs::Result::Ok;
    };
    dialogs::SetHooks(h);

    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        if (kind == ProgramKind::Medrix) StartMedrix(); else StartTavset();
        RememberNetwork(port);
        window->show();
        if (kind == ProgramKind::Medrix) {
            TMedrixFrame* page = window->MedrixPage;
            // Shorter identify wait and cutter steps keep the Medrix cutter test brief.
            page->Timings.identifyWaitMs = 400;
            page->Timings.cutterCutStepMs = 5;
            const Seen seen = during([page] { page->Btn_Cutter->click(); });
            EXPECT_TRUE(seen.cursor) << "Medrix cutter test";
            EXPECT_FALSE(seen.menu);
        } else {
            TTavsetFrame* page = window->TavsetPage;
            Seen seen = during([page] { page->Btn_Get_Config->click(); });
            EXPECT_TRUE(seen.cursor) << "Tavset Get";
            EXPECT_FALSE(seen.menu);
            // Set ends with its message; the box shows the usual cursor.
            page->Btn_UnselectAll->click();
            seen = during([page] { page->Btn_Set_Config->click(); });
            EXPECT_TRUE(seen.cursor) << "Tavset Set";
            // Get showed no box; the single message is Set's.
            EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
            EXPECT_EQ(cursorInBoxes, std::vector<bool>{false});
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the exchange left a cursor behind";
        EXPECT_TRUE(window->mi_Port->isEnabled());
        // The wait cursor follows the menu however often a page repeats itself.
        window->EnableMainMenu(false);
        window->EnableMainMenu(false);
        EXPECT_TRUE(waitCursor());
        window->EnableMainMenu(true);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // A window closed in the middle of an exchange takes its cursor with it.
        window->EnableMainMenu(false);
        // The window is destroyed with the menu still disabled, and its wait cursor goes with it.
        window.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Both programs build the update page hidden; its start-up USB search fills its grid and leaves
// the remembered connection to the start-up probe. The update threads read the window's
// factory-PC answer.
TEST_F(MainWindow, UpdatePageIsBuiltHiddenInBothProgramsAndSearchesUsb)
{
    sim::Printer printer;
    sim::Identity boot;
    boot.bootForm = true;
    printer.SetIdentity(boot);
    fake.AddUsbPrinter(0, printer.OpenPty(), "MDL:RL4;", "", "S1");
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        if (kind == ProgramKind::Medrix) StartMedrix();
        else StartTavset();
        ASSERT_NE(window->NovletPage, nullptr);
        EXPECT_TRUE(window->NovletPage->isHidden());
        // The search found the one printer and keys it by the same model#serial name the probe
        // remembers.
        ASSERT_EQ(window->NovletPage->Controller.Printers.size(), 1u);
        EXPECT_EQ(window->NovletPage->Controller.Printers[0].UsbPath, "RL4#S1");
        EXPECT_EQ(window->NovletPage->CbbNetAdapter->itemText(0).toStdString(), "Default Adapter");
        // The flag the update code reads equals the window's FactoryPcFlag.
        EXPECT_EQ(UpdateFactoryPcFlag(), window->FactoryPcFlag);
        EXPECT_EQ(GetRememberedConnection().Name, "RL4#S1");   // from the start-up probe
        // Destroys this window before the next loop builds the other program's, unlike the plain
        // reassignment in the start helpers.
        window.reset();
    }
}

}  // namespace
