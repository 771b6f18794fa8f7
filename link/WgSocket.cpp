/*
 * Holds a TCP stream to a network printer and a UDP socket for the network search. Send, SendTaken
 * and AwaitDelivery all run through RunOnStream, which refuses once a send failed or the program
 * is shutting down. Each of them updates the acknowledged count from the socket's report of
 * unacknowledged bytes. CloseStream resets or closes the stream, then clears the failure, peer and
 * data flags and both byte counts.
 */
#include "link/WgSocket.h"

#include "link/LinkState.h"
#include "platform/Sockets.h"

#include <algorithm>
#include <cctype>

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string Lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int WinsockStartup() { return 1; }
void WinsockCleanup() {}

WgSocket::WgSocket() { WinsockStartup(); }

WgSocket::~WgSocket()
{
    CloseStream();
    CloseDatagram();
}

int WgSocket::Connect(const std::string& host, int port)
{
    CloseStream();
    if (!WinsockStartup()) return 0;
    std::string name = host;
    // An empty name, or "localhost" in any letter case such as "LocalHost", is replaced by the
    // loopback address before resolving.
    if (name.empty() || Lower(name) == "localhost" || name == "127.0.0.1") name = "127.0.0.1";
    // Checked here so that the uint16_t cast at the connect call cannot wrap.
    if (port < 0 || port > 65535) return 0;
    if (LinkShuttingDown()) return 0;
    const LinkSettings s = GetLinkSettings();
    // A worker thread asked to stop gives up a connect that hangs, as it gives up a send.
    SendWait wait(s);
    const platform::KeepWaiting serve = [&wait] { return wait.KeepWaiting(); };
    std::string address = platform::ResolveIpv4Served(name, s.connectTimeoutMs, serve);
    if (address.empty()) return 0;
    int fd = platform::TcpConnect(address, static_cast<uint16_t>(port), s.connectTimeoutMs, s.sendTimeoutMs, serve);
    if (fd < 0) return 0;
    StreamSocket = fd;
    // A positive time-out from the settings wins; zero or a negative value falls back to
    // kTcpReceiveTimeoutMs.
    ReceiveTimeoutMs = s.tcpReceiveTimeoutMs > 0 ? s.tcpReceiveTimeoutMs : kTcpReceiveTimeoutMs;
    return 1;
}

bool WgSocket::Send(const char* data, long length) { return SendAwaiting(data, length, true); }

bool WgSocket::SendTaken(const char* data, long length) { return SendAwaiting(data, length, false); }

bool WgSocket::RunOnStream(const StreamStep& step, platform::TcpSendResult* result)
{
    if (StreamSocket < 0) return false;
    // Once a send failed, the printer misses bytes in the middle of the stream: nothing more goes.
    if (SendFailed) return false;
    // Shutting down marks the connection failed, so CloseStream resets it instead of closing it
    // gracefully.
    if (LinkShuttingDown()) {
        SendFailed = true;
        return false;
    }
    const LinkSettings s = GetLinkSettings();
    SendWait wait(s);
    const int timeoutMs = s.sendTimeoutMs < 0 ? 0 : s.sendTimeoutMs;
    *result = step(timeoutMs, [&wait] { return wait.KeepWaiting(); });
    if (result->peerGone) PeerGone = true;
    return true;
}

bool WgSocket::SendAwaiting(const char* data, long length, bool awaitAcknowledgement)
{
    LastSent = 0;
    // A zero or negative length on an open connection succeeds without touching the socket; with
    // no connection it goes on to RunOnStream, which returns false.
    if (StreamSocket >= 0 && length < 1) return true;
    const size_t size = static_cast<size_t>(length);
    platform::TcpSendResult r;
    const bool ran = RunOnStream(
        [&](int timeoutMs, const platform::KeepWaiting& keepWaiting) {
            return awaitAcknowledgement ? platform::TcpSendConfirmed(StreamSocket, data, size, timeoutMs, keepWaiting)
                                        : platform::TcpSendTaken(StreamSocket, data, size, timeoutMs, keepWaiting);
        },
        &r);
    if (!ran) return false;
    LastSent = r.confirmed;
    // Every byte the socket took counts for what the printer acknowledges, of a failed send too.
    SentOnConnection += r.handed;
    NoteAcknowledged(r);
    // Send is judged by the printer's acknowledgement, SendTaken only by the socket taking every
    // byte. Once SendFailed is set, RunOnStream refuses every later send and wait on this
    // connection until CloseStream.
    const bool ok = awaitAcknowledgement ? r.delivered : r.taken;
    if (!ok) SendFailed = true;
    return ok;
}

bool WgSocket::AwaitDelivery(const DeliveryProgress& progress)
{
    platform::AcknowledgedSeen seen;
    if (progress) {
        // Each report first refreshes AcknowledgedOnConnection, which only grows, and then passes
        // it on, so progress never goes backwards.
        seen = [this, &progress](long unacknowledged) {
            NoteUnacknowledged(unacknowledged);
            progress(AcknowledgedOnConnection);
        };
    }
    platform::TcpSendResult r;
    const bool ran = RunOnStream(
        [this, &seen](int timeoutMs, const platform::KeepWaiting& keepWaiting) {
            return platform::TcpAwaitAcknowledged(StreamSocket, timeoutMs, keepWaiting, seen);
        },
        &r);
    if (!ran) return false;
    NoteAcknowledged(r);
    if (!r.delivered) SendFailed = true;
    // The last report is the full SentOnConnection when everything was delivered, otherwise the
    // highest count seen acknowledged.
    if (progress) progress(r.delivered ? SentOnConnection : AcknowledgedOnConnection);
    return r.delivered;
}

size_t WgSocket::Acknowledged() const
{
    // Refreshes the mutable count from the socket before reading it, so a const call still sees
    // current acknowledgements; without a stream the last count stands.
    NoteAcknowledged();
    return AcknowledgedOnConnection;
}

void WgSocket::NoteAcknowledged(const platform::TcpSendResult& r)
{
    if (r.peerSentData) DataWaiting = true;
    NoteUnacknowledged(r.unacknowledged);
}

void WgSocket::NoteAcknowledged() const
{
    if (StreamSocket < 0) return;
    NoteUnacknowledged(platform::TcpUnacknowledged(StreamSocket));
}

void WgSocket::NoteUnacknowledged(long unacknowledged) const
{
    // The socket tells what is unacknowledged also after a reset; when it cannot tell, the count
    // known last stands. Acknowledgements never shrink.
    if (StreamSocket < 0 || unacknowledged < 0) return;
    const size_t pending = static_cast<size_t>(unacknowledged);
    // Example: 1000 bytes sent with 300 pending gives 700 acknowledged; a later report of 1200
    // pending gives 0, and std::max keeps 700.
    const size_t acknowledged = SentOnConnection > pending ? SentOnConnection - pending : 0;
    AcknowledgedOnConnection = std::max(AcknowledgedOnConnection, acknowledged);
}

bool WgSocket::Receive(char* buffer, size_t size, long* count, bool* peerClosed)
{
    *count = 0;
    if (peerClosed) *peerClosed = false;
    if (StreamSocket < 0) return true;
    bool closed = false;
    long n = platform::TcpReceive(StreamSocket, buffer, size, ReceiveTimeoutMs, &closed, DataWaiting);
    // The hint is used only once: it is cleared after every Receive on an open connection.
    DataWaiting = false;
    // A negative count from the socket is reported as the peer closing, and Receive returns false
    // with *count left at 0.
    if (peerClosed) *peerClosed = closed || n < 0;
    if (n < 0) return false;
    *count = n;
    return true;
}

void WgSocket::CloseStream()
{
    if (SendFailed) {
        platform::AbortSocket(StreamSocket);
    } else {
        platform::CloseSocket(StreamSocket);
    }
    StreamSocket = -1;
    SendFailed = false;
    PeerGone = false;
    // The counts start again at 0, so the next connection's acknowledgements are not measured
    // against this one's bytes.
    SentOnConnection = 0;
    AcknowledgedOnConnection = 0;
    DataWaiting = false;
}

int WgSocket::BindDiscovery(int localPort)
{
    CloseDatagram();
    std::string adapter = GetSelectedAdapter();
    // The adapter named "Default Adapter" is passed as an empty local address; any other name is
    // passed as it stands.
    std::string local = adapter == "Default Adapter" ? std::string() : adapter;
    if (localPort < 0 || localPort > 65535) return 0;
    int fd = platform::UdpBind(local, static_cast<uint16_t>(localPort));
    if (fd < 0) return 0;
    DatagramSocket = fd;
    return 1;
}

int WgSocket::Broadcast(const std::string& text, int remotePort)
{
    if (remotePort < 0 || remotePort > 65535) return 0;
    std::string target = GetLinkSettings().searchTarget;
    return platform::UdpSendTo(DatagramSocket, text.data(), text.size(), target, static_cast<uint16_t>(remotePort))
               ? 1
               : 0;
}

long WgSocket::ReceiveFrom(char* buffer, size_t size, std::string* sender)
{
    std::string from;
    long n = platform::UdpReceiveFrom(DatagramSocket, buffer, size, GetLinkSettings().searchReceiveTimeoutMs, &from);
    // LastSender changes only on a successful read; on a failed one, *sender gets the sender of
    // the last read that succeeded.
    if (n >= 0) LastSender = from;
    if (sender) *sender = LastSender;
    return n;
}

void WgSocket::CloseDatagram()
{
    platform::CloseSocket(DatagramSocket);
    DatagramSocket = -1;
}
