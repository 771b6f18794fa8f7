// The programs as processes: one instance of each program at a time, the duplicate start's
// message, the lock given up when the first instance is killed, and a start without a display or
// with one that does not answer.
#include "app/support_processes.h"
#include "common/support_tempdir.h"
#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fixture that gives each test a fresh temporary folder holding the programs' runtime, sys and dev
// roots, and an environment that runs them offscreen with message boxes answered into a log file
// instead of shown.
class Programs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir((dir + "/run").c_str(), 0700);
        ::mkdir((dir + "/sys").c_str(), 0755);
        ::mkdir((dir + "/dev").c_str(), 0755);
        log = dir + "/dialogs.log";
        // Built by hand rather than with OnDisplay: QT_QPA_PLATFORM=offscreen needs no X server,
        // and CUPS_SERVER names a socket path in the folder that nothing here creates.
        env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir + "/run", "RALVO_SYS_ROOT=" + dir + "/sys",
               "RALVO_DEV_ROOT=" + dir + "/dev", "RALVO_DIALOG_LOG=" + log, "CUPS_SERVER=" + dir + "/no-cups.sock",
               "HOME=" + dir, "LSAN_OPTIONS=suppressions=" RALVO_LSAN_SUPPRESSIONS};
        // The inherited sanitizer options and PATH go last, with the strict string check left on.
        const auto inherited = ProgramProcesses::InheritedEnvironment(false);
        env.insert(env.end(), inherited.begin(), inherited.end());
    }

    // No error file is given, so standard error is not redirected for these starts.
    pid_t Start(const char* exe) { return processes.Start(exe, env); }
    // Waits for the process to end; its exit code, or -1 when it is still running after the wait.
    int WaitExit(pid_t pid, int seconds) { return processes.WaitExit(pid, seconds * 1000); }
    static bool HoldsLock(pid_t pid, int seconds) { return ProgramProcesses::HoldsLock(pid, seconds); }

    std::string Log() const { return ReadFile(log); }

    // folder is declared before dir because members are initialized in declaration order, and dir
    // is read from folder.path().
    TempDir folder{"ralvo-entry"};
    const std::string dir = folder.path();
    std::string log;
    std::vector<std::string> env;
    ProgramProcesses processes;
};

TEST_F(Programs, SecondInstanceIsRefusedUntilTheFirstIsGone)
{
    pid_t first = Start(RALVO_MEDRIX_EXE);
    ASSERT_GT(first, 0);
    // The second start waits for this lock; starting it earlier would let the two instances race
    // for it.
    ASSERT_TRUE(HoldsLock(first, 60)) << "the first Medrix never took its lock";

    pid_t second = Start(RALVO_MEDRIX_EXE);
    // The refused instance exits with 0 after its message, which the log records as
    // "program|text".
    EXPECT_EQ(WaitExit(second, 60), 0);
    EXPECT_EQ(Log(), "Medrix.exe|Dulplicate Executing Program.\n");

    // The other program is not affected.
    pid_t tavset = Start(RALVO_TAVSET_EXE);
    EXPECT_TRUE(HoldsLock(tavset, 60));
    EXPECT_EQ(WaitExit(tavset, 1), -1) << "Tavset keeps running beside Medrix";

    // A killed instance leaves nothing behind that blocks the next start.
    ::kill(first, SIGKILL);
    // Reaps the killed instance before the third start; its exit code (128 + 9 for SIGKILL) is not
    // checked.
    WaitExit(first, 10);
    pid_t third = Start(RALVO_MEDRIX_EXE);
    EXPECT_TRUE(HoldsLock(third, 60));
    EXPECT_EQ(WaitExit(third, 1), -1);
    // Still a single line: the third start wrote no duplicate message.
    EXPECT_EQ(Log(), "Medrix.exe|Dulplicate Executing Program.\n");
}

TEST_F(Programs, AStartWithoutADisplaySaysSoAndEnds)
{
    // bare keeps every variable but QT_QPA_PLATFORM, and the fixture's environment sets no
    // DISPLAY, so the programs find no display at all.
    std::vector<std::string> bare;
    for (const std::string& e : env)
        if (e.rfind("QT_QPA_PLATFORM=", 0) != 0) bare.push_back(e);
    for (const auto& [exe, word] : {std::pair{RALVO_MEDRIX_EXE, "Medrix"}, std::pair{RALVO_TAVSET_EXE, "Tavset"}}) {
        const std::string errors = dir + "/" + word + ".err";
        const pid_t pid = processes.Start(exe, bare, errors);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid, 60), 1) << word;
        EXPECT_NE(ReadFile(errors).find(std::string(word) + " needs a graphical display"), std::string::npos)
            << ReadFile(errors);
    }
    // An empty log shows the refusal went only to standard error, with no message box attempted.
    EXPECT_EQ(Log(), "");
}

TEST_F(Programs, AStartOnADisplayThatDoesNotAnswerSaysSoAndEnds)
{
    // A display number no X server has taken.
    const std::string display = ":987";
    // If some X server did answer on :987 the checks below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(platform::ProbeXDisplay(display).reachable) << "an X server runs on " << display;
    // DISPLAY goes first, and any DISPLAY or WAYLAND_ entry in env is left out so only the dead
    // display is named.
    std::vector<std::string> unreachable{"DISPLAY=" + display};
    for (const std::string& e : env)
        if (e.rfind("QT_QPA_PLATFORM=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 && e.rfind("WAYLAND_", 0) != 0)
            unreachable.push_back(e);
    for (const auto& [exe, word] : {std::pair{RALVO_MEDRIX_EXE, "Medrix"}, std::pair{RALVO_TAVSET_EXE, "Tavset"}}) {
        const std::string errors = dir + "/" + word + ".err";
        const pid_t pid = processes.Start(exe, unreachable, errors);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid, 60), 1) << word;
        const std::string said = ReadFile(errors);
        // The whole text is compared, including the socket path derived from the display number
        // (":987" gives X987) and the system's error text.
        EXPECT_EQ(said, std::string(word) + " cannot connect to the display :987 (/tmp/.X11-unix/X987: No such file or "
                                            "directory). Start it from a desktop session, or with DISPLAY naming a "
                                            "running X server.\n");
        EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << said;
    }
    EXPECT_EQ(Log(), "");
}

}  // namespace
