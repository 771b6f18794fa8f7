// ralvo-xwin: drives a program's top-level window on an X display, as a user and a window manager would.
//
//   ralvo-xwin [--display :N] list [PID]             top-level windows (of PID): id, geometry, title
//   ralvo-xwin [--display :N] wait PID [MS]          waits for PID's window; prints its id
//   ralvo-xwin [--display :N] keys PID KEY...        focuses PID's window and types the keys
//   ralvo-xwin [--display :N] click X Y              clicks button 1 at X,Y of the screen
//   ralvo-xwin [--display :N] close PID              sends PID's window the close box's WM_DELETE_WINDOW
//   ralvo-xwin xvfb [WxHxD]                          starts a private Xvfb (default screen 1280x1024x24), prints
//                                                    its display, runs until stopped (SIGINT, SIGTERM, SIGHUP)
//   ralvo-xwin --help                                the usage, on standard output (needs no display)
//
// KEY is a character or one of Tab, BackTab, space, Return, Escape, Left, Up, Right, Down, BackSpace, Alt.
//
// The program's window is found by the process id it carries, also inside the frame a reparenting window
// manager puts around it.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/XClient.h"

namespace {

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: ralvo-xwin [--display :N] COMMAND\n"
               "  list [PID]        top-level windows (of PID): id, geometry, title\n"
               "  wait PID [MS]     waits for PID's window; prints its id\n"
               "  keys PID KEY...   focuses PID's window and types the keys (a character or one of Tab,\n"
               "                    BackTab, space, Return, Escape, Left, Up, Right, Down, BackSpace, Alt)\n"
               "  click X Y         clicks button 1 at X,Y of the screen\n"
               "  close PID         sends PID's window the close box's WM_DELETE_WINDOW\n"
               "  xvfb [WxHxD]      starts a private Xvfb (default screen 1280x1024x24), prints its display\n"
               "                    and runs until stopped (Ctrl+C, or kill); start it in the background:\n"
               "                    ./build/tools/ralvo-xwin xvfb &\n"
               "Without --display the commands use DISPLAY.\n");
}

int Usage() {
  Usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Asking for help needs no display.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    }
  }
  std::string display;
  if (args.size() >= 2 && args[0] == "--display") {
    display = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];

  if (command == "xvfb") {
    xclient::VirtualServer server;
    if (!server.Start(args.size() > 1 ? args[1] : "1280x1024x24")) {
      std::fprintf(stderr, "ralvo-xwin: %s\n", server.Error().c_str());
      return 1;
    }
    std::printf("%s\n", server.DisplayName().c_str());
    std::fflush(stdout);
    // Runs until stopped, or until the server ends by itself.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigaddset(&stop, SIGCHLD);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int sig = 0;
    sigwait(&stop, &sig);
    if (sig == SIGCHLD) {
      std::fprintf(stderr, "ralvo-xwin: the X server %s ended\n", server.DisplayName().c_str());
      return 1;
    }
    return 0;
  }

  if (command != "list" && command != "wait" && command != "keys" && command != "click" && command != "close")
    return Usage();
  xclient::Connection x(display);
  if (!x.Ok()) {
    std::fprintf(stderr, "ralvo-xwin: cannot open the display %s\n",
                 display.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY is not set)")
                                 : display.c_str());
    return 1;
  }
  const pid_t pid = args.size() > 1 ? static_cast<pid_t>(std::atoi(args[1].c_str())) : 0;

  if (command == "list") {
    for (const auto& w : x.TopLevels(pid)) {
      std::printf("0x%08x %dx%d+%d+%d %s%s %s\n", w.id, w.width, w.height, w.x, w.y, w.viewable ? "viewable" : "hidden",
                  w.takesDelete ? ",close" : "", w.title.c_str());
    }
    return 0;
  }
  if (command == "wait" && pid > 0) {
    const int ms = args.size() > 2 ? std::atoi(args[2].c_str()) : 30000;
    const uint32_t w = x.WaitForWindow(pid, "", ms);
    if (!w) return 1;
    std::printf("0x%08x\n", w);
    return 0;
  }
  if (command == "keys" && pid > 0) {
    const uint32_t w = x.WaitForWindow(pid, "", 5000);
    if (!w || !x.Focus(w)) return 1;
    usleep(200000);
    return x.Type(std::vector<std::string>(args.begin() + 2, args.end())) ? 0 : 1;
  }
  if (command == "click" && args.size() == 3) {
    return x.Click(std::atoi(args[1].c_str()), std::atoi(args[2].c_str())) ? 0 : 1;
  }
  if (command == "close" && pid > 0) {
    const uint32_t w = x.WaitForWindow(pid, "", 5000);
    return w && x.Close(w) ? 0 : 1;
  }
  return Usage();
}
