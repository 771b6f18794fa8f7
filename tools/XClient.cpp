/*
 * Starts a headless X server for tests and drives program windows on a display through XCB and its
 * XTEST extension. VirtualServer::Start finds Xvfb on PATH, spawns it with -displayfd pointing at
 * a pipe and reads the display number it writes there; Stop ends it with SIGTERM, then SIGKILL if
 * needed. A Connection opens a display and keeps, in its Impl, the XCB connection, the root window
 * of the chosen screen and a cache of interned atoms. TopLevels finds client windows directly
 * under the root or inside window manager frames; WaitForWindow, Focus, Type, Click and Close act
 * on the ids it reports, and the input methods need XTEST, detected when the Connection is built.
 */
#include "tools/XClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

// Passed to posix_spawn so that Xvfb gets this process's environment.
extern char** environ;

namespace xclient {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 once the deadline has passed, so poll is never given a negative timeout, which
// would make it wait without limit.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// ---- Xvfb ----------------------------------------------------------------------------------

VirtualServer::~VirtualServer() { Stop(); }

// Looks in each directory of PATH, then in /usr/bin and /bin appended as a fallback, for an
// executable Xvfb; empty components such as the one in "a::b" are skipped. Returns an empty string
// when none is found.
std::string VirtualServer::FindXvfb() {
  std::string path = "/usr/bin:/bin";
  if (const char* p = std::getenv("PATH")) path = std::string(p) + ":" + path;
  size_t from = 0;
  // The <= lets the last component, which has no ':' after it, be read; after it, from becomes
  // size()+1 and the loop ends.
  while (from <= path.size()) {
    size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = path.substr(from, to - from);
    if (!dir.empty()) {
      const std::string candidate = dir + "/Xvfb";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    from = to + 1;
  }
  return std::string();
}

bool VirtualServer::Start(const std::string& screen, int timeoutMs) {
  // A server started earlier is stopped first, so at most one runs per VirtualServer.
  Stop();
  error_.clear();
  const std::string exe = FindXvfb();
  if (exe.empty()) {
    error_ = "Xvfb is not installed";
    return false;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "pipe failed";
    return false;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the write end stays open in the server
  // The write end has no close-on-exec flag, so the spawned server inherits it under this same
  // number and writes its display there.
  const std::string fdText = std::to_string(fds[1]);
  std::vector<std::string> args = {exe, "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's standard input, output and error go to /dev/null so that its messages stay out of
  // the test output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    error_ = "Xvfb could not be started";
    return false;
  }
  pid_ = pid;

  // The server writes its display number and a line end once it accepts connections.
  std::string number;
  // Digits are collected until the first line end and anything else is ignored: "99\n", even when
  // it arrives in pieces, gives display ":99".
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool complete = false;
  while (!complete) {
    const int left = MsLeft(deadline);
    if (left == 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) break;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;  // the server ended before it took a display
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') complete = true;
      else if (buf[i] >= '0' && buf[i] <= '9') number.push_back(buf[i]);
    }
  }
  ::close(fds[0]);
  // On a timeout or a line without digits the spawned server is ended and reaped by Stop.
  if (!complete || number.empty()) {
    error_ = "Xvfb did not take a display within " + std::to_string(timeoutMs) + " ms";
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

// SIGTERM, then up to 100 checks 20 ms apart (about 2 s) for the exit; if it has not exited,
// SIGKILL and a blocking wait, so the child is reaped in both cases.
void VirtualServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    Pause(20);
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  display_.clear();
}

// ---- X client ------------------------------------------------------------------------------

struct Connection::Impl {
  // Stays non-null after a failed xcb_connect, which returns a connection in an error state; Ok
  // checks for that.
  xcb_connection_t* c = nullptr;
  // Root window of the screen named by the display string; 0 makes Ok false.
  xcb_window_t root = 0;
  // Failed lookups are cached too, as XCB_ATOM_NONE, so a name is only asked of the server once
  // per connection.
  std::map<std::string, xcb_atom_t> atoms;

  xcb_atom_t Atom(const std::string& name) {
    auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    xcb_atom_t atom = XCB_ATOM_NONE;
    // only_if_exists is 0, so the server creates the atom when it does not exist yet.
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    if (auto* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
      atom = reply->atom;
      std::free(reply);
    }
    atoms[name] = atom;
    return atom;
  }

  // The property's bytes (format 8) or 32-bit items (format 32); empty when absent.
  std::string PropertyBytes(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    std::string out;
    // Reads at most 4096 four-byte units, so longer values come back cut. When the stored type
    // differs from the one asked for, the server returns no value and the result is empty.
    auto cookie = xcb_get_property(c, 0, w, property, type, 0, 4096);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
      const int len = xcb_get_property_value_length(reply);
      if (reply->type != XCB_ATOM_NONE && len > 0)
        out.assign(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<size_t>(len));
      std::free(reply);
    }
    return out;
  }

  std::vector<uint32_t> Property32(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    const std::string bytes = PropertyBytes(w, property, type);
    // Trailing bytes that do not fill a 32-bit item are dropped.
    std::vector<uint32_t> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }

  std::vector<xcb_window_t> Children(xcb_window_t w) {
    std::vector<xcb_window_t> out;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      out.assign(children, children + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return out;
  }

  bool HasProperty(xcb_window_t w, xcb_atom_t property) {
    bool found = false;
    // A length of 0 asks only for the type, without transferring the value.
    auto cookie = xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
      found = reply->type != XCB_ATOM_NONE;
      std::free(reply);
    }
    return found;
  }

  // The client windows on the screen, each with the child of the root that holds it (itself
  // without a window manager, else the manager's frame). Frames are searched a few levels deep.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> ClientWindows(xcb_atom_t pidAtom, xcb_atom_t stateAtom) {
    // For each child of the root, searches breadth first up to 4 levels; windows carrying either
    // property are returned and not descended, and the search under that child stops at the first
    // level where any matched.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> out;
    for (xcb_window_t top : Children(root)) {
      std::vector<xcb_window_t> level = {top};
      for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        bool found = false;
        for (xcb_window_t w : level) {
          if (HasProperty(w, stateAtom) || HasProperty(w, pidAtom)) {
            out.emplace_back(top, w);
            found = true;
          } else {
            const std::vector<xcb_window_t> children = Children(w);
            next.insert(next.end(), children.begin(), children.end());
          }
        }
        if (found) break;
        level.swap(next);
      }
    }
    return out;
  }

  // A round trip: since the server answers requests in order, once this reply arrives every
  // request sent before it, fake input included, has been processed.
  void Sync() {
    if (auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) std::free(reply);
  }

  // Keycode and whether Shift is needed for a keysym; 0 when the keyboard map has none.
  std::pair<xcb_keycode_t, bool> KeyFor(uint32_t keysym) {
    // Fetches the whole keyboard map on each call. Column 0 (unshifted) is searched before column
    // 1 (shifted), so a keysym reachable both ways is typed without Shift.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count));
    std::pair<xcb_keycode_t, bool> found{0, false};
    if (auto* reply = xcb_get_keyboard_mapping_reply(c, cookie, nullptr)) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
      const int per = reply->keysyms_per_keycode;
      for (int column = 0; column < 2 && column < per && found.first == 0; ++column) {
        for (int k = 0; k < count; ++k) {
          if (syms[k * per + column] == keysym) {
            found = {static_cast<xcb_keycode_t>(first + k), column == 1};
            break;
          }
        }
      }
      std::free(reply);
    }
    return found;
  }

  void FakeKey(xcb_keycode_t code, bool press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
  }
};

Connection::Connection(const std::string& display) : impl_(new Impl) {
  int screenNumber = 0;
  // An empty display name leaves the choice to the DISPLAY environment variable; screenNumber
  // receives the screen named in the display string.
  impl_->c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  if (xcb_connection_has_error(impl_->c)) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl_->c));
  // Steps the screen iterator to that screen; if the server has fewer screens, root stays 0.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem) impl_->root = it.data->root;
  // xtest_ is set only when the XTEST version query gets a reply; Type and Click refuse to run
  // without it.
  auto cookie = xcb_test_get_version(impl_->c, 2, 2);
  if (auto* reply = xcb_test_get_version_reply(impl_->c, cookie, nullptr)) {
    xtest_ = true;
    std::free(reply);
  }
}

Connection::~Connection() {
  if (impl_->c) xcb_disconnect(impl_->c);
}

bool Connection::Ok() const { return impl_->c && !xcb_connection_has_error(impl_->c) && impl_->root != 0; }

std::vector<WindowInfo> Connection::TopLevels(pid_t pid) {
  std::vector<WindowInfo> out;
  if (!Ok()) return out;
  xcb_connection_t* c = impl_->c;
  const xcb_atom_t pidAtom = impl_->Atom("_NET_WM_PID");
  const xcb_atom_t stateAtom = impl_->Atom("WM_STATE");
  const xcb_atom_t protocols = impl_->Atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = impl_->Atom("WM_DELETE_WINDOW");
  const xcb_atom_t netName = impl_->Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = impl_->Atom("UTF8_STRING");
  // A program's top-level window: a child of the root without a window manager, or inside the
  // frame a reparenting window manager puts around it (found by the WM_STATE the manager sets on
  // it, or by the process id the program sets).
  for (const auto& [frame, w] : impl_->ClientWindows(pidAtom, stateAtom)) {
    const std::vector<uint32_t> owner = impl_->Property32(w, pidAtom, XCB_ATOM_CARDINAL);
    // With pid > 0 only windows whose first _NET_WM_PID item equals pid are kept, so windows
    // without that property are skipped; pid <= 0 keeps every window found.
    if (pid > 0 && (owner.empty() || owner[0] != static_cast<uint32_t>(pid))) continue;
    WindowInfo info;
    info.id = w;
    info.frame = frame;
    // _NET_WM_NAME in UTF-8 first, the older WM_NAME as a Latin string when that is empty.
    info.title = impl_->PropertyBytes(w, netName, utf8);
    if (info.title.empty()) info.title = impl_->PropertyBytes(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    // takesDelete tells whether the window accepts the WM_DELETE_WINDOW message that Close sends.
    for (uint32_t p : impl_->Property32(w, protocols, XCB_ATOM_ATOM)) {
      if (p == deleteWindow) info.takesDelete = true;
    }
    if (auto* attr = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)) {
      info.viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attr);
    }
    if (auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
      info.width = geo->width;
      info.height = geo->height;
      std::free(geo);
    }
    // Where the window's client area stands on the screen, whatever frame holds it.
    if (auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, impl_->root, 0, 0), nullptr)) {
      info.x = at->dst_x;
      info.y = at->dst_y;
      std::free(at);
    }
    out.push_back(info);
  }
  return out;
}

uint32_t Connection::WaitForWindow(pid_t pid, const std::string& titlePart, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // do/while: the windows are scanned at least once even with a timeout of 0. An empty titlePart
  // matches any title.
  do {
    for (const WindowInfo& w : TopLevels(pid)) {
      if (w.viewable && w.takesDelete && w.title.find(titlePart) != std::string::npos) return w.id;
    }
    Pause(50);
  } while (MsLeft(deadline) > 0 && Ok());
  return 0;
}

bool Connection::Viewable(uint32_t window) {
  if (!Ok()) return false;
  auto* attr = xcb_get_window_attributes_reply(impl_->c, xcb_get_window_attributes(impl_->c, window), nullptr);
  if (!attr) return false;
  const bool viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attr);
  return viewable;
}

bool Connection::Focus(uint32_t window) {
  if (!Ok()) return false;
  // Raised is the window's frame under a reparenting window manager, the window itself without one.
  xcb_window_t top = window;
  // Climbs at most 8 parents, stopping at the child of the root.
  for (int depth = 0; depth < 8; ++depth) {
    auto* tree = xcb_query_tree_reply(impl_->c, xcb_query_tree(impl_->c, top), nullptr);
    if (!tree) break;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == impl_->root || parent == XCB_WINDOW_NONE) break;
    top = parent;
  }
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(impl_->c, top, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // A checked request so that a refusal by the server, for example for a window that is not
  // viewable, comes back here as an error.
  auto cookie = xcb_set_input_focus_checked(impl_->c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_generic_error_t* error = xcb_request_check(impl_->c, cookie);
  std::free(error);
  impl_->Sync();
  return error == nullptr;
}

namespace {

// Named keys come from the table; a single printable ASCII character maps to the keysym of the
// same value. Anything else gives 0, which Type treats as untypable.
uint32_t KeysymOf(const std::string& name) {
  static const std::map<std::string, uint32_t> named = {
      {"Tab", 0xff09},  {"BackTab", 0xfe20}, {"space", 0x20},   {"Return", 0xff0d}, {"Escape", 0xff1b},   {"Left", 0xff51},
      {"Up", 0xff52},   {"Right", 0xff53}, {"Down", 0xff54},   {"BackSpace", 0xff08}, {"Alt", 0xffe9}};
  auto it = named.find(name);
  if (it != named.end()) return it->second;
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7f)
    return static_cast<unsigned char>(name[0]);
  return 0;
}

}  // namespace

bool Connection::Type(const std::vector<std::string>& keys, int pauseMs) {
  if (!Ok() || !xtest_) return false;
  // 0 when the keyboard map has no Shift_L; only keys that need Shift fail then.
  const xcb_keycode_t shift = impl_->KeyFor(0xffe1).first;  // Shift_L
  for (const std::string& key : keys) {
    const uint32_t sym = KeysymOf(key);
    const auto code = sym ? impl_->KeyFor(sym) : std::pair<xcb_keycode_t, bool>{0, false};
    // Stops at the first key that cannot be typed; the keys before it have already been sent.
    if (code.first == 0 || (code.second && shift == 0)) return false;
    if (code.second) impl_->FakeKey(shift, true);
    impl_->FakeKey(code.first, true);
    impl_->FakeKey(code.first, false);
    if (code.second) impl_->FakeKey(shift, false);
    impl_->Sync();
    Pause(pauseMs);
  }
  return true;
}

bool Connection::Click(int x, int y) {
  if (!Ok() || !xtest_) return false;
  // Moves the pointer in root coordinates, i.e. absolute screen position, then waits 30 ms before
  // pressing and releasing button 1 where it stands.
  xcb_test_fake_input(impl_->c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, impl_->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  impl_->Sync();
  Pause(30);
  xcb_test_fake_input(impl_->c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, impl_->root, 0, 0, 0);
  xcb_test_fake_input(impl_->c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, impl_->root, 0, 0, 0);
  impl_->Sync();
  return true;
}

bool Connection::Close(uint32_t window) {
  if (!Ok()) return false;
  // Sends the WM_DELETE_WINDOW message a window manager sends when a window is closed by the user.
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = impl_->Atom("WM_PROTOCOLS");
  event.data.data32[0] = impl_->Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // An empty event mask sends the event to the client that created the window. Success means the
  // server took the request, not that the window closed.
  auto cookie = xcb_send_event_checked(impl_->c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_generic_error_t* error = xcb_request_check(impl_->c, cookie);
  std::free(error);
  return error == nullptr;
}

}  // namespace xclient
