// The X client that drives the programs' windows, on a private Xvfb, under a window manager that puts
// a frame around each window (as most desktops' managers do). The test plays that manager itself:
// it makes a program-like window, reparents it into a frame and marks it managed.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/XClient.h"

namespace {

class XClientUnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xclient::VirtualServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_TRUE(server.Start("800x600x24")) << server.Error();
    c = xcb_connect(server.DisplayName().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  void TearDown() override {
    if (c) xcb_disconnect(c);
  }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  xcb_window_t Window(xcb_window_t parent, int x, int y, int w, int h) {
    const xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return id;
  }

  // A program's top-level window, as Qt makes one: its process id, title and close protocol.
  xcb_window_t ProgramWindow(uint32_t pid, const std::string& title) {
    const xcb_window_t w = Window(root, 0, 0, 320, 200);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    return w;
  }

  // What a reparenting manager does with a new window: a frame with a title bar, the window inside
  // it, both mapped, and the window marked managed with WM_STATE.
  xcb_window_t Manage(xcb_window_t w, int x, int y) {
    const xcb_window_t frame = Window(root, x, y, 330, 230);
    xcb_reparent_window(c, w, frame, 5, 25);
    const uint32_t normal[2] = {1, XCB_WINDOW_NONE};
    const xcb_atom_t state = Atom("WM_STATE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, state, 32, 2, normal);
    xcb_map_window(c, w);
    xcb_map_window(c, frame);
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return frame;
  }

  xclient::VirtualServer server;
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
};

TEST_F(XClientUnderAWindowManager, FindsFocusesAndClosesTheWindowInsideItsFrame) {
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  const xcb_window_t program = ProgramWindow(pid, "Medrix Utility");
  const xcb_window_t frame = Manage(program, 100, 50);
  // Another program's window, managed the same way, above it.
  const xcb_window_t other = ProgramWindow(pid + 1, "Tavset Utility");
  const xcb_window_t otherFrame = Manage(other, 200, 80);

  xclient::Connection x(server.DisplayName());
  ASSERT_TRUE(x.Ok());
  const std::vector<xclient::WindowInfo> found = x.TopLevels(static_cast<pid_t>(pid));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, program);
  EXPECT_EQ(found[0].frame, frame);
  EXPECT_EQ(found[0].title, "Medrix Utility");
  EXPECT_TRUE(found[0].viewable);
  EXPECT_TRUE(found[0].takesDelete);
  // Where its client area stands on the screen, inside the frame.
  EXPECT_EQ(found[0].x, 105);
  EXPECT_EQ(found[0].y, 75);
  EXPECT_EQ(found[0].width, 320);
  EXPECT_EQ(x.TopLevels(0).size(), 2u);
  EXPECT_EQ(x.WaitForWindow(static_cast<pid_t>(pid), "Medrix", 5000), program);

  // Focus raises the frame, not the window within it.
  ASSERT_TRUE(x.Focus(program));
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  ASSERT_NE(tree, nullptr);
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  ASSERT_GT(count, 0);
  EXPECT_EQ(children[count - 1], frame) << "the other frame " << otherFrame << " stayed on top";
  std::free(tree);
  auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->focus, program);
  std::free(focus);

  // The close box: WM_DELETE_WINDOW reaches the program's window.
  ASSERT_TRUE(x.Close(program));
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        closed = m->window == program && m->type == Atom("WM_PROTOCOLS") &&
                 m->data.data32[0] == Atom("WM_DELETE_WINDOW");
      }
      std::free(e);
    }
    if (!closed) usleep(20000);
  }
  EXPECT_TRUE(closed);
}

}  // namespace
