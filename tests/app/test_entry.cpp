// The programs as processes: one instance of each program at a time, the duplicate start's
// message, and the lock given up when the first instance is killed.
#include "common/support_tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class Programs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir((dir + "/run").c_str(), 0700);
        ::mkdir((dir + "/sys").c_str(), 0755);
        ::mkdir((dir + "/dev").c_str(), 0755);
        log = dir + "/dialogs.log";
        env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir + "/run", "RALVO_SYS_ROOT=" + dir + "/sys",
               "RALVO_DEV_ROOT=" + dir + "/dev", "RALVO_DIALOG_LOG=" + log, "CUPS_SERVER=" + dir + "/no-cups.sock",
               "HOME=" + dir, "LSAN_OPTIONS=suppressions=" RALVO_LSAN_SUPPRESSIONS};
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("PATH=", 0) == 0)
                env.push_back(v);
        }
    }

    void TearDown() override
    {
        for (pid_t p : running) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }

    pid_t Start(const char* exe)
    {
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(exe), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
        running.push_back(pid);
        return pid;
    }

    // Waits for the process to end; its exit code, or -1 when it is still running after the wait.
    int WaitExit(pid_t pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                running.erase(std::remove(running.begin(), running.end(), pid), running.end());
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // True once the process holds a whole-file lock (as /proc/locks lists them).
    static bool HoldsLock(pid_t pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            std::ifstream locks("/proc/locks");
            std::string line;
            while (std::getline(locks, line)) {
                std::istringstream in(line);
                std::string n, kind, mode, access;
                long owner = 0;
                in >> n >> kind >> mode >> access >> owner;
                if (kind == "FLOCK" && access == "WRITE" && owner == pid) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string Log() const { return ReadFile(log); }

    TempDir folder{"ralvo-entry"};
    const std::string dir = folder.path();
    std::string log;
    std::vector<std::string> env;
    std::vector<pid_t> running;
};

TEST_F(Programs, SecondInstanceIsRefusedUntilTheFirstIsGone)
{
    pid_t first = Start(RALVO_MEDRIX_EXE);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(HoldsLock(first, 60)) << "the first Medrix never took its lock";

    pid_t second = Start(RALVO_MEDRIX_EXE);
    EXPECT_EQ(WaitExit(second, 60), 0);
    EXPECT_EQ(Log(), "Medrix.exe|Dulplicate Executing Program.\n");

    // The other program is not affected.
    pid_t tavset = Start(RALVO_TAVSET_EXE);
    EXPECT_TRUE(HoldsLock(tavset, 60));
    EXPECT_EQ(WaitExit(tavset, 1), -1) << "Tavset keeps running beside Medrix";

    // A killed instance leaves nothing behind that blocks the next start.
    ::kill(first, SIGKILL);
    WaitExit(first, 10);
    pid_t third = Start(RALVO_MEDRIX_EXE);
    EXPECT_TRUE(HoldsLock(third, 60));
    EXPECT_EQ(WaitExit(third, 1), -1);
    EXPECT_EQ(Log(), "Medrix.exe|Dulplicate Executing Program.\n");
}

}  // namespace
