// Link settings and connections the tests point at their simulated printers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
