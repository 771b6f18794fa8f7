// What a simulated printer answers to the configuration program's queries: the configuration
// listing, the NETCONFIG items, offsets, LCD language and keyboard, and the serial, Ethernet and
// Wi-Fi queries. Writes (settings, clock, emulation switch, interface settings) are not answered;
// the printer records them.
#pragma once

#include "tools/Simulator.h"

#include <string>

namespace sim {

// The default configuration listing: firmware "RL4 G1.001", serial line 9600,N,8,1, every port
// but Bluetooth active, darkness 10, speed 4, no stripper, no cutting, direct thermal, stop
// position 12, the media line "^Q50.0,3.0" with its sensor text, "Code Page:" in its last line.
// Sent in one piece.
std::string DefaultConfigListing();

void AddConfigReplies(Printer& printer);

}  // namespace sim
