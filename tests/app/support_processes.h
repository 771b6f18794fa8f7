// The programs started as processes by the tests: their environment, start, exit and lock.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// How long a process that has begun to end may take to be gone: the sanitizers' leak check at
// exit alone takes seconds on a busy machine. Not the measure of a prompt end; what the program
// must do at once (let go of a printer) is checked on its own.
constexpr int kExitWaitMs = 30000;

class ProgramProcesses {
public:
    ProgramProcesses() = default;
    ProgramProcesses(const ProgramProcesses&) = delete;
    ProgramProcesses& operator=(const ProgramProcesses&) = delete;
    // Kills whatever still runs.
    ~ProgramProcesses();

    // The variables each program gets besides its own: the sanitizer options and PATH of the test.
    // With relaxStrictStrings the address sanitizer's strict string check is off (X libraries
    // duplicate counted, unterminated names, which that check takes for an overflow).
    static std::vector<std::string> InheritedEnvironment(bool relaxStrictStrings);
    // The whole environment of a program shown on the X display over the fake tree under root
    // (its sys and dev folders): its runtime folder (made here), no CUPS server, home inside the
    // tree, the leak suppressions and the inherited variables; with dialogLog, message boxes are
    // answered into that file instead of shown.
    static std::vector<std::string> OnDisplay(const std::string& display, const std::string& root,
                                              const std::string& dialogLog);

    // Starts the executable with exactly this environment; its process id, -1 when it could not start.
    // With errorPath, the process's standard error goes to that file.
    pid_t Start(const char* exe, const std::vector<std::string>& env, const std::string& errorPath = std::string());
    // Waits for the process to end; its exit code (128 + signal when killed), or -1 when it still
    // runs after the wait.
    int WaitExit(pid_t pid, int ms);
    // True once the process holds a whole-file lock (as /proc/locks lists them).
    static bool HoldsLock(pid_t pid, int seconds);
    // True while the process holds the file (a device path as the program opened it) open.
    static bool HoldsOpen(pid_t pid, const std::string& path);
    // Waits until the process no longer holds any of the files open (or has ended); false when it
    // still held one after ms.
    static bool LetsGo(pid_t pid, const std::vector<std::string>& paths, int ms);
    // Waits until the start's printer work on a USB printer has ended: the printer has received
    // the identify query probes times (the update page's search, then the start-up probe) and the
    // process has let go of its device (the pages are enabled right after). lines gives what the
    // printer has received so far. False when that did not happen within ms or the process ended.
    bool WaitStartupPrinterWork(pid_t pid, const std::function<std::vector<std::string>()>& lines,
                                const std::string& devicePath, int probes, int ms);

private:
    std::vector<pid_t> running_;
};
