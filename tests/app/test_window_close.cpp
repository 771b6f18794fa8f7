// The programs as processes on a private X server: an exchange is started from the keyboard against a
// simulated USB printer that misbehaves, the main window gets the close box's WM_DELETE_WINDOW as a
// window manager sends it, and the exchange must end within moments and the process with it,
// letting a new start take over the printer and the single-instance lock.
#include "app/support_processes.h"
#include "common/support_fakesys.h"
#include "common/support_tempdir.h"
#include "tools/Simulator.h"
#include "tools/replies/ConfigReplies.h"
#include "tools/replies/DiagnosticsReplies.h"
#ifdef RALVO_HAVE_XCLIENT
#include "tools/XClient.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keys typed into the fresh window start the exchange; among them kDialog waits for the program's
// next window (a file dialog) and kFile types the name of a 2 MB file there.
const char kDialog[] = "<dialog>";
const char kFile[] = "<file>";

struct CloseCase {
    const char* name;
    const char* program;        // path of the executable
    const char* word;           // the program word, in the caption
    std::vector<std::string> keys;
    sim::FaultKind fault;
    const char* line;           // the command line the exchange sends first; "" for a file
    bool realDialogs;           // the program's own dialogs are shown (not answered from the log)
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.name; }

#ifdef RALVO_HAVE_XCLIENT

class WindowClose : public ::testing::TestWithParam<CloseCase> {
protected:
    void SetUp() override
    {
        if (xclient::VirtualServer::FindXvfb().empty())
            GTEST_SKIP() << "Xvfb is not installed: closing a window needs a real X server (Debian package xvfb)";
        ASSERT_TRUE(xvfb.Start()) << xvfb.Error();
        x = std::make_unique<xclient::Connection>(xvfb.DisplayName());
        ASSERT_TRUE(x->Ok());
        ASSERT_TRUE(x->HasXTest()) << "the X server offers no XTEST extension";

        sim::AddDiagnosticsReplies(printer);
        sim::AddConfigReplies(printer);
        const std::string pty = printer.OpenPty();
        ASSERT_FALSE(pty.empty());
        fake.AddUsbPrinter(1, pty, FakeSystem::PrinterDeviceId("RL4"), "RL4", "S123");

        log = fake.Root() + "/dialogs.log";
        const CloseCase& c = GetParam();
        if (c.realDialogs) log.clear();
        env = ProgramProcesses::OnDisplay(xvfb.DisplayName(), fake.Root(), log);
        ptyPath = pty;
        file = fake.Root() + "/label.prn";
        if (c.realDialogs) {
            std::string bytes;
            for (int i = 0; bytes.size() < 2 * 1024 * 1024; ++i)
                bytes += "^L\r\nT 10,10,0,1,1,\"line " + std::to_string(i) + "\"\r\nE\r\n";
            WriteFile(file, bytes);
        }
    }

    pid_t Start(const char* exe) { return processes.Start(exe, env); }
    // Waits for the process to end; its exit code, or -1 when it still runs after the wait.
    int WaitExit(pid_t pid, int ms) { return processes.WaitExit(pid, ms); }
    static bool HoldsLock(pid_t pid, int seconds) { return ProgramProcesses::HoldsLock(pid, seconds); }

    // Starts the program and waits until its main window is on the screen and the start's
    // printer work (the update page's search, then the start-up probe, each asking "~B") has
    // ended; the window, 0 on failure.
    uint32_t StartShown(const CloseCase& c, pid_t* pid)
    {
        printer.ClearReceived();
        *pid = Start(c.program);
        if (*pid <= 0) return 0;
        const uint32_t window = x->WaitForWindow(*pid, c.word, 60000);
        if (!window) return 0;
        if (!processes.WaitStartupPrinterWork(*pid, [this] { return printer.Lines(); }, ptyPath, 2, 60000)) {
            ADD_FAILURE() << "the start's printer work never ended";
            return 0;
        }
        return window;
    }

    // Waits for the printer to receive the line while the process runs.
    bool WaitForLine(pid_t pid, const std::string& line, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            if (printer.WaitForLine(line, 100)) return true;
            if (WaitExit(pid, 0) != -1) return printer.WaitForLine(line, 0);
        }
        return false;
    }

    // True once the process holds the printer's device open.
    bool HoldsPrinterOpen(pid_t pid, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (ProgramProcesses::HoldsOpen(pid, ptyPath)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return false;
    }

    // Types the keys into the window, waiting for dialogs and typing the file's name where asked.
    bool TypeKeys(pid_t pid, uint32_t window, const std::vector<std::string>& keys)
    {
        std::vector<std::string> run;
        for (const std::string& k : keys) {
            if (k != kDialog && k != kFile) {
                run.push_back(k);
                continue;
            }
            if (!x->Type(run)) return false;
            run.clear();
            if (k == kFile) {
                for (char ch : file) run.push_back(std::string(1, ch));
                continue;
            }
            uint32_t dialog = 0;
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (!dialog && Clock::now() < deadline) {
                for (const auto& w : x->TopLevels(pid)) {
                    if (w.viewable && w.id != window) dialog = w.id;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!dialog) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            x->Focus(dialog);
        }
        return x->Type(run);
    }

    void SetFault(sim::FaultKind kind)
    {
        sim::Fault f;
        f.kind = kind;
        printer.SetFault(f);
    }

    xclient::VirtualServer xvfb;
    std::unique_ptr<xclient::Connection> x;
    FakeSystem fake;
    sim::Printer printer;
    std::string log;
    std::string ptyPath;
    std::string file;
    std::vector<std::string> env;
    ProgramProcesses processes;
};

TEST_P(WindowClose, DuringAnExchangeEndsTheProcessAndANewStartWorks)
{
    const CloseCase& c = GetParam();
    pid_t pid = -1;
    const uint32_t window = StartShown(c, &pid);
    ASSERT_NE(window, 0u) << c.word << " never showed its main window";

    // The exchange starts from the keyboard, as a user without a mouse starts it.
    SetFault(c.fault);
    printer.ClearReceived();
    ASSERT_TRUE(x->Focus(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(TypeKeys(pid, window, c.keys));
    if (*c.line) {
        ASSERT_TRUE(WaitForLine(pid, c.line, 20000)) << "the keys did not start the exchange";
    }
    ASSERT_TRUE(HoldsPrinterOpen(pid, 20000)) << "no exchange holds the printer";
    // Under way: the printer does not finish it, and the program waits on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(WaitExit(pid, 0), -1) << "the program ended before its window was closed";
    ASSERT_TRUE(x->Viewable(window));

    const auto closed = Clock::now();
    ASSERT_TRUE(x->Close(window));
    // The exchange ends on the close: the printer is let go within moments, where the exchange's
    // own waits (9 s of silence and more) would hold it far longer.
    EXPECT_TRUE(ProgramProcesses::LetsGo(pid, {ptyPath}, 5000))
        << "the exchange went on for 5 s after the window closed";
    EXPECT_EQ(WaitExit(pid, kExitWaitMs), 0) << "the program did not end after its window closed";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count();
    EXPECT_FALSE(x->Viewable(window));
    // Nothing is reported for an exchange that the user ended by closing the window.
    if (!log.empty()) {
        EXPECT_EQ(ReadFile(log), "") << "after " << took << " ms";
    }

    // The next start takes the lock, reaches the same printer and closes as usual.
    SetFault(sim::FaultKind::None);
    pid_t next = -1;
    const uint32_t nextWindow = StartShown(c, &next);
    ASSERT_NE(nextWindow, 0u) << "a new start after the close did not come up";
    EXPECT_TRUE(HoldsLock(next, 10));
    if (!log.empty()) {
        EXPECT_EQ(ReadFile(log).find("Dulplicate Executing Program."), std::string::npos);
    }
    ASSERT_TRUE(x->Close(nextWindow));
    EXPECT_EQ(WaitExit(next, kExitWaitMs), 0);
}

// Keys from a fresh window: the first Tab reaches the page's first control (the diagnostics page's
// tab, then its test buttons column by column); Shift+Tab goes back from the configuration page's last
// button, Set, to Get. Command Mode shows the console, whose Send File button is the last control.
const std::vector<std::string> kTabs8 = {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"};

std::vector<std::string> Keys(std::vector<std::string> first, const std::vector<std::string>& then = {})
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowClose,
    ::testing::Values(
        CloseCase{"MedrixDotTestOnASilentPrinter", RALVO_MEDRIX_EXE, "Medrix", {"Tab", "Tab", "Tab", "Tab", "space"},
                  sim::FaultKind::Silence, "^XGET,TPHRESISTANCE", false},
        CloseCase{"MedrixConfigurationFromATricklingPrinter", RALVO_MEDRIX_EXE, "Medrix", {"Tab", "Tab", "space"},
                  sim::FaultKind::Trickle, "^XGET,CONFIG", false},
        CloseCase{"MedrixReflectiveSensingOnASilentPrinter", RALVO_MEDRIX_EXE, "Medrix",
                  Keys(kTabs8, {"Tab", "Tab", "space"}), sim::FaultKind::Silence, "^G0", false},
        // The file dialog is the program's own: the file's name is typed into it.
        CloseCase{"MedrixSendFileToAPrinterThatStopsReading", RALVO_MEDRIX_EXE, "Medrix",
                  Keys(kTabs8, Keys({"space", "BackTab", "BackTab", "BackTab", "BackTab", "BackTab", "BackTab",
                                     "BackTab", "BackTab", "BackTab", "space", kDialog, kFile, "Return"})),
                  sim::FaultKind::StallReader, "", true},
        CloseCase{"TavsetGetOnASilentPrinter", RALVO_TAVSET_EXE, "Tavset", {"BackTab", "BackTab", "space"},
                  sim::FaultKind::Silence, "^XGET,CONFIG", false},
        CloseCase{"TavsetGetFromATricklingPrinter", RALVO_TAVSET_EXE, "Tavset", {"BackTab", "BackTab", "space"},
                  sim::FaultKind::Trickle, "^XGET,CONFIG", false},
        // The interface page's Get (serial settings), reached through the page's second tab.
        CloseCase{"TavsetInterfaceGetFromATricklingPrinter", RALVO_TAVSET_EXE, "Tavset",
                  {"Tab", "Right", "BackTab", "BackTab", "BackTab", "space"}, sim::FaultKind::Trickle, "^XGET,CONFIG",
                  false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

#else

TEST(WindowClose, NeedsTheXClient)
{
    GTEST_SKIP() << "built without the xcb and xcb-xtest client libraries: the window-close tests need them";
}

#endif

}  // namespace
