// The entry's question before it makes the application object: does a display the windows may go
// to answer? Which displays count follows QT_QPA_PLATFORM; the message names each display tried.
#include "common/support_tempdir.h"
#include "shell/WinMain.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// A listening socket file, closed at the end of the test.
class SocketFile {
public:
    // Makes a Unix stream socket, binds it at the given path and listens on it, so a socket file
    // exists there while the object lives; Ok tells whether both bind and listen succeeded.
    explicit SocketFile(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing the whole address first leaves sun_path terminated after the copied bytes.
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
    }
    // Closing the descriptor leaves the socket file on disk; the temporary folder goes with it.
    ~SocketFile() { ::close(fd_); }
    bool Ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Only two servers answer: display :4 through the socket file X4, and the Wayland display
// wayland-1; any other name, such as :9, wayland-0 or wayland-2, has no socket file, so its
// message reports it as missing.
TEST(DisplayCheck, OnlyADisplayThatAnswersLetsTheProgramStart)
{
    const TempDir folder("ralvo-display");
    const std::string sockets = folder.path() + "/x11";
    const std::string runtime = folder.path() + "/run";
    // The folders must exist before the sockets can be bound inside them.
    MakeDirs(sockets);
    MakeDirs(runtime);
    SocketFile x(sockets + "/X4");
    SocketFile wayland(runtime + "/wayland-1");
    // Without both listening sockets the starting cases would fail for a reason that has nothing
    // to do with the check.
    ASSERT_TRUE(x.Ok() && wayland.Ok());

    struct Case {
        const char* what;
        std::string platform, display, waylandDisplay, waylandSocket;
        // Expected text of the check's message; it names every display tried, in order.
        std::string message;  // empty: the program starts
    };
    // Appended to every failure message, whichever display failed.
    const std::string advice = ". Start it from a desktop session, or with DISPLAY naming a running X server.";
    const Case cases[] = {
        {"a running X server", "", ":4", "", "", ""},
        {"a running X server chosen by name", "xcb", ":4.0", "", "", ""},
        {"no X server", "", ":9", "", "",
         "Medrix cannot connect to the display :9 (" + sockets + "/X9: No such file or directory)" + advice},
        {"no X server, the platform named", "xcb", ":9", "", "",
         "Medrix cannot connect to the display :9 (" + sockets + "/X9: No such file or directory)" + advice},
        {"no display name", "", "nonsense", "", "",
         "Medrix cannot connect to the display nonsense (not an X display name)" + advice},
        {"X chosen, DISPLAY not set", "xcb", "", "wayland-1", "",
         "Medrix cannot connect to an X display (DISPLAY is not set)" + advice},
        // Either display answering will do while the platform is not chosen.
        {"a Wayland session with a dead X server", "", ":9", "wayland-1", "", ""},
        {"a Wayland session without a Wayland server", "", ":4", "wayland-2", "", ""},
        {"Wayland chosen, running", "wayland", ":9", "wayland-1", "", ""},
        {"Wayland chosen with options", "wayland-egl:nodecorations", "", "wayland-1", "", ""},
        {"Wayland chosen, not running", "wayland", ":4", "wayland-2", "",
         "Medrix cannot connect to the Wayland display wayland-2 (" + runtime +
             "/wayland-2: No such file or directory)" + advice},
        {"Wayland chosen, the standard name", "wayland", "", "", "",
         "Medrix cannot connect to the Wayland display wayland-0 (" + runtime +
             "/wayland-0: No such file or directory)" + advice},
        {"Wayland handed over", "wayland", "", "", "7", ""},
        {"neither answers", "", ":9", "wayland-2", "",
         "Medrix cannot connect to the display :9 (" + sockets + "/X9: No such file or directory) nor to the "
         "Wayland display wayland-2 (" + runtime + "/wayland-2: No such file or directory)" + advice},
        {"Wayland, then X as the fallback", "wayland;xcb", ":4", "wayland-2", "", ""},
        // Platforms that need no display server are not asked about.
        {"offscreen", "offscreen", ":9", "", "", ""},
        {"minimal", "minimal", "", "", "", ""},
        {"X, then offscreen as the fallback", "xcb;offscreen", ":9", "", "", ""},
    };
    // Each case starts from a fresh environment whose runtime and X socket folders point at the
    // temporary folder, so a display name resolves to a socket path there; for example ":9" is
    // looked up as sockets + "/X9", and "wayland-2" as runtime + "/wayland-2".
    for (const Case& c : cases) {
        DisplayEnvironment e;
        e.qpaPlatform = c.platform;
        e.display = c.display;
        e.waylandDisplay = c.waylandDisplay;
        e.waylandSocket = c.waylandSocket;
        e.runtimeFolder = runtime;
        e.xSocketFolder = sockets;
        EXPECT_EQ(UnreachableDisplayMessage("Medrix", e), c.message) << c.what;
    }
}

}  // namespace
