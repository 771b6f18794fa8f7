// The programs as processes on private X servers of small screens, one of them shown at twice the
// size (QT_SCALE_FACTOR=2 on 1280 x 800 leaves 640 x 400): the main window fits the screen and
// stands in its centre, and the keyboard reaches the diagnostics page's last row of tests.
#include "app/support_processes.h"
#include "common/support_fakesys.h"
#include "tools/Simulator.h"
#include "tools/replies/DiagnosticsReplies.h"
#ifdef RALVO_HAVE_XCLIENT
#include "tools/XClient.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct ScreenCase {
    const char* name;
    const char* program;
    const char* word;
    int width, height, scale;
    int designedWidth;   // the client width the window has where the screen has room for it
    bool keyboard;       // also reach the diagnostics page's last test from the keyboard (with a printer)
};

std::ostream& operator<<(std::ostream& out, const ScreenCase& c) { return out << c.name; }

#ifdef RALVO_HAVE_XCLIENT

class SmallScreen : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        if (xclient::VirtualServer::FindXvfb().empty())
            GTEST_SKIP() << "Xvfb is not installed: placing a window needs a real X server (Debian package xvfb)";
        const ScreenCase& c = GetParam();
        ASSERT_TRUE(xvfb.Start(std::to_string(c.width) + "x" + std::to_string(c.height) + "x24")) << xvfb.Error();
        x = std::make_unique<xclient::Connection>(xvfb.DisplayName());
        ASSERT_TRUE(x->Ok());
        if (c.keyboard) {
            sim::AddDiagnosticsReplies(printer);
            pty = printer.OpenPty();
            fake.AddUsbPrinter(1, pty, FakeSystem::PrinterDeviceId("RL4"), "RL4", "S123");
        }
        env = ProgramProcesses::OnDisplay(xvfb.DisplayName(), fake.Root(), fake.Root() + "/dialogs.log");
        env.push_back("QT_SCALE_FACTOR=" + std::to_string(c.scale));
    }

    xclient::VirtualServer xvfb;
    std::unique_ptr<xclient::Connection> x;
    FakeSystem fake;
    sim::Printer printer;
    std::vector<std::string> env;
    std::string pty;
    ProgramProcesses processes;
};

TEST_P(SmallScreen, MainWindowFitsTheScreenInItsCentre)
{
    const ScreenCase& c = GetParam();
    const pid_t pid = processes.Start(c.program, env);
    ASSERT_GT(pid, 0);
    const uint32_t window = x->WaitForWindow(pid, c.word, 60000);
    ASSERT_NE(window, 0u) << c.word << " never showed its main window";
    xclient::WindowInfo w;
    for (const auto& top : x->TopLevels(pid)) {
        if (top.id == window) w = top;
    }
    ASSERT_EQ(w.id, window);
    EXPECT_GE(w.x, 0);
    EXPECT_GE(w.y, 0);
    EXPECT_LE(w.x + w.width, c.width) << w.width << "x" << w.height << "+" << w.x << "+" << w.y;
    EXPECT_LE(w.y + w.height, c.height) << w.width << "x" << w.height << "+" << w.x << "+" << w.y;
    if (c.scale == 1) {
        EXPECT_EQ(w.width, c.designedWidth) << "the screen has room for the designed width";
    }
    // The program leaves room for a frame it does not know yet (there is none here): the window
    // stands within that room of the centre.
    const int tolerance = 40 * c.scale;
    EXPECT_LE(std::abs(w.x + w.width / 2 - c.width / 2), tolerance) << w.x;
    EXPECT_LE(std::abs(w.y + w.height / 2 - c.height / 2), tolerance) << w.y;

    if (c.keyboard) {
        // The last row of tests is reached from the keyboard: the page control's tab, then the
        // buttons column by column, Reset Printer last.
        ASSERT_TRUE(processes.WaitStartupPrinterWork(pid, [this] { return printer.Lines(); }, pty, 2, 60000))
            << "the start's printer work never ended";
        ASSERT_TRUE(x->Focus(window));
        std::vector<std::string> keys(15, "Tab");
        keys.push_back("space");
        ASSERT_TRUE(x->Type(keys));
        EXPECT_TRUE(printer.WaitForLine("~Z", 20000)) << "Reset Printer was not reached";
    }
    ASSERT_TRUE(x->Close(window));
    EXPECT_EQ(processes.WaitExit(pid, kExitWaitMs), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SmallScreen,
    ::testing::Values(ScreenCase{"Medrix1024x600", RALVO_MEDRIX_EXE, "Medrix", 1024, 600, 1, 784, false},
                      ScreenCase{"Tavset1024x600", RALVO_TAVSET_EXE, "Tavset", 1024, 600, 1, 760, false},
                      ScreenCase{"MedrixTwiceTheSizeOn1280x800", RALVO_MEDRIX_EXE, "Medrix", 1280, 800, 2, 0, true},
                      ScreenCase{"TavsetTwiceTheSizeOn1280x800", RALVO_TAVSET_EXE, "Tavset", 1280, 800, 2, 0, false}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

#else

TEST(SmallScreen, NeedsTheXClient)
{
    GTEST_SKIP() << "built without the xcb and xcb-xtest client libraries: the screen tests need them";
}

#endif

}  // namespace
