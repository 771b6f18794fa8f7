#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

bool ParseIpv4(const std::string& address, in_addr* out)
{
    return ::inet_pton(AF_INET, address.c_str(), out) == 1;
}

// A served wait is cut into slices this long.
constexpr int kServeSliceMs = 25;
// The first pause of a wait for acknowledgements, in microseconds; each further one doubles, up to
// the wait's cap: an acknowledgement that comes without data (which wakes nothing) is seen at most
// one pause after it arrived.
constexpr long kFirstAckPauseUs = 50;
// The cap while little is left, or the printer acknowledges as fast as it is looked at.
constexpr long kAckPauseCapUs = 1000;
// The cap while the printer drains slowly: a printer that takes a few KiB a second is looked at
// about fifty times a second, not a thousand.
constexpr long kSlowAckPauseCapUs = 20000;
// Pacing to the printer: a pause lasts at most this part of the time the printer is expected to
// take for what is left (at the rate it acknowledged so far), so the looks come closer near the
// end; and at most this part of the time since it last acknowledged anything, so a printer that
// has paused is looked at less often, yet one that acknowledges late is seen at most a small part
// of its delay late.
constexpr long kExpectedPart = 4;
constexpr long kQuietPart = 32;
// Once the printer's data woke a wait for acknowledgements, its pauses start this long.
constexpr long kAfterInputPauseUs = 200;
// A wait for acknowledgements serves the window this often, in milliseconds.
constexpr int kServeEveryMs = 10;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Polls in slices until an event, the deadline, or keepWaiting says stop. The poll result.
int PollServed(pollfd* p, Clock::time_point deadline, const KeepWaiting& keepWaiting)
{
    for (;;) {
        const int left = MsLeft(deadline);
        const int slice = keepWaiting ? (left < kServeSliceMs ? left : kServeSliceMs) : left;
        const int r = ::poll(p, 1, slice);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return r;
        if (MsLeft(deadline) <= 0) return 0;
        if (keepWaiting && !keepWaiting()) return 0;
    }
}

}  // namespace

std::string ResolveIpv4(const std::string& host)
{
    in_addr a{};
    if (ParseIpv4(host, &a)) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::string();
    char text[INET_ADDRSTRLEN] = {0};
    auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    ::freeaddrinfo(res);
    return text;
}

std::string ResolveIpv4Served(const std::string& host, int timeoutMs, const KeepWaiting& keepWaiting)
{
    in_addr a{};
    if (ParseIpv4(host, &a)) return host;
    if (!keepWaiting) return ResolveIpv4(host);
    // The look-up cannot be interrupted: it finishes on its own thread, which keeps what it
    // shares alive for as long as it runs.
    struct Lookup {
        std::mutex mu;
        bool done = false;
        std::string result;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        std::string r = ResolveIpv4(host);
        std::lock_guard<std::mutex> g(lookup->mu);
        lookup->result = r;
        lookup->done = true;
    }).detach();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lookup->mu);
            if (lookup->done) return lookup->result;
        }
        if (MsLeft(deadline) <= 0 || !keepWaiting()) return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int TcpConnect(const std::string& address, uint16_t port, int connectTimeoutMs, int sendTimeoutMs,
               const KeepWaiting& keepWaiting)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!ParseIpv4(address, &sa.sin_addr)) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (r != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        const int pr = PollServed(&p, Clock::now() + std::chrono::milliseconds(connectTimeoutMs), keepWaiting);
        int err = 0;
        socklen_t len = sizeof err;
        if (pr <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return -1;
        }
    }
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{};
    tv.tv_sec = sendTimeoutMs / 1000;
    tv.tv_usec = (sendTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

long TcpUnacknowledged(int fd)
{
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return -1;
    return queued;
}

namespace {

// How far a send waits for the peer's acknowledgements.
enum class AckWait {
    None,      // not at all: the send ends once the socket took every byte
    ThisSend,  // until the bytes of this send are acknowledged
    All,       // until nothing at all is left unacknowledged
};

long MicrosecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// The longest pause before the next look for acknowledgements: the wait started at `started`, the
// printer last acknowledged something at `lastProgress`, acknowledged `acknowledged` bytes in all
// since the start, and `queued` bytes are left unacknowledged.
long AckPauseCapUs(Clock::time_point started, Clock::time_point lastProgress, size_t acknowledged, long queued)
{
    const auto now = Clock::now();
    long capUs = MicrosecondsBetween(lastProgress, now) / kQuietPart;
    const long elapsedUs = MicrosecondsBetween(started, now);
    if (acknowledged > 0 && queued > 0 && elapsedUs > 0) {
        // The printer's pace so far: what is left takes about queued / (acknowledged / elapsed).
        const double expectedUs = static_cast<double>(queued) * static_cast<double>(elapsedUs) /
                                  static_cast<double>(acknowledged);
        capUs = std::max(capUs, static_cast<long>(std::min(expectedUs / kExpectedPart, 1e9)));
    }
    return std::clamp(capUs, kAckPauseCapUs, kSlowAckPauseCapUs);
}

TcpSendResult SendAndAwait(int fd, const char* data, size_t size, int stallTimeoutMs, const KeepWaiting& keepWaiting,
                           AckWait ackWait, const AcknowledgedSeen& seen = {})
{
    TcpSendResult result;
    if (fd < 0) return result;
    const auto stall = std::chrono::milliseconds(stallTimeoutMs < 0 ? 0 : stallTimeoutMs);
    size_t handed = 0;
    long lastQueued = -1;  // the last unacknowledged count the socket told
    const auto started = Clock::now();
    auto deadline = started + stall;
    auto nextServe = started + std::chrono::milliseconds(kServeEveryMs);
    // Acknowledgements come within a fraction of a millisecond on a near network, most often riding
    // on the printer's reply: the wait wakes when the printer sends anything, and otherwise looks
    // again after short pauses that lengthen up to a cap paced to the printer (AckPauseCapUs).
    long pauseUs = kFirstAckPauseUs;
    bool inputSeen = false;  // the printer's data woke the wait; it stays readable until it is read
    // What the printer acknowledged during this call, and when it last acknowledged anything.
    size_t acknowledgedHere = 0;
    size_t handedAtLastLook = 0;
    auto lastProgress = started;
    // The peer acknowledges in order, so what is still unacknowledged is the newest bytes: of this
    // send, all but the last `queued` bytes it handed over.
    const auto confirmedOf = [&](long queued) {
        if (queued < 0) return result.confirmed;
        return handed - std::min(handed, static_cast<size_t>(queued));
    };
    const auto deliveredWhole = [&] {
        result.taken = true;
        result.delivered = true;
        result.confirmed = size;
        result.handed = handed;
        return result;
    };
    // The connection was reset, ended or refused the send. What the socket tells after that is
    // final: the send still counts as delivered when the peer acknowledged every byte of it (and,
    // before it, everything sent earlier) before it went.
    const auto endedByPeer = [&](bool gone) {
        result.peerGone = gone;
        result.handed = handed;
        long queued = TcpUnacknowledged(fd);
        if (queued < 0) queued = lastQueued;
        result.unacknowledged = queued;
        if (handed == size && queued == 0) return deliveredWhole();
        result.confirmed = confirmedOf(queued);
        return result;
    };
    bool waitSawRoom = false;  // the last wait said the socket had room
    // An error may be pending that no send reported: looked at after a wait said so. (A reset that
    // came before a send fails that send, so a send the socket took reported none.)
    bool mayHaveFailed = false;
    for (;;) {
        // Hand over what the socket takes now.
        bool full = false;
        const size_t handedBefore = handed;
        while (handed < size) {
            const ssize_t n = ::send(fd, data + handed, size - handed, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                handed += static_cast<size_t>(n);
                lastProgress = Clock::now();
                deadline = lastProgress + stall;
                pauseUs = kFirstAckPauseUs;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                full = true;
                break;
            }
            // Refused for good: a reset, a broken or closed connection.
            return endedByPeer(n < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN));
        }
        result.handed = handed;
        if (!full && ackWait == AckWait::None && !mayHaveFailed) {
            // A stream's piece the socket took at once: it asks the socket nothing more (what
            // the printer acknowledged is asked for by whoever shows it, once for many pieces).
            result.taken = true;
            return result;
        }
        {
            const long queued = TcpUnacknowledged(fd);
            result.unacknowledged = queued;
            // Everything handed over and acknowledged: delivered, whatever came after. A pending
            // error is looked at only when something is left, or when the last wait said the
            // connection failed or ended (before the first wait, a send that failed said so itself).
            if (!full && queued == 0) return deliveredWhole();
            if (mayHaveFailed) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
                    if (queued >= 0) lastQueued = queued;
                    return endedByPeer(true);
                }
            }
            if (!full && ackWait == AckWait::None) {
                result.taken = true;
                result.confirmed = queued < 0 ? 0 : confirmedOf(queued);
                return result;
            }
            if (queued < 0) {
                // The queue cannot be read: taken counts as delivered.
                if (!full) return deliveredWhole();
            } else {
                result.confirmed = confirmedOf(queued);
                // What left the queue since the last look, beside what this call added to it.
                const long added = static_cast<long>(handed - handedAtLastLook);
                const bool acknowledgedMore = lastQueued >= 0 && queued < lastQueued + added;
                if (acknowledgedMore) {
                    acknowledgedHere += static_cast<size_t>(lastQueued + added - queued);
                    lastProgress = Clock::now();
                    deadline = lastProgress + stall;
                }
                if (seen && (acknowledgedMore || lastQueued < 0)) seen(queued);
                lastQueued = queued;
                handedAtLastLook = handed;
            }
        }
        const int left = MsLeft(deadline);
        if (left <= 0) return result;
        // Wait: for room while the socket is full, for acknowledgements (or an error) after.
        // A socket that said it had room and still took nothing gets a pause, not a second poll
        // that would answer at once again.
        const bool pollForRoom = full && !(waitSawRoom && handed == handedBefore);
        int r;
        pollfd p{fd, 0, 0};
        if (pollForRoom) {
            p.events = POLLOUT;
            r = ::poll(&p, 1, std::min(left, kServeSliceMs));
        } else {
            // Data from the printer wakes the wait (it is left for the reader); once some came, the
            // socket stays readable, so from then on only the pauses end the wait.
            if (!inputSeen) p.events = POLLIN | POLLPRI;
            const long capUs = AckPauseCapUs(started, lastProgress, acknowledgedHere, lastQueued);
            pauseUs = std::min(pauseUs, capUs);
            const long us = std::min<long>(pauseUs, static_cast<long>(left) * 1000);
            const timespec pause{static_cast<time_t>(us / 1000000), (us % 1000000) * 1000};
            r = ::ppoll(&p, 1, &pause, nullptr);
            pauseUs = std::min(pauseUs * 2, capUs);
        }
        if (r < 0 && errno != EINTR) return result;
        waitSawRoom = r > 0 && (p.revents & POLLOUT) != 0;
        mayHaveFailed = r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (r > 0 && (p.revents & (POLLIN | POLLPRI)) != 0) result.peerSentData = true;
        if (r > 0 && (p.revents & (POLLIN | POLLPRI)) != 0 && !inputSeen) {
            // The acknowledgement most often rides on the reply and is counted by now; when it is
            // not, the next looks come soon.
            inputSeen = true;
            pauseUs = kAfterInputPauseUs;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLERR) == 0) {
            // Both directions are shut and no error is pending: nothing more will be acknowledged.
            return endedByPeer(true);
        }
        if (keepWaiting && Clock::now() >= nextServe) {
            if (!keepWaiting()) return result;
            nextServe = Clock::now() + std::chrono::milliseconds(kServeEveryMs);
        }
    }
}

}  // namespace

TcpSendResult TcpSendConfirmed(int fd, const char* data, size_t size, int stallTimeoutMs,
                               const KeepWaiting& keepWaiting)
{
    return SendAndAwait(fd, data, size, stallTimeoutMs, keepWaiting, AckWait::ThisSend);
}

TcpSendResult TcpSendTaken(int fd, const char* data, size_t size, int stallTimeoutMs, const KeepWaiting& keepWaiting)
{
    return SendAndAwait(fd, data, size, stallTimeoutMs, keepWaiting, AckWait::None);
}

TcpSendResult TcpAwaitAcknowledged(int fd, int stallTimeoutMs, const KeepWaiting& keepWaiting,
                                   const AcknowledgedSeen& seen)
{
    return SendAndAwait(fd, nullptr, 0, stallTimeoutMs, keepWaiting, AckWait::All, seen);
}

long TcpReceive(int fd, char* buffer, size_t size, int timeoutMs, bool* peerClosed, bool dataLikely)
{
    if (peerClosed) *peerClosed = false;
    if (fd < 0 || size == 0) return 0;
    // Data that is likely there is taken without a wait first; the wait comes when it was not.
    bool waited = false;
    if (!dataLikely) {
        if (!WaitReadable(fd, timeoutMs)) return 0;
        waited = true;
    }
    for (;;) {
        ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n > 0) return static_cast<long>(n);
        if (n == 0) {
            if (peerClosed) *peerClosed = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waited || !WaitReadable(fd, timeoutMs)) return 0;
            waited = true;
            continue;
        }
        return -1;
    }
}

int UdpBind(const std::string& address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (address.empty() || address == "0.0.0.0") sa.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (!ParseIpv4(address, &sa.sin_addr)) return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool UdpSendTo(int fd, const char* data, size_t size, const std::string& address, uint16_t port)
{
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!ParseIpv4(address, &sa.sin_addr)) return false;
    ssize_t n = ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return n >= 0;
}

long UdpReceiveFrom(int fd, char* buffer, size_t size, int timeoutMs, std::string* senderAddress,
                    uint16_t* senderPort)
{
    if (fd < 0) return -1;
    if (!WaitReadable(fd, timeoutMs)) return -1;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return -1;
    if (senderAddress) {
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *senderAddress = text;
    }
    if (senderPort) *senderPort = ntohs(from.sin_port);
    return static_cast<long>(n);
}

void CloseSocket(int fd)
{
    if (fd < 0) return;
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

void AbortSocket(int fd)
{
    if (fd < 0) return;
    linger off{};
    off.l_onoff = 1;
    off.l_linger = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(fd);
}

bool IsLoopbackAddress(const std::string& address)
{
    in_addr a{};
    if (!ParseIpv4(address, &a)) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace platform
