// The sockets of the printer link: a TCP client for network printers and the UDP socket of the
// network search.
#pragma once

#include "link/LinkState.h"
#include "platform/Sockets.h"

#include <cstddef>
#include <functional>
#include <string>

// Told, while the end of a stream is awaited, how many of the bytes sent on the connection have
// reached the printer so far (TCP: that it acknowledged); on the thread that waits.
using DeliveryProgress = std::function<void(size_t delivered)>;

class WgSocket {
public:
    WgSocket();
    ~WgSocket();
    WgSocket(const WgSocket&) = delete;
    WgSocket& operator=(const WgSocket&) = delete;

    // Connecting, resolving a host name and sending serve the user interface while they wait
    // (through the link settings' pump) and end at once when the program shuts down, and soon
    // after the calling thread is asked to stop.
    int Connect(const std::string& host, int port);
    // True once the printer has acknowledged every byte. False on a reset or another error, when
    // the printer neither took nor acknowledged more for the send time-out, when the program
    // closes or the calling thread is asked to stop meanwhile, and for every send after one that
    // failed on the same connection. LastSent gives the bytes of this send the printer
    // acknowledged.
    bool Send(const char* data, long length);
    // As Send, but true once the socket took every byte, without waiting for the printer's
    // acknowledgements: for the pieces of a long stream, whose delivery AwaitDelivery confirms
    // once at its end.
    bool SendTaken(const char* data, long length);
    // True once the printer has acknowledged everything sent on the connection; false (and the
    // connection marked failed) on a reset, when the printer acknowledged nothing more for the
    // send time-out, or when the program closes or the calling thread is asked to stop meanwhile.
    // progress (when given) is told the bytes acknowledged as acknowledgements come, from what
    // the wait reads anyway, and once more at its end.
    bool AwaitDelivery(const DeliveryProgress& progress = {});
    // The bytes sent on the open connection that the printer has acknowledged, also after it
    // reset the connection.
    size_t Acknowledged() const;
    // peerClosed (when given) is set when the printer has closed the connection or it failed.
    bool Receive(char* buffer, size_t size, long* count, bool* peerClosed = nullptr);
    // After a failed or given-up send the connection is reset, so that what the system still
    // held to send never reaches the printer later; otherwise the close is graceful.
    void CloseStream();

    int BindDiscovery(int localPort);
    int Broadcast(const std::string& text, int remotePort);
    long ReceiveFrom(char* buffer, size_t size, std::string* sender);
    void CloseDatagram();

    bool IsConnected() const { return StreamSocket >= 0; }

    int StreamSocket = -1;
    int DatagramSocket = -1;
    std::string LastSender;
    size_t LastSent = 0;
    // A send on the open connection failed or was given up (cleared by Connect and CloseStream).
    bool SendFailed = false;
    // A send found the connection reset or ended by the printer (cleared by CloseStream).
    bool PeerGone = false;
    // How long one Receive waits for data, set by Connect from the link settings.
    int ReceiveTimeoutMs = kTcpReceiveTimeoutMs;
    // The bytes the socket took on the open connection.
    size_t SentOnConnection = 0;
    // The most the printer was seen to have acknowledged of them.
    mutable size_t AcknowledgedOnConnection = 0;

private:
    using StreamStep = std::function<platform::TcpSendResult(int timeoutMs, const platform::KeepWaiting& keepWaiting)>;
    // Runs one send or acknowledgement wait on the open connection with the send time-out,
    // serving the window; false, without running it, when nothing may go on the connection.
    bool RunOnStream(const StreamStep& step, platform::TcpSendResult* result);
    bool SendAwaiting(const char* data, long length, bool awaitAcknowledgement);
    // Takes what the socket now tells (or what a send found) into AcknowledgedOnConnection.
    void NoteAcknowledged() const;
    void NoteAcknowledged(const platform::TcpSendResult& r);
    void NoteUnacknowledged(long unacknowledged) const;
    // A send's wait saw the printer's data arrive: the next read takes it without waiting first.
    bool DataWaiting = false;
};

// The sockets need no start or end on this system; kept so the program's start and end read the
// same on every platform.
int WinsockStartup();
void WinsockCleanup();
