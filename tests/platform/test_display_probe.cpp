// Whether an X or Wayland display answers: display names read as the X client library reads them,
// local sockets (file and abstract), TCP on loopback, and the reasons given when nothing answers.
#include "common/support_tempdir.h"
#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// A listening stream socket, closed at the end of the test.
class Listener {
public:
    // On a socket file, or (abstract) on the name in the abstract namespace.
    Listener(const std::string& path, bool abstract)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0 && ::listen(fd_, 4) == 0;
    }
    // On 127.0.0.1, a free port.
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
              ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0;
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { Close(); }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Ok() const { return ok_; }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    int port_ = 0;
};

TEST(DisplayProbe, XDisplayNamesReachTheirServersSocket)
{
    const TempDir folder("ralvo-x11");
    const std::string& sockets = folder.path();
    Listener file(sockets + "/X5", false);
    Listener abstract(sockets + "/X7", true);  // only in the abstract namespace, no file
    Listener tcp;
    ASSERT_TRUE(file.Ok() && abstract.Ok() && tcp.Ok());
    ASSERT_GT(tcp.Port(), 6000);
    const std::string tcpNumber = std::to_string(tcp.Port() - 6000);

    struct Case {
        std::string display;
        bool reachable;
        std::string where;  // what a display that does not answer names
    };
    const Case cases[] = {
        {":5", true, ""},
        {":5.0", true, ""},
        {"unix:5", true, ""},
        {"unix/unix:5.1", true, ""},
        {":7", true, ""},
        {":6", false, sockets + "/X6"},
        {"unix:6.0", false, sockets + "/X6"},
        {"127.0.0.1:" + tcpNumber, true, ""},
        {"tcp/127.0.0.1:" + tcpNumber + ".0", true, ""},
        {"inet/[127.0.0.1]:" + tcpNumber, true, ""},
        {"localhost:" + tcpNumber, true, ""},
        // A host named with the unix protocol is the local socket.
        {"unix/127.0.0.1:5", true, ""},
        {sockets + "/X5:0", true, ""},
        {sockets + "/X9:0", false, sockets + "/X9"},
    };
    for (const Case& c : cases) {
        const platform::DisplayReach reach = platform::ProbeXDisplay(c.display, sockets, 2000);
        EXPECT_EQ(reach.reachable, c.reachable) << c.display << ": " << reach.where << ": " << reach.error;
        if (!c.reachable) {
            EXPECT_EQ(reach.where, c.where) << c.display;
            EXPECT_EQ(reach.error, "No such file or directory") << c.display;
        } else {
            EXPECT_EQ(reach.error, "") << c.display;
        }
    }

    // A server that has gone: its socket file left behind refuses, and so does its TCP port.
    file.Close();
    tcp.Close();
    platform::DisplayReach gone = platform::ProbeXDisplay(":5", sockets, 2000);
    EXPECT_FALSE(gone.reachable);
    EXPECT_EQ(gone.error, "Connection refused");
    gone = platform::ProbeXDisplay("127.0.0.1:" + tcpNumber, sockets, 2000);
    EXPECT_FALSE(gone.reachable);
    EXPECT_EQ(gone.where, "127.0.0.1:" + std::to_string(tcp.Port()));
    EXPECT_EQ(gone.error, "Connection refused");
}

TEST(DisplayProbe, WhatIsNoXDisplayNameSaysSo)
{
    for (const std::string display : {"", "5", ":", ":x", ":1.", ":1.y", ":123456", "host:99999", "localhost"}) {
        const platform::DisplayReach reach = platform::ProbeXDisplay(display, "/nonexistent-ralvo-x11", 2000);
        EXPECT_FALSE(reach.reachable) << display;
        EXPECT_EQ(reach.error, "not an X display name") << display;
        EXPECT_EQ(reach.where, display);
    }
}

TEST(DisplayProbe, WaylandDisplaysAreSocketsInTheRuntimeFolder)
{
    const TempDir folder("ralvo-wayland");
    const std::string& runtime = folder.path();
    Listener named(runtime + "/wayland-3", false);
    Listener standard(runtime + "/wayland-0", false);
    ASSERT_TRUE(named.Ok() && standard.Ok());

    EXPECT_TRUE(platform::ProbeWaylandDisplay("wayland-3", runtime).reachable);
    EXPECT_TRUE(platform::ProbeWaylandDisplay("", runtime).reachable);
    EXPECT_TRUE(platform::ProbeWaylandDisplay(runtime + "/wayland-3", "").reachable);

    platform::DisplayReach missing = platform::ProbeWaylandDisplay("wayland-4", runtime);
    EXPECT_FALSE(missing.reachable);
    EXPECT_EQ(missing.where, runtime + "/wayland-4");
    EXPECT_EQ(missing.error, "No such file or directory");

    missing = platform::ProbeWaylandDisplay("wayland-3", "");
    EXPECT_FALSE(missing.reachable);
    EXPECT_EQ(missing.where, "wayland-3");
    EXPECT_EQ(missing.error, "XDG_RUNTIME_DIR is not set");
}

}  // namespace
