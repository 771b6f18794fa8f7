// The sockets of the printer link: a TCP client for network printers and the UDP socket of the
// network search.
#pragma once

#include <cstddef>
#include <string>

class WgSocket {
public:
    WgSocket();
    ~WgSocket();
    WgSocket(const WgSocket&) = delete;
    WgSocket& operator=(const WgSocket&) = delete;

    int Connect(const std::string& host, int port);
    bool Send(const char* data, long length);
    bool Receive(char* buffer, size_t size, long* count);
    void CloseStream();

    int BindDiscovery(int localPort);
    int Broadcast(const std::string& text, int remotePort);
    long ReceiveFrom(char* buffer, size_t size, std::string* sender);
    void CloseDatagram();

    bool IsConnected() const { return StreamSocket >= 0; }

    int StreamSocket = -1;
    int DatagramSocket = -1;
    std::string LastSender;
};

// The sockets need no start or end on this system; kept so the program's start and end read the
// same on every platform.
int WinsockStartup();
void WinsockCleanup();
