// A small X client for driving the programs' windows from outside, as a user and a window manager
// would: it finds a program's top-level window by the process id the window carries (_NET_WM_PID),
// gives it the input focus, types keys through the XTEST extension, and closes it with the
// WM_DELETE_WINDOW message a window manager sends when the close box is clicked.
//
// Also starts a private X server (Xvfb) on a display number the server picks itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xclient {

// A private Xvfb, stopped (and waited for) by the destructor.
class VirtualServer {
 public:
  VirtualServer() = default;
  ~VirtualServer();
  VirtualServer(const VirtualServer&) = delete;
  VirtualServer& operator=(const VirtualServer&) = delete;

  // Path of the Xvfb program found on PATH (or in /usr/bin), "" when there is none.
  static std::string FindXvfb();
  // Starts Xvfb with the given screen ("1280x1024x24") and waits up to timeoutMs for it to take its
  // display number.
  bool Start(const std::string& screen = "1280x1024x24", int timeoutMs = 10000);
  const std::string& DisplayName() const { return display_; }  // ":N" once started
  pid_t Pid() const { return pid_; }  // the server's process while it runs, else -1
  std::string Error() const { return error_; }
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

struct WindowInfo {
  uint32_t id = 0;     // the program's own window
  uint32_t frame = 0;  // the child of the root holding it: the window manager's frame, or id itself
  std::string title;  // _NET_WM_NAME (UTF-8), else WM_NAME
  int x = 0, y = 0, width = 0, height = 0;  // the client area on the root window
  bool viewable = false;
  bool takesDelete = false;  // WM_PROTOCOLS lists WM_DELETE_WINDOW
};

class Connection {
 public:
  explicit Connection(const std::string& display);  // "" uses $DISPLAY
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const;
  bool HasXTest() const { return xtest_; }

  // Every top-level window whose _NET_WM_PID is pid (all of them when pid <= 0): a child of the
  // root window, or the window a reparenting window manager's frame holds.
  std::vector<WindowInfo> TopLevels(pid_t pid);
  // The first viewable top-level window of pid that takes WM_DELETE_WINDOW and whose title contains
  // titlePart; waits up to timeoutMs for one to appear. 0 when none did.
  uint32_t WaitForWindow(pid_t pid, const std::string& titlePart, int timeoutMs);
  // True while the window exists and is viewable.
  bool Viewable(uint32_t window);

  // Gives the window the keyboard focus, as a click-to-focus window manager does.
  bool Focus(uint32_t window);
  // Presses and releases each key in turn (keysym names: "Tab", "BackTab" (Shift+Tab), "space", "Return", "Escape", "Left",
  // "Right", "Up", "Down", "BackSpace", or one printable character), pauseMs between keys.
  bool Type(const std::vector<std::string>& keys, int pauseMs = 60);
  // Moves the pointer to (x, y) on the root window and clicks button 1.
  bool Click(int x, int y);
  // Sends the window the WM_PROTOCOLS / WM_DELETE_WINDOW client message: the close box.
  bool Close(uint32_t window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool xtest_ = false;
};

}  // namespace xclient
