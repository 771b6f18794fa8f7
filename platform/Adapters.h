// The PC's own network adapters: their first IPv4 address and their hardware address.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string name;              // interface name (eth0, wlan0, ...)
    std::string ipv4;              // first IPv4 address, dotted; "0.0.0.0" when it has none
    std::string hardwareAddress;   // "00-1A-2B-3C-4D-5E"; empty when it has none or it is all zero
};

// Every interface but the loopback ones, in the system's order (interface index order).
std::vector<NetworkAdapter> ListNetworkAdapters();

// Six bytes as "%02X-%02X-%02X-%02X-%02X-%02X"; empty for another length or all zero bytes.
std::string FormatHardwareAddress(const unsigned char* bytes, size_t length);

// Reads the "aa:bb:cc:dd:ee:ff" form of /sys/class/net/<name>/address; empty when the text is
// not six hexadecimal bytes or they are all zero.
std::string HardwareAddressFromSysfs(const std::string& text);

}  // namespace platform
