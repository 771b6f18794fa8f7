#include "platform/Adapters.h"

#include "platform/RegularFile.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rejects names that would leave /sys/class/net once joined into a path: empty, ".", "..", or
// containing a slash.
bool SafeInterfaceName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string ReadSysfsAddress(const std::string& name)
{
    if (!SafeInterfaceName(name)) return std::string();
    std::string text;
    // Any status other than Ok gives an empty address; only the text before the first newline is
    // parsed.
    if (ReadRegularFile("/sys/class/net/" + name + "/address", 4096, text) != FileReadStatus::Ok) return std::string();
    return HardwareAddressFromSysfs(text.substr(0, text.find('\n')));
}

}  // namespace

std::string FormatHardwareAddress(const unsigned char* bytes, size_t length)
{
    if (!bytes || length != 6) return std::string();
    bool allZero = true;
    for (size_t i = 0; i < length; ++i) allZero = allZero && bytes[i] == 0;
    if (allZero) return std::string();
    // 18 bytes: six pairs of hex digits, five hyphens and the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

std::string HardwareAddressFromSysfs(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    // After trailing CR, LF and blanks are cut, the text must be exactly 17 characters;
    // "00:1a:2b:3c:4d:5e" gives the bytes 0x00, 0x1A, ... and then "00-1A-2B-3C-4D-5E".
    if (t.size() != 17) return std::string();
    unsigned char bytes[6];
    for (size_t i = 0; i < 6; ++i) {
        const size_t at = i * 3;
        const int hi = HexDigit(t[at]), lo = HexDigit(t[at + 1]);
        if (hi < 0 || lo < 0) return std::string();
        // Each pair starts at i*3, and every pair but the last must be followed by a colon.
        if (i < 5 && t[at + 2] != ':') return std::string();
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return FormatHardwareAddress(bytes, 6);
}

std::vector<NetworkAdapter> ListNetworkAdapters()
{
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return adapters;
    // Returns the adapter of that name, appending an empty one when it is new; the reference is
    // used only until the next call, because push_back may move the vector's elements.
    auto find = [&](const std::string& name) -> NetworkAdapter& {
        for (auto& a : adapters) {
            if (a.name == name) return a;
        }
        NetworkAdapter a;
        a.name = name;
        adapters.push_back(a);
        return adapters.back();
    };
    // The list gives every interface's link-layer entry first (in interface index order), then
    // the addresses; an interface keeps the place of its first entry.
    for (ifaddrs* e = list; e; e = e->ifa_next) {
        if (!e->ifa_name || (e->ifa_flags & IFF_LOOPBACK)) continue;
        // The adapter is created before the null-address check, so an interface with no address
        // still appears in the result.
        NetworkAdapter& a = find(e->ifa_name);
        if (!e->ifa_addr) continue;
        // Only the first IPv4 address and the first link-layer address of each interface are kept.
        if (e->ifa_addr->sa_family == AF_INET && a.ipv4.empty()) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(e->ifa_addr);
            char text[INET_ADDRSTRLEN] = {0};
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) a.ipv4 = text;
        } else if (e->ifa_addr->sa_family == AF_PACKET && a.hardwareAddress.empty()) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
            // A length beyond the sll_addr array is treated as 0, which FormatHardwareAddress
            // turns into an empty address; only a six-byte address is formatted.
            const size_t length = ll->sll_halen <= sizeof ll->sll_addr ? ll->sll_halen : 0;
            a.hardwareAddress = FormatHardwareAddress(ll->sll_addr, length);
        }
    }
    ::freeifaddrs(list);
    // Runs after freeifaddrs because it uses only the names copied into the adapters.
    for (auto& a : adapters) {
        if (a.ipv4.empty()) a.ipv4 = "0.0.0.0";
        if (a.hardwareAddress.empty()) a.hardwareAddress = ReadSysfsAddress(a.name);
    }
    return adapters;
}

}  // namespace platform
