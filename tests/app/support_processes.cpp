/*
 * Starts the built programs as child processes for end-to-end tests and watches them from outside
 * through /proc. Start spawns a program with an explicit environment, usually from OnDisplay, and
 * records its pid. WaitExit reaps a child and drops it from the record, and the destructor kills
 * and reaps any child still recorded. HoldsLock, HoldsOpen and LetsGo poll /proc for the child's
 * flocks and open files. WaitStartupPrinterWork combines a caller-supplied line reader with these
 * checks to wait until the start's printer work is over.
 */
#include "app/support_processes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ProgramProcesses::~ProgramProcesses()
{
    // Every child WaitExit has not reaped is killed and waited for, so no test leaves a process
    // behind.
    for (pid_t p : running_) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
}

std::vector<std::string> ProgramProcesses::InheritedEnvironment(bool relaxStrictStrings)
{
    // Only the sanitizer options and PATH pass through from the test's environment.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
            const std::string strict = "strict_string_checks=1";
            const auto at = v.find(strict);
            // With relaxStrictStrings, strict_string_checks=1 is switched to 0 in place; the other
            // ASan options stay as they are.
            if (relaxStrictStrings && at != std::string::npos) v.replace(at, strict.size(), "strict_string_checks=0");
            env.push_back(v);
        } else if (v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("PATH=", 0) == 0) {
            env.push_back(v);
        }
    }
    return env;
}

std::vector<std::string> ProgramProcesses::OnDisplay(const std::string& display, const std::string& root,
                                                     const std::string& dialogLog)
{
    const std::string run = root + "/run";
    ::mkdir(run.c_str(), 0700);
    // Each root gets its own runtime folder, device trees, home and CUPS_SERVER path.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + run,
                                    "RALVO_SYS_ROOT=" + root + "/sys", "RALVO_DEV_ROOT=" + root + "/dev",
                                    "CUPS_SERVER=" + root + "/no-cups.sock", "HOME=" + root,
                                    "LSAN_OPTIONS=suppressions=" RALVO_LSAN_SUPPRESSIONS};
    if (!dialogLog.empty()) env.push_back("RALVO_DIALOG_LOG=" + dialogLog);
    const auto inherited = InheritedEnvironment(true);
    // Inherited entries come after the ones set here.
    env.insert(env.end(), inherited.begin(), inherited.end());
    return env;
}

pid_t ProgramProcesses::Start(const char* exe, const std::vector<std::string>& env, const std::string& errorPath)
{
    // posix_spawn takes non-const char*, so a local copy supplies writable strings that live until
    // the call returns.
    std::vector<std::string> copy = env;
    std::vector<char*> envp;
    for (auto& e : copy) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // With an errorPath, the child's stderr (fd 2) is opened on that file, truncated or created.
    if (!errorPath.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = ::posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // On failure -1 is returned and nothing is recorded.
    if (spawned != 0) return -1;
    running_.push_back(pid);
    return pid;
}

int ProgramProcesses::WaitExit(pid_t pid, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The do-while polls at least once, so ms 0 is a single non-blocking check.
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
            // Gives the exit code, or 128 plus the signal number for a child ended by a signal,
            // e.g. 137 after SIGKILL.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

bool ProgramProcesses::HoldsLock(pid_t pid, int seconds)
{
    // Polls /proc/locks every 50 ms, seconds * 20 times: 3 seconds gives 60 tries.
    for (int i = 0; i < seconds * 20; ++i) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream in(line);
            std::string n, kind, mode, access;
            long owner = 0;
            in >> n >> kind >> mode >> access >> owner;
            // Each line is read as ordinal, lock type, mode, access and owner pid; only a FLOCK
            // held for WRITE by this pid counts.
            if (kind == "FLOCK" && access == "WRITE" && owner == pid) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool ProgramProcesses::HoldsOpen(pid_t pid, const std::string& path)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[512];
        // readlink does not terminate the buffer, so the string is built from the returned length;
        // targets longer than 511 bytes are cut.
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
    }
    ::closedir(d);
    return found;
}

bool ProgramProcesses::LetsGo(pid_t pid, const std::vector<std::string>& paths, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The paths are checked before the deadline, so at least one check runs even when ms is 0.
        const bool held =
            std::any_of(paths.begin(), paths.end(), [pid](const std::string& p) { return HoldsOpen(pid, p); });
        if (!held) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ProgramProcesses::WaitStartupPrinterWork(pid_t pid, const std::function<std::vector<std::string>()>& lines,
                                              const std::string& devicePath, int probes, int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    const auto probed = [&] {
        const auto got = lines();
        // Counts the "~B" lines the reader has seen so far against the number of probes expected.
        return std::count(got.begin(), got.end(), "~B") >= probes;
    };
    while (!probed()) {
        // WaitExit(pid, 0) returns something other than -1 only when the child has exited, and
        // then it also reaps it.
        if (Clock::now() >= deadline || WaitExit(pid, 0) != -1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Once the probes are seen, waits until the child no longer holds the device open.
    while (HoldsOpen(pid, devicePath)) {
        if (Clock::now() >= deadline || WaitExit(pid, 0) != -1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The pages are enabled right after the device is let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
}
