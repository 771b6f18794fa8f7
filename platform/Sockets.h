// Small wrappers over BSD sockets for the TCP client and the UDP search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Resolves an IPv4 host name or dotted address to a dotted address; empty when it fails.
std::string ResolveIpv4(const std::string& host);

// Called between the slices of a wait (every few tens of milliseconds); false ends the wait.
using KeepWaiting = std::function<bool()>;

// As ResolveIpv4, waiting at most timeoutMs and calling keepWaiting while the name is looked up
// (the look-up runs on a thread of its own, so a slow name server holds nothing up).
std::string ResolveIpv4Served(const std::string& host, int timeoutMs, const KeepWaiting& keepWaiting);

// Connects a TCP client to a dotted IPv4 address, waiting at most connectTimeoutMs (calling
// keepWaiting, when given, between slices of the wait). The socket is left blocking, with a send
// time-out of sendTimeoutMs. -1 on failure.
int TcpConnect(const std::string& address, uint16_t port, int connectTimeoutMs, int sendTimeoutMs,
               const KeepWaiting& keepWaiting = {});

// How a send ended.
struct TcpSendResult {
    bool taken = false;      // the socket took every byte
    bool delivered = false;  // every byte taken and acknowledged by the peer
    size_t confirmed = 0;    // bytes of this send the peer acknowledged
    size_t handed = 0;       // bytes of this send the socket took
    bool peerGone = false;   // the peer reset (or otherwise ended) the connection
    long unacknowledged = -1;  // what the socket held unacknowledged at the end (-1: unknown)
    bool peerSentData = false;  // data from the peer came while the send waited (left unread)
};

// Sends every byte (MSG_NOSIGNAL, so a reset connection never raises SIGPIPE) and waits until
// the peer has acknowledged all of them (the socket's unacknowledged output queue has drained;
// the peer acknowledges in order, so that includes what earlier sends left unacknowledged).
// A reset, a broken connection or another error other than "try again" ends the send at once:
// as failed while bytes of it are still unacknowledged, as delivered (peerGone set) when the peer
// acknowledged them all before it went; a reset that came after the last acknowledgement and
// before the send looked is left for the next send or read to find. The send also fails once
// neither the peer took more nor acknowledged more for stallTimeoutMs. The wait for
// acknowledgements wakes when the peer sends anything (leaving it to be read) and otherwise looks
// again after pauses paced to the peer: at most a millisecond while little is left or the peer
// acknowledges at once, growing to 20 ms while much is left for a peer that drains slowly or has
// paused, and shortening again as the end nears at the pace it acknowledged so far.
// keepWaiting (when given) is called between the slices of the waits, at least every 25 ms;
// false ends the send as failed. A send never calls the socket again without waiting in between.
TcpSendResult TcpSendConfirmed(int fd, const char* data, size_t size, int stallTimeoutMs,
                               const KeepWaiting& keepWaiting = {});

// As TcpSendConfirmed, but ends once the socket took every byte, without waiting for the peer's
// acknowledgements: for a stream of many pieces, whose delivery TcpAwaitAcknowledged confirms once
// at its end (a wait after each piece would cost a delayed acknowledgement of the peer each). A
// piece the socket took at once asks it nothing more (confirmed 0, unacknowledged -1); what the
// peer acknowledged so far is TcpUnacknowledged's to tell.
TcpSendResult TcpSendTaken(int fd, const char* data, size_t size, int stallTimeoutMs,
                           const KeepWaiting& keepWaiting = {});

// Told what the socket still holds unacknowledged, each time a wait for acknowledgements finds
// that the peer acknowledged more (and at its first look): what the wait reads anyway, so telling
// it costs no call of its own.
using AcknowledgedSeen = std::function<void(long unacknowledged)>;

// Waits until the peer has acknowledged everything sent on the socket, as TcpSendConfirmed waits;
// delivered when nothing is left unacknowledged, also when the peer reset the connection after
// acknowledging the last byte. seen (when given) follows the acknowledgements as they come.
TcpSendResult TcpAwaitAcknowledged(int fd, int stallTimeoutMs, const KeepWaiting& keepWaiting = {},
                                   const AcknowledgedSeen& seen = {});

// Bytes the socket holds that the peer has not acknowledged yet; -1 when that cannot be told. After a
// reset it still tells what was left unacknowledged when the connection went.
long TcpUnacknowledged(int fd);

// Waits up to timeoutMs for data and receives once. Returns the count, 0 when nothing came in
// time or the peer closed the connection, -1 on an error. With dataLikely (data was seen waiting)
// it receives first and waits only when nothing was there.
long TcpReceive(int fd, char* buffer, size_t size, int timeoutMs, bool* peerClosed = nullptr,
                bool dataLikely = false);

// Creates a UDP socket bound to address:port ("" or "0.0.0.0" for any local address), with
// SO_REUSEADDR. -1 on failure.
int UdpBind(const std::string& address, uint16_t port);

// Sends one datagram to address:port, with broadcasting allowed on the socket.
bool UdpSendTo(int fd, const char* data, size_t size, const std::string& address, uint16_t port);

// Waits up to timeoutMs for one datagram; returns its length (-1 on time-out or error) and the
// sender's dotted address and port.
long UdpReceiveFrom(int fd, char* buffer, size_t size, int timeoutMs, std::string* senderAddress,
                    uint16_t* senderPort = nullptr);

// Shuts the sending side down and closes the socket; -1 is ignored.
void CloseSocket(int fd);

// Closes the socket at once, dropping what it still holds to send and resetting the connection
// (a zero linger time-out); -1 is ignored.
void AbortSocket(int fd);

// True when the dotted address lies in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& address);

}  // namespace platform
