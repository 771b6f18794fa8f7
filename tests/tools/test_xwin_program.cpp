// The X client program as the README uses it: its usage without any display, and "xvfb" started in
// the background, printing its display and serving it until stopped.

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

#include <gtest/gtest.h>

#include "tools/XClient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 30000;  // upper bound for anything that should come; never reached when things work

// The environment of the test without any display; the address sanitizer's strict string check is
// off (the X client library hands counted, unterminated names to string functions).
std::vector<std::string> NoDisplayEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("ASAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0");
  return env;
}

// ralvo-xwin with these arguments; its standard output and standard error read through pipes.
class XwinProgram {
 public:
  XwinProgram(std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), RALVO_XWIN_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (::posix_spawn(&pid_, RALVO_XWIN_EXE, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~XwinProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  bool Started() const { return pid_ > 0; }

  // The first line of standard output; "" when none came in time.
  std::string FirstLine() {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (text.find('\n') == std::string::npos) {
      if (!ReadSome(out_, &text, deadline)) return "";
    }
    return text.substr(0, text.find('\n'));
  }
  // Everything it writes to the stream until it closes it (the program ends).
  std::string All(bool errors) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (ReadSome(errors ? err_ : out_, &text, deadline)) {
    }
    return text;
  }
  // Its exit code once it ended within ms (128 + signal when killed); -1 while it still runs.
  int WaitExit(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }

 private:
  static bool ReadSome(int fd, std::string* text, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    text->append(chunk, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

TEST(XwinProgram, HelpNeedsNoDisplayAndAWrongCallShowsTheUsage) {
  for (const char* help : {"--help", "-h"}) {
    XwinProgram xwin({help}, NoDisplayEnvironment());
    ASSERT_TRUE(xwin.Started());
    const std::string out = xwin.All(false);
    EXPECT_EQ(xwin.All(true), "") << help;
    EXPECT_EQ(xwin.WaitExit(kWaitMs), 0) << help;
    EXPECT_EQ(out.rfind("usage: ralvo-xwin [--display :N] COMMAND\n", 0), 0u) << out;
    EXPECT_NE(out.find("ralvo-xwin xvfb &"), std::string::npos) << out;
  }
  // Without a command, or with one it does not know: the usage on standard error, status 2.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{}, std::vector<std::string>{"frobnicate"}}) {
    XwinProgram xwin(wrong, NoDisplayEnvironment());
    ASSERT_TRUE(xwin.Started());
    const std::string errors = xwin.All(true);
    EXPECT_EQ(xwin.WaitExit(kWaitMs), 2);
    EXPECT_EQ(errors.rfind("usage: ralvo-xwin", 0), 0u) << errors;
  }
  // A command that needs a display names the one it could not open.
  XwinProgram list({"list"}, NoDisplayEnvironment());
  ASSERT_TRUE(list.Started());
  EXPECT_EQ(list.All(true), "ralvo-xwin: cannot open the display (DISPLAY is not set)\n");
  EXPECT_EQ(list.WaitExit(kWaitMs), 1);
}

TEST(XwinProgram, XvfbPrintsItsDisplayAndServesItUntilStopped) {
  if (xclient::VirtualServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  XwinProgram xvfb({"xvfb", "800x600x24"}, NoDisplayEnvironment());
  ASSERT_TRUE(xvfb.Started());
  const std::string display = xvfb.FirstLine();
  ASSERT_EQ(display.rfind(':', 0), 0u) << display;

  // It keeps running, and the display takes clients.
  EXPECT_EQ(xvfb.WaitExit(500), -1);
  {
    xclient::Connection x(display);
    EXPECT_TRUE(x.Ok()) << display;
  }
  std::vector<std::string> env = NoDisplayEnvironment();
  env.push_back("DISPLAY=" + display);
  XwinProgram list({"list"}, env);
  ASSERT_TRUE(list.Started());
  EXPECT_EQ(list.WaitExit(kWaitMs), 0);
  EXPECT_EQ(xvfb.WaitExit(0), -1);

  // Stopped as a job in the background is (kill %1), it ends, and its server with it.
  xvfb.Signal(SIGTERM);
  EXPECT_EQ(xvfb.WaitExit(kWaitMs), 0);
  xclient::Connection after(display);
  EXPECT_FALSE(after.Ok()) << display;
}

}  // namespace
