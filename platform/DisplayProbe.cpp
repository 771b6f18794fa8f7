/*
 * Tells whether an X or Wayland display server is listening by opening a non-blocking connection
 * to its socket and closing it at once, without sending anything. ProbeXDisplay parses the display
 * name and hands it either to ProbeTcp, which tries each resolved address against one shared
 * deadline, or to ProbeUnixPath, which tries the abstract-namespace name first and then the socket
 * file. ProbeWaylandDisplay only builds a socket path for ProbeUnixPath. Every outcome is a
 * DisplayReach whose error text comes from errno, getaddrinfo or a failed parse.
 */
#include "platform/DisplayProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace platform {

namespace {

// Display N listens on TCP port 6000 + N, so "host:2" is tried at port 6002.
constexpr int kXTcpPortBase = 6000;

// Why a socket call failed, from errno.
std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Connects a stream socket to a Unix socket address of the given length; 0 or the errno. A
// listener whose queue is full still counts as there.
int ConnectUnix(const sockaddr_un& address, socklen_t length)
{
    // Non-blocking so the connect never waits for the server to accept; the descriptor is closed
    // before returning, whatever the outcome.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    int result = 0;
    // EAGAIN from a Unix socket connect means the listener's backlog is full, which still shows a
    // server is there; EINPROGRESS is treated the same way.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EAGAIN &&
        errno != EINPROGRESS)
        result = errno;
    ::close(fd);
    return result;
}

// A socket file: 0 or the errno (ENAMETOOLONG when the path does not fit the address).
int ConnectUnixPath(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path is refused as well, and the size check keeps room for the terminating NUL that
    // the address length below counts.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.data(), path.size());
    return ConnectUnix(address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1));
}

// The same name in the abstract namespace (a NUL, then the name).
int ConnectUnixAbstract(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading NUL takes one byte of sun_path, so the name may use at most sizeof(sun_path) - 1
    // bytes; no NUL follows it, and the length ends right after the name.
    if (name.size() + 1 > sizeof(address.sun_path)) return ENAMETOOLONG;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return ConnectUnix(address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
}

// Only the socket file's errno is reported: a failed abstract attempt is dropped, so the message
// belongs to the path named in where.
DisplayReach ProbeUnixPath(const std::string& path, bool alsoAbstract)
{
    DisplayReach reach;
    reach.where = path;
    if (alsoAbstract) {
        const int abstractError = ConnectUnixAbstract(path);
        if (abstractError == 0) {
            reach.reachable = true;
            return reach;
        }
    }
    const int error = ConnectUnixPath(path);
    reach.reachable = error == 0;
    if (error != 0) reach.error = ErrnoText(error);
    return reach;
}

// A TCP connect to every address of the host in turn until one answers, waiting at most timeoutMs
// in all.
DisplayReach ProbeTcp(const std::string& host, int port, int family, int timeoutMs)
{
    DisplayReach reach;
    reach.where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int looked = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (looked != 0) {
        reach.error = ::gai_strerror(looked);
        return reach;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stays ECONNREFUSED when every address is skipped without an error of its own; otherwise
    // holds only the last address's failure.
    int lastError = ECONNREFUSED;
    // Stops at the first address that connects; each socket is closed before the next one is made.
    for (addrinfo* a = found; a && !reach.reachable; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reach.reachable = true;
        } else if (errno != EINPROGRESS) {
            lastError = errno;
        } else {
            // The time left is measured against the one deadline, so the first address can use up
            // the whole timeout and later ones are then polled with 0 ms, which only catches
            // connects already finished.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            pollfd p{fd, POLLOUT, 0};
            int polled = 0;
            do {
                // A poll interrupted by a signal is retried with the same timeout.
                polled = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            } while (polled < 0 && errno == EINTR);
            if (polled <= 0) {
                lastError = ETIMEDOUT;
            } else {
                // POLLOUT only says the attempt finished; SO_ERROR tells whether it succeeded or
                // was refused.
                int soError = 0;
                socklen_t length = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
                if (soError == 0)
                    reach.reachable = true;
                else
                    lastError = soError;
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (!reach.reachable) reach.error = ErrnoText(lastError);
    return reach;
}

bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

DisplayReach ProbeXDisplay(const std::string& display, const std::string& socketFolder, int timeoutMs)
{
    DisplayReach reach;
    reach.where = display;
    // "[protocol/][host]:display[.screen]"
    const size_t colon = display.rfind(':');
    // The last colon splits the name, so "[::1]:0" keeps its IPv6 address on the left; with no
    // colon the number is empty and the name is rejected.
    std::string number = colon == std::string::npos ? std::string() : display.substr(colon + 1);
    const size_t dot = number.find('.');
    const std::string screen = dot == std::string::npos ? std::string() : number.substr(dot + 1);
    if (dot != std::string::npos) number.erase(dot);
    // At most five digits keeps stoi from overflowing; ":0.1" gives number "0" and screen "1",
    // while ":x" or ":0." is rejected.
    if (!AllDigits(number) || (dot != std::string::npos && !AllDigits(screen)) || number.size() > 5) {
        reach.error = "not an X display name";
        return reach;
    }
    const int displayNumber = std::stoi(number);
    // Everything before the colon: empty for ":0", "tcp/host" for "tcp/host:0".
    const std::string left = display.substr(0, colon);

    // A socket path of its own, as some systems name their X server's socket.
    if (!left.empty() && left[0] == '/') return ProbeUnixPath(left, false);

    std::string protocol;
    std::string host = left;
    // The last slash splits protocol from host: "inet6/[::1]" gives protocol "inet6" and host
    // "[::1]", which the next line unwraps to "::1".
    const size_t slash = left.rfind('/');
    if (slash != std::string::npos) {
        protocol = left.substr(0, slash);
        host = left.substr(slash + 1);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    // As the X client library does: TCP when a host other than "unix" is named and the protocol is
    // not "unix"; the local socket otherwise.
    if (protocol != "unix" && !host.empty() && host != "unix") {
        const int family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
        // Five digits allow up to 99999, so the port is checked against the TCP range; ":59535" is
        // the highest display accepted for TCP.
        if (kXTcpPortBase + displayNumber > 65535) {
            reach.error = "not an X display name";
            return reach;
        }
        return ProbeTcp(host, kXTcpPortBase + displayNumber, family, timeoutMs);
    }
    // Display 0 with the default folder is tried as "/tmp/.X11-unix/X0", first in the abstract
    // namespace and then as a file.
    return ProbeUnixPath(socketFolder + "/X" + std::to_string(displayNumber), true);
}

DisplayReach ProbeWaylandDisplay(const std::string& name, const std::string& runtimeFolder)
{
    // An absolute name bypasses runtimeFolder entirely; only a relative socket name needs it.
    const std::string socket = name.empty() ? std::string("wayland-0") : name;
    if (socket[0] == '/') return ProbeUnixPath(socket, false);
    if (runtimeFolder.empty()) {
        DisplayReach reach;
        reach.where = socket;
        reach.error = "XDG_RUNTIME_DIR is not set";
        return reach;
    }
    return ProbeUnixPath(runtimeFolder + "/" + socket, false);
}

}  // namespace platform
