// The programs as processes on a private X server, with USB printers on a fake device tree: the
// main window is up while the start's printer work is still under way, and closing the window
// during that work ends the process within moments; with a printer that answers at once the
// window becomes usable (its menu opens the port dialog from the keyboard). How soon is measured
// by the start-up benchmark.
#include "app/support_processes.h"
#include "common/support_fakesys.h"
#include "tools/Simulator.h"
#ifdef RALVO_HAVE_XCLIENT
#include "tools/XClient.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

#ifdef RALVO_HAVE_XCLIENT

using Clock = std::chrono::steady_clock;

struct ProgramCase {
    const char* name;
    const char* program;
    const char* word;
};

std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.name; }

size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

class StartupProcess : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override
    {
        if (xclient::VirtualServer::FindXvfb().empty())
            GTEST_SKIP() << "Xvfb is not installed: the start as a process needs a real X server (Debian package xvfb)";
        ASSERT_TRUE(xvfb.Start()) << xvfb.Error();
        x = std::make_unique<xclient::Connection>(xvfb.DisplayName());
        ASSERT_TRUE(x->Ok());

        // Two USB printers that never answer: the update page's search asks both at once and
        // waits out their silence (2 s) before the start-up probe asks them again.
        sim::Fault quiet;
        quiet.kind = sim::FaultKind::Silence;
        silent.SetFault(quiet);
        ptys = {silent.OpenPty(), silent.OpenPty()};
        fake.AddUsbPrinter(0, ptys[0], FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S1");
        fake.AddUsbPrinter(1, ptys[1], FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S2");

        env = ProgramProcesses::OnDisplay(xvfb.DisplayName(), fake.Root(), fake.Root() + "/dialogs.log");
    }

    xclient::VirtualServer xvfb;
    std::unique_ptr<xclient::Connection> x;
    FakeSystem fake;
    sim::Printer silent;
    std::vector<std::string> ptys;
    std::vector<std::string> env;
    ProgramProcesses processes;
};

TEST_P(StartupProcess, TheWindowComesFirstAndClosingItEndsTheStartsPrinterWork)
{
    const ProgramCase& c = GetParam();
    const pid_t pid = processes.Start(c.program, env);
    ASSERT_GT(pid, 0);
    const uint32_t window = x->WaitForWindow(pid, c.word, 60000);
    ASSERT_NE(window, 0u) << c.word << " never showed its main window";
    // The window is up while the update page's search still waits on the silent printers: the
    // start-up probe has asked nothing yet.
    EXPECT_LE(Count(silent.Lines(), "~B"), 2u) << "the window came after the start's printer work";

    // The work reaches the printer with the window up, and goes on waiting for it.
    ASSERT_TRUE(silent.WaitForLine("~B", 30000)) << "the start's printer work never began";
    ASSERT_EQ(processes.WaitExit(pid, 300), -1);
    ASSERT_TRUE(x->Viewable(window));

    ASSERT_TRUE(x->Close(window));
    // The printer is let go within moments, where the search would wait on it for seconds more.
    EXPECT_TRUE(ProgramProcesses::LetsGo(pid, ptys, 5000))
        << "the start's printer work went on for 5 s after the close";
    EXPECT_EQ(processes.WaitExit(pid, kExitWaitMs), 0) << "the program did not end after its window closed";
    // Each printer was asked once, by the search; the probe asked nothing after the close.
    EXPECT_LE(Count(silent.Lines(), "~B"), 2u) << "the start went on asking printers after the close";
}

class ReadyProcess : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override
    {
        if (xclient::VirtualServer::FindXvfb().empty())
            GTEST_SKIP() << "Xvfb is not installed: the start as a process needs a real X server (Debian package xvfb)";
        ASSERT_TRUE(xvfb.Start()) << xvfb.Error();
        x = std::make_unique<xclient::Connection>(xvfb.DisplayName());
        ASSERT_TRUE(x->Ok());
        ASSERT_TRUE(x->HasXTest()) << "the X server offers no XTEST extension";
        printer.SetIdentity({false, "PX-4", "G1.001"});
        pty = printer.OpenPty();
        ASSERT_FALSE(pty.empty());
        fake.AddUsbPrinter(0, pty, FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S1");
        readyLog = fake.Root() + "/ready.log";
        // No dialog log: the program shows its own dialogs.
        env = ProgramProcesses::OnDisplay(xvfb.DisplayName(), fake.Root(), std::string());
        env.push_back("RALVO_READY_LOG=" + readyLog);
    }

    // Waits for the program to note that its window has become usable.
    bool WaitReady(int ms) const
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            std::ifstream in(readyLog);
            std::string word;
            if (in >> word && word == "ready") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    xclient::VirtualServer xvfb;
    std::unique_ptr<xclient::Connection> x;
    FakeSystem fake;
    sim::Printer printer;
    std::string pty;
    std::string readyLog;
    std::vector<std::string> env;
    ProgramProcesses processes;
};

TEST_P(ReadyProcess, WithAPrinterThatAnswersTheWindowBecomesUsable)
{
    const ProgramCase& c = GetParam();
    const pid_t pid = processes.Start(c.program, env);
    ASSERT_GT(pid, 0);
    const uint32_t window = x->WaitForWindow(pid, c.word, 60000);
    ASSERT_NE(window, 0u) << c.word << " never showed its main window";
    ASSERT_TRUE(WaitReady(60000)) << c.word << " never became usable";
    // The start-up probe asked the printer and let it go.
    EXPECT_GE(Count(printer.Lines(), "~B"), 2u);
    EXPECT_TRUE(ProgramProcesses::LetsGo(pid, {pty}, 5000));

    // The menu takes the keyboard: Alt enters the menu bar, Return (in the configuration program
    // after Right, past File) chooses Port.
    ASSERT_TRUE(x->Focus(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::string(c.word) == "Tavset") ASSERT_TRUE(x->Type({"Alt", "Right", "Return"}));
    else ASSERT_TRUE(x->Type({"Alt", "Return"}));
    const uint32_t dialog = x->WaitForWindow(pid, "Port Setting", 60000);
    EXPECT_NE(dialog, 0u) << "the menu did not open the port dialog";
    if (dialog != 0) {
        ASSERT_TRUE(x->Focus(dialog));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(x->Type({"Escape"}));
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (x->Viewable(dialog) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(x->Viewable(dialog));
    }
    ASSERT_TRUE(x->Close(window));
    EXPECT_EQ(processes.WaitExit(pid, kExitWaitMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadyProcess,
                         ::testing::Values(ProgramCase{"Medrix", RALVO_MEDRIX_EXE, "Medrix"},
                                           ProgramCase{"Tavset", RALVO_TAVSET_EXE, "Tavset"}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Programs, StartupProcess,
                         ::testing::Values(ProgramCase{"Medrix", RALVO_MEDRIX_EXE, "Medrix"},
                                           ProgramCase{"Tavset", RALVO_TAVSET_EXE, "Tavset"}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

#else

TEST(StartupProcess, NeedsTheXClient)
{
    GTEST_SKIP() << "built without the xcb and xcb-xtest client libraries: the start-up process tests need them";
}

#endif

}  // namespace
