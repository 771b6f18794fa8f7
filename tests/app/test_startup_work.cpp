// The start's printer work, run once the main window shows: the window is served meanwhile with
// its page and menu disabled, the work sends what it always sent and leaves the same status bar
// and printer fields, an identify answer ends its wait as soon as it is whole, and closing the
// window ends the work at once.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/SettingsRecord.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/update/Frame_Novlet.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "shell/FrmMain.h"
#include "tools/Simulator.h"
#include "variant/TavsetMainForm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_startup_work");

using Clock = std::chrono::steady_clock;

class StartupWork : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    std::vector<std::pair<std::string, std::string>> Models() const override
    {
        return {{"PX-4", "300"}, {"TL41", "203"}};
    }

    // Medrix shown on a machine whose only printer is printer on USB001 ("PX-4#S1"); gives the
    // window's printer object.
    RalvoPrinter& ShowMedrixWithUsbPrinter(sim::Printer& printer, FakeSystem& machine)
    {
        machine.Install();
        machine.AddUsbPrinter(0, printer.OpenPty(), "MDL:PX-4;", "", "S1");
        Make(ProgramKind::Medrix);
        window->show();
        return MainWindowPrinter();
    }

    // The page's buttons and the menu items the exchanges disable.
    bool ExchangeControlsEnabled(ProgramKind kind) const
    {
        const bool page = kind == ProgramKind::Tavset ? window->TavsetPage->Btn_Get_Config->isEnabled()
                                                       : window->MedrixPage->Btn_PrinterConfig->isEnabled();
        return page && window->mi_Port->isEnabled() && window->mi_Help->isEnabled();
    }
};

// Until the window shows nothing reaches a printer; then the work runs with the page and menu
// disabled and the window served, and ends with the page and menu enabled.
TEST_F(StartupWork, RunsAfterTheWindowIsBuiltWithThePageAndMenuDisabled)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        sim::Printer printer;
        printer.SetReplyDelayMs(300);   // the answer takes a while: the window is served meanwhile
        printer.SetIdentity({false, "PX-4", "G1.001"});
        FakeSystem machine;
        machine.Install();
        machine.AddUsbPrinter(0, printer.OpenPty(), "MDL:PX-4;", "", "S1");

        Make(kind);
        EXPECT_EQ(printer.Received(), "") << "the window's start talks to no printer";
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Disconnected", "", "", ""}));
        EXPECT_EQ(window->NovletPage->Controller.Printers.size(), 0u);
        window->show();

        // A zero timer runs on every pass of the event loop: it counts the passes the work gives
        // the window, however few a busy machine leaves time for.
        int served = 0;
        bool disabledWhileServed = true;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (window->PrinterWorkDone()) return;
            ++served;
            if (ExchangeControlsEnabled(kind)) disabledWhileServed = false;
        });
        watcher.start(0);
        window->StartPrinterWork();
        watcher.stop();
        EXPECT_GT(served, 0) << "the window was not served during the work";
        EXPECT_TRUE(disabledWhileServed) << "page or menu usable during the start's exchange";
        EXPECT_TRUE(ExchangeControlsEnabled(kind));
        EXPECT_TRUE(window->PrinterWorkDone());

        // The same bytes as ever: the update page's search, then the probe, each one query.
        EXPECT_EQ(printer.Received(), "\r\n~B\r\n\r\n\r\n~B\r\n\r\n");
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB001", "    PX-4#S1", "    PX-4 G1.001"}));
        ASSERT_EQ(window->NovletPage->Controller.Printers.size(), 1u);
        EXPECT_EQ(window->NovletPage->Controller.Printers[0].Model, "PX-4");
        EXPECT_EQ(MainWindowPrinter().IdentifyText, "PX-4 G1.001");
        EXPECT_FALSE(MainWindowPrinter().CloudFw);
        EXPECT_EQ(MainWindowPrinter().Dpi, "300");
        EXPECT_EQ(GetRememberedConnection().Name, "PX-4#S1");

        // A second call does nothing.
        printer.ClearReceived();
        window->StartPrinterWork();
        EXPECT_EQ(printer.Received(), "");
        window.reset();
        fake.Install();
    }
}

// A USB printer that answers in either form is identified as soon as its answer is whole: the
// update page's search reads no more after it (it used to read on five more times, about 9 s).
TEST_F(StartupWork, AWholeAnswerEndsTheUpdatePageIdentifyAtOnce)
{
    struct Case {
        const char* what;
        sim::Identity identity;
        std::vector<std::string> panels;
    };
    const Case cases[] = {
        {"model and version", {false, "PX-4", "G1.001"},
         {"Connected", "    USB001", "    PX-4#S1", "    PX-4 G1.001"}},
        {"boot form", {true, "PX-4", "G1.001"}, {"Connected", "    USB001", "    PX-4#S1", "    PX-4 G1.001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Printer printer;
        printer.SetIdentity(c.identity);
        FakeSystem machine;
        machine.Install();
        machine.AddUsbPrinter(0, printer.OpenPty(), "MDL:PX-4;", "", "S1");
        Make(ProgramKind::Medrix);
        window->show();
        const auto start = Clock::now();
        window->NovletPage->StartupSearch();
        // One read brings the answer; the next six would take over 5 s on a USB port.
        EXPECT_LT(MsSince(start), 4000) << "the identify read on after a whole answer";
        ASSERT_EQ(window->NovletPage->Controller.Printers.size(), 1u);
        EXPECT_EQ(window->NovletPage->Controller.Printers[0].FirmwareVersion, "G1.001");
        EXPECT_EQ(Panels()[0], "Connected");
        window->StartPrinterWork();
        EXPECT_EQ(Panels(), c.panels);
        EXPECT_EQ(MainWindowPrinter().CloudFw, c.identity.bootForm);
        window.reset();
        fake.Install();
    }
}

// The start-up probe of a USB printer whose answer comes in 2 to 12 pieces with pauses of up to
// 40 ms reads it whole, in each of its forms: the status bar and the printer's fields are those of
// the whole answer.
TEST_F(StartupWork, TheProbeReadsASlowAnswerWhole)
{
    struct Form {
        std::string answer;
        bool boot;
    };
    const Form forms[] = {
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r\n", true},
        {"BOOT V1.00\r\nModel : PX-4\r\nF/W : PX-4 G1.001\r\n", true},
        {"PX-4 G1.001\r\n", false},
    };
    sim::Printer printer;
    FakeSystem machine;
    RalvoPrinter& p = ShowMedrixWithUsbPrinter(printer, machine);
    size_t cuts = 0;
    for (const Form& form : forms) {
        printer.SetReply("~B", form.answer);
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            printer.SetReplyCuts(sim::ReplyCuts::Slow(seed));
            p.IdentifyText = "before";
            p.CloudFw = !form.boot;
            p.Dpi = "200";
            p.OpenUsb("PX-4#S1");
            const bool found = window->ProbePrinter();
            const std::vector<size_t> at = printer.LastReplyCuts();
            cuts += at.size();
            SCOPED_TRACE(::testing::PrintToString(form.answer) + ", seed " + std::to_string(seed) + ", cut at " +
                         ::testing::PrintToString(at));
            EXPECT_TRUE(found);
            EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB001", "    PX-4#S1", "    PX-4 G1.001"}));
            EXPECT_EQ(p.IdentifyText, "PX-4 G1.001");
            EXPECT_EQ(p.CloudFw, form.boot);
            EXPECT_EQ(p.Dpi, "300");
            EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
        }
    }
    EXPECT_GE(cuts, 60u);
    window.reset();
    fake.Install();
}

// A USB printer whose answer ends at its version without a line end (its silence ends the answer's
// last line) is identified in full, in either form: the status bar, the resolution and the
// emulation are those of the whole version.
TEST_F(StartupWork, TheProbeTakesAnAnswerEndedByThePrintersSilence)
{
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
    sim::Printer printer;
    printer.SetNoFinalLineEnd(true);
    FakeSystem machine;
    RalvoPrinter& p = ShowMedrixWithUsbPrinter(printer, machine);
    struct Case {
        sim::Identity identity;
        const char* shown;
        const char* dpi;
        const char* emulation;
    };
    const Case cases[] = {
        {{true, "PX-4", "G1.001"}, "    PX-4 G1.001", "300", "QXPL"},
        {{false, "TL41", "Z2.10"}, "    TL41 Z2.10", "203", "QZPL"},
        {{true, "TL41", "E1.5"}, "    TL41 E1.5", "203", "QEPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        printer.SetIdentity(c.identity);
        p.IdentifyText.clear();
        p.CloudFw = !c.identity.bootForm;
        p.Dpi = "200";
        CurrentEmulation.Emulation.clear();
        p.OpenUsb("PX-4#S1");
        EXPECT_TRUE(window->ProbePrinter());
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB001", "    PX-4#S1", c.shown}));
        EXPECT_EQ(p.CloudFw, c.identity.bootForm);
        EXPECT_EQ(p.Dpi, c.dpi);
        EXPECT_EQ(CurrentEmulation.Emulation, c.emulation);
    }
    window.reset();
    fake.Install();
}

// A USB printer that stays silent, or whose answer stops short (before the model and version of
// its firmware line, or a boot answer before its firmware line), is no printer: the probe ends by
// the printer's silence, shows "Disconnected" and changes nothing of the printer object.
TEST_F(StartupWork, ASilentPrinterOrAnAnswerThatStopsShortIsNoPrinter)
{
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
    const std::optional<std::string> answers[] = {
        std::nullopt,                           // silent
        "BOOT V1.00\r\nF/W :",                  // silent right after the firmware marker
        "BOOT V1.00\r\nF/W :   ",               // and blanks after it
        "BOOT V1.00\r\n",                       // no firmware line
        "BOOT V1.00\r\nModel : PX-4\r\n",       // only the model's line
    };
    sim::Printer printer;
    FakeSystem machine;
    RalvoPrinter& p = ShowMedrixWithUsbPrinter(printer, machine);
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer ? ::testing::PrintToString(*answer) : std::string("silent"));
        if (answer) {
            printer.SetReply("~B", *answer);
        } else {
            printer.RemoveReply("~B");
        }
        p.IdentifyText = "RL6 Z2.10";
        p.CloudFw = true;
        p.Dpi = "600";
        CurrentEmulation.Emulation = "QZPL";
        p.OpenUsb("PX-4#S1");
        const auto start = Clock::now();
        EXPECT_FALSE(window->ProbePrinter());
        // Ended by the printer's silence, far inside the bounds of any other wait.
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        EXPECT_LT(MsSince(start), 10000);
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Disconnected", "", "", ""}));
        EXPECT_EQ(p.IdentifyText, "RL6 Z2.10");
        EXPECT_TRUE(p.CloudFw);
        EXPECT_EQ(p.Dpi, "600");
        EXPECT_EQ(CurrentEmulation.Emulation, "QZPL");
    }
    window.reset();
    fake.Install();
}

// The update page deleted from the event loop its start-up search serves: the search ends without
// it, and the start-up probe runs after it as ever.
TEST_F(StartupWork, TheUpdatePageGoneDuringItsSearchLeavesTheProbeToRun)
{
    sim::Printer printer;
    printer.SetReplyDelayMs(500);   // the search waits a while: the page goes meanwhile
    printer.SetIdentity({false, "PX-4", "G1.001"});
    FakeSystem machine;
    ShowMedrixWithUsbPrinter(printer, machine);
    TNovletFrame* page = window->NovletPage;
    ASSERT_NE(page, nullptr);
    QTimer::singleShot(100, page, [page] { page->deleteLater(); });
    window->StartPrinterWork();
    EXPECT_TRUE(window->NovletPage.isNull()) << "the page outlived its search";
    EXPECT_TRUE(window->PrinterWorkDone());
    EXPECT_TRUE(ExchangeControlsEnabled(ProgramKind::Medrix));
    EXPECT_EQ(printer.Received(), "\r\n~B\r\n\r\n\r\n~B\r\n\r\n");
    EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    USB001", "    PX-4#S1", "    PX-4 G1.001"}));
    window.reset();
    fake.Install();
}

// A silent USB printer keeps the work reading for many seconds; closing the window ends it at
// once, and nothing is reported.
TEST_F(StartupWork, ClosingTheWindowEndsTheWorkAtOnce)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        sim::Printer silent;
        sim::Fault quiet;
        quiet.kind = sim::FaultKind::Silence;
        silent.SetFault(quiet);
        FakeSystem machine;
        machine.Install();
        machine.AddUsbPrinter(0, silent.OpenPty(), "MDL:PX-4;", "", "S1");
        machine.AddUsbPrinter(1, silent.OpenPty(), "MDL:PX-4;", "", "S2");
        Make(kind);
        window->show();
        QTimer::singleShot(500, window.get(), [this] { window->close(); });
        const auto start = Clock::now();
        window->StartPrinterWork();
        // The two silent printers would hold the work for well over 20 s.
        EXPECT_LT(MsSince(start), 10000) << "the work went on after the window closed";
        EXPECT_TRUE(window->isHidden());
        EXPECT_TRUE(LinkShuttingDown());
        // The update page's search asks both printers at once; the probe that would ask them again
        // after it asks nothing once closing.
        const std::vector<std::string> lines = silent.Lines();
        EXPECT_GE(lines.size(), 1u);
        EXPECT_LE(lines.size(), 2u) << "nothing more is asked once closing";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "~B"), static_cast<long>(lines.size()));
        window.reset();
        ResetLinkState();
        InstallLinkHooks();
        fake.Install();
    }
}

}  // namespace
