#include "common/support_link.h"

#include "link/LinkState.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The socket is closed before returning, so the port is free only until something else binds it; 0
// when any step fails.
uint16_t FreePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

std::function<int64_t()> FastClock(int factor)
{
    return [factor] {
        using namespace std::chrono;
        // With factor 10, one real second reads as 10000 ms.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * factor;
    };
}

std::string RememberStandInDevice(const std::string& path, const char* group, unsigned mode)
{
    // Made with mode 0600, then set to the requested mode by chmod, which the umask cannot narrow.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) ::close(fd);
    // A null group or one the system lacks leaves ownership unchanged; failures are gtest
    // expectations and do not stop the test.
    if (const ::group* g = group ? ::getgrnam(group) : nullptr) {
        EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), g->gr_gid), 0);
    }
    EXPECT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    RememberComPort(path);
    return path;
}

void RememberComPort(const std::string& devicePath)
{
    // The COM table is turned on and replaced by this single entry; the remembered connection's
    // other fields stay.
    UpdateLinkSettings([&devicePath](LinkSettings& s) {
        s.useComTable = true;
        platform::SerialPortInfo info;
        info.name = "ttyS0";
        info.devicePath = devicePath;
        s.comTable = {info};
    });
    UpdateRememberedConnection([](RememberedConnection& r) {
        r.Kind = 2;
        r.Name = "COM1";
        r.BaudRate = 9600;
    });
}

void RememberNetworkPort(uint16_t port)
{
    UpdateRememberedConnection([port](RememberedConnection& r) {
        r.Kind = 3;
        r.IpAddress = "127.0.0.1";
        r.NetPort = port;
    });
}

uint16_t FreeTcpPort() { return FreePort(SOCK_STREAM); }

uint16_t FreeUdpPort() { return FreePort(SOCK_DGRAM); }

RefusingTcpPort::RefusingTcpPort()
{
    // Kept bound but never listening, so connections to the port are refused until the destructor
    // closes it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

RefusingTcpPort::~RefusingTcpPort()
{
    if (fd_ >= 0) ::close(fd_);
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
