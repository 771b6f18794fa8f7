// The port dialog of the running program on a private X server whose screen, at twice the scale,
// is smaller than the dialog's design: the dialog fits on the screen, and the keyboard leaves its
// printer grid (Shift+Tab reaches Cancel, Return presses it); the menu bar is reached with Alt.
#include "app/support_processes.h"
#include "common/support_fakesys.h"
#include "tools/Simulator.h"
#ifdef RALVO_HAVE_XCLIENT
#include "tools/XClient.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

#ifdef RALVO_HAVE_XCLIENT

using Clock = std::chrono::steady_clock;

size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

class PortDialogScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (xclient::VirtualServer::FindXvfb().empty())
            GTEST_SKIP() << "Xvfb is not installed: the dialog on a small screen needs a real X server (Debian package xvfb)";
        // 1280 x 800 at twice the scale: 640 x 400 for the program, less than the dialog's 764 x 522.
        ASSERT_TRUE(xvfb.Start("1280x800x24")) << xvfb.Error();
        x = std::make_unique<xclient::Connection>(xvfb.DisplayName());
        ASSERT_TRUE(x->Ok());
        ASSERT_TRUE(x->HasXTest()) << "the X server offers no XTEST extension";

        printer.SetIdentity({false, "PX-4", "G1.001"});
        ptyPath = printer.OpenPty();
        ASSERT_FALSE(ptyPath.empty());
        fake.AddUsbPrinter(0, ptyPath, FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S1");
        // No dialog log: the program shows its own dialogs.
        env = ProgramProcesses::OnDisplay(xvfb.DisplayName(), fake.Root(), std::string());
        env.push_back("QT_SCALE_FACTOR=2");
    }

    // Waits until the printer got the identify query this many times in all.
    bool WaitForQueries(size_t count, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            if (Count(printer.Lines(), "~B") >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // True once the process no longer holds the printer's device open.
    bool ReleasesPrinter(pid_t pid, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        do {
            bool held = false;
            const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
            if (DIR* d = ::opendir(dir.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    char target[512];
                    const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
                    if (n > 0 && std::string(target, static_cast<size_t>(n)) == ptyPath) held = true;
                }
                ::closedir(d);
            }
            if (!held) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return false;
    }

    xclient::VirtualServer xvfb;
    std::unique_ptr<xclient::Connection> x;
    FakeSystem fake;
    sim::Printer printer;
    std::string ptyPath;
    std::vector<std::string> env;
    ProgramProcesses processes;
};

TEST_F(PortDialogScreen, FitsTheScreenAndTheKeyboardLeavesTheGrid)
{
    const pid_t pid = processes.Start(RALVO_MEDRIX_EXE, env);
    ASSERT_GT(pid, 0);
    const uint32_t window = x->WaitForWindow(pid, "Medrix", 60000);
    ASSERT_NE(window, 0u);
    // The start's printer work: the update page's search and the probe, then the page is enabled.
    ASSERT_TRUE(WaitForQueries(2, 60000));
    ASSERT_TRUE(ReleasesPrinter(pid, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Port is the first item of the menu bar (File is hidden in this program): Alt enters the
    // menu bar from the keyboard, Return chooses the item.
    ASSERT_TRUE(x->Focus(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x->Type({"Alt", "Return"}));
    const uint32_t dialog = x->WaitForWindow(pid, "Port Setting", 60000);
    ASSERT_NE(dialog, 0u) << "the port dialog did not open";
    // The dialog's own USB search has asked the printer.
    EXPECT_TRUE(WaitForQueries(3, 30000));

    xclient::WindowInfo shown;
    for (const auto& w : x->TopLevels(pid)) {
        if (w.id == dialog) shown = w;
    }
    ASSERT_EQ(shown.id, dialog);
    EXPECT_GE(shown.x, 0);
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.x + shown.width, 1280) << "the dialog runs off the screen";
    EXPECT_LE(shown.y + shown.height, 800) << "the dialog runs off the screen: OK cannot be reached";

    // The focus starts in the grid; Shift+Tab leaves it for Cancel, and Return presses Cancel.
    ASSERT_TRUE(x->Focus(dialog));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x->Type({"BackTab", "Return"}));
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (x->Viewable(dialog) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(x->Viewable(dialog)) << "the keyboard could not reach Cancel";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Count(printer.Lines(), "~B"), 3u) << "Cancel, not OK, closed the dialog";

    ASSERT_TRUE(x->Close(window));
    EXPECT_EQ(processes.WaitExit(pid, kExitWaitMs), 0);
}

#else

TEST(PortDialogScreen, NeedsTheXClient)
{
    GTEST_SKIP() << "built without the xcb and xcb-xtest client libraries: the dialog's screen test needs them";
}

#endif

}  // namespace
