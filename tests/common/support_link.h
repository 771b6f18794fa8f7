// Link settings and connections the tests point at their simulated printers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Bound of a wait for something that must come (bytes at the printer, a connection's end): far
// beyond what the busiest machine needs, reached only when the thing never comes.
constexpr int kEventWaitMs = 30000;

// The wait of one network read in tests whose exchanges take each reply from a single read, as
// the printers' short queries are read: a near printer answers within the program's 10 ms, a
// simulator on a busy machine may not. A read ends as soon as data comes, so this costs time only
// where a printer stays silent.
constexpr int kSingleReadWaitMs = 1000;

// The wait of each receive of the network search in tests where printers answer it. A printer on
// a network answers within the search's own 10 ms; a simulator on a busy machine may take far
// longer, and a search that gave up before it answered would list nothing.
constexpr int kAnswerWaitMs = 1000;

// Milliseconds on the steady clock since start.
long long MsSince(std::chrono::steady_clock::time_point start);

// A clock running this many times as fast as the steady clock, so waits that end by silence stay short.
std::function<int64_t()> FastClock(int factor);

// Serial port COM1 (ttyS0) is this device, a simulator's pseudo-terminal, and the remembered
// connection is COM1 at 9600 baud.
void RememberComPort(const std::string& devicePath);
// A plain file at path standing in for a serial device owned by the group (when the system has
// it) with the mode, remembered as COM1 as RememberComPort does; gives the path.
std::string RememberStandInDevice(const std::string& path, const char* group, unsigned mode);
// The remembered connection is this TCP port on 127.0.0.1.
void RememberNetworkPort(uint16_t port);

// A port on 127.0.0.1 nothing is bound to just now; 0 when none could be found.
uint16_t FreeTcpPort();
uint16_t FreeUdpPort();

// A TCP port on 127.0.0.1 that refuses every connection for as long as this object lives: it is
// bound, so nothing else takes it meanwhile, but never listens. Port() is 0 when none was found.
class RefusingTcpPort {
public:
    RefusingTcpPort();
    ~RefusingTcpPort();
    RefusingTcpPort(const RefusingTcpPort&) = delete;
    RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
