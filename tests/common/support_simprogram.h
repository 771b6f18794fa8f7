// The printer simulator program started as a user starts it: its standard output read line by
// line, ended with SIGTERM by Stop or killed at the end. The test target defines RALVO_SIM_EXE.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class SimProgram {
public:
    // waitMs bounds every wait for a line or an end; it is never reached when things work.
    explicit SimProgram(std::vector<std::string> options, int waitMs = 10000) : waitMs_(waitMs)
    {
        options.insert(options.begin(), RALVO_SIM_EXE);
        std::vector<char*> argv;
        for (auto& a : options) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (::posix_spawn(&pid_, RALVO_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~SimProgram()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    bool Started() const { return pid_ > 0; }

    // The rest of the first line that starts with the prefix; "" when none came in time.
    std::string LineAfter(const std::string& prefix)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
        for (;;) {
            for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{out_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
            char chunk[512];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Sends SIGTERM; the exit code, -1 when the program did not end in time.
    int Stop()
    {
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    using Clock = std::chrono::steady_clock;
    int waitMs_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};
