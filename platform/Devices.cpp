/*
 * Finds the PC's USB printing devices and serial ports by walking sysfs class directories under
 * roots.sysRoot, and builds their device paths under roots.devRoot. ListUsbPrinters keeps usbmisc
 * entries named lp plus digits whose interface is bound to usblp. It describes each from the IEEE
 * 1284 ID's model field, falling back to the USB product string. ListSerialPorts keeps tty entries
 * that have a driver, drops ttyS entries whose type reads 0, and flags ftdi_sio ones as USB
 * serial. Printers are sorted by number and ports by TtyOrder.
 */
#include "platform/Devices.h"

#include "platform/AnsiText.h"
#include "platform/RegularFile.h"

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <iterator>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // readdir gives no defined order, which is why both listings sort afterwards.
        if (n == "." || n == "..") continue;
        names.push_back(n);
    }
    ::closedir(d);
    return names;
}

// Reads a small sysfs attribute; at most 4 KiB, without the trailing newline.
bool ReadAttribute(const std::string& path, std::string& out)
{
    // Only a regular file is opened: a named pipe in a (fake or damaged) tree is never waited on.
    FileReadStatus status;
    const int fd = OpenRegularFile(path, &status);
    if (fd < 0) return false;
    // Anything past the first 4096 bytes is ignored; the read stops at end of file or at an error
    // and keeps what came so far.
    std::string s(4096, '\0');
    size_t got = 0;
    while (got < s.size()) {
        const ssize_t n = ::read(fd, &s[got], s.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    s.resize(got);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '\0')) s.pop_back();
    out = s;
    return true;
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // Resolves every link, so the sysfs device and driver links become their target paths; a
    // missing target gives an empty string.
    if (!::realpath(path.c_str(), buf)) return std::string();
    return buf;
}

std::string BaseName(const std::string& path)
{
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string Parent(const std::string& path)
{
    auto pos = path.find_last_of('/');
    // A path without a slash, or whose only slash is the first character, gives "/"; "/sys/bus/x"
    // gives "/sys/bus".
    return pos == std::string::npos || pos == 0 ? std::string("/") : path.substr(0, pos);
}

bool AllDigits(const std::string& s, size_t from)
{
    // An empty digit run (from at or past the end) does not count, so "lp" or "ttyS" alone never
    // match.
    if (from >= s.size()) return false;
    return std::all_of(s.begin() + static_cast<long>(from), s.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Splits "ttyUSB12" into its group rank and number for ordering.
std::pair<int, long> TtyOrder(const std::string& name)
{
    static const char* const groups[] = {"ttyS", "ttyUSB", "ttyACM"};
    for (int g = 0; g < 3; ++g) {
        std::string p = groups[g];
        // Ranks by prefix (ttyS, ttyUSB, ttyACM), then by the numeric suffix, so ttyS2 sorts
        // before ttyS10 and every ttyS before ttyUSB. Any other name ranks 3 with number 0 and is
        // left to the caller's name comparison.
        if (name.compare(0, p.size(), p) == 0 && AllDigits(name, p.size()))
            return {g, std::strtol(name.c_str() + p.size(), nullptr, 10)};
    }
    return {3, 0};
}

}  // namespace

bool IsUsblpName(const std::string& name)
{
    // lp followed by one to four digits.
    return name.size() > 2 && name.compare(0, 2, "lp") == 0 && name.size() <= 6 && AllDigits(name, 2);
}

std::string DeviceIdField(const std::string& deviceId, const std::string& key)
{
    const std::string want = UpperAnsi(key);
    // Keys match case-insensitively after trimming, and the short keys MDL, MFG, DES, CMD and SN
    // also accept their long spellings; for "MFG:A;MODEL:X1;", asking for "MDL" gives "X1".
    auto matches = [&](const std::string& k) {
        std::string u = UpperAnsi(TrimAnsi(k));
        if (u == want) return true;
        if (want == "MDL") return u == "MODEL";
        if (want == "MFG") return u == "MANUFACTURER";
        if (want == "DES") return u == "DESCRIPTION";
        if (want == "CMD") return u == "COMMAND SET" || u == "COMMANDSET";
        if (want == "SN") return u == "SERN" || u == "SERIALNUMBER";
        return false;
    };
    size_t pos = 0;
    while (pos < deviceId.size()) {
        size_t end = deviceId.find(';', pos);
        if (end == std::string::npos) end = deviceId.size();
        std::string pair = deviceId.substr(pos, end - pos);
        size_t colon = pair.find(':');
        // The first matching pair wins and its value is trimmed; a pair without a colon is
        // skipped.
        if (colon != std::string::npos && matches(pair.substr(0, colon))) return TrimAnsi(pair.substr(colon + 1));
        pos = end + 1;
    }
    return std::string();
}

std::vector<UsbPrinterInfo> ListUsbPrinters(const DeviceRoots& roots)
{
    std::vector<UsbPrinterInfo> out;
    const std::string classDir = roots.sysRoot + "/class/usbmisc";
    for (const auto& name : ListDir(classDir)) {
        if (!IsUsblpName(name)) continue;
        const std::string entry = classDir + "/" + name;
        const std::string iface = RealPath(entry + "/device");
        if (iface.empty()) continue;
        const std::string driver = RealPath(iface + "/driver");
        // An interface with no driver link gives an empty path, whose base name is not usblp, so
        // it is skipped.
        if (BaseName(driver) != "usblp") continue;
        UsbPrinterInfo info;
        info.index = static_cast<int>(std::strtol(name.c_str() + 2, nullptr, 10));
        info.devicePath = roots.devRoot + "/usb/" + name;
        // Port numbers count from 1: lp0 is port 1.
        info.portNumber = info.index + 1;
        std::string id;
        if (ReadAttribute(iface + "/ieee1284_id", id)) info.description = DeviceIdField(id, "MDL");
        // The interface's parent directory is read as the USB device holding the product and
        // serial attributes.
        const std::string usbDevice = Parent(iface);
        if (info.description.empty()) {
            std::string product;
            if (ReadAttribute(usbDevice + "/product", product)) info.description = TrimAnsi(product);
        }
        info.hasDescription = !info.description.empty();
        std::string serial;
        if (ReadAttribute(usbDevice + "/serial", serial)) info.serial = TrimAnsi(serial);
        out.push_back(info);
    }
    std::sort(out.begin(), out.end(), [](const UsbPrinterInfo& a, const UsbPrinterInfo& b) { return a.index < b.index; });
    return out;
}

std::vector<SerialPortInfo> ListSerialPorts(const DeviceRoots& roots)
{
    std::vector<SerialPortInfo> out;
    const std::string classDir = roots.sysRoot + "/class/tty";
    for (const auto& name : ListDir(classDir)) {
        if (name.find('/') != std::string::npos || name.empty() || name[0] == '.') continue;
        const std::string entry = classDir + "/" + name;
        const std::string driver = RealPath(entry + "/device/driver");
        if (driver.empty()) continue;  // virtual consoles and ptys have no driver
        if (name.compare(0, 4, "ttyS") == 0) {
            std::string type;
            // Only a ttyS entry whose type reads 0 is skipped; an unreadable type keeps the port.
            if (ReadAttribute(entry + "/type", type) && TrimAnsi(type) == "0") continue;
        }
        SerialPortInfo info;
        info.name = name;
        info.devicePath = roots.devRoot + "/" + name;
        info.usbSerial = BaseName(driver) == "ftdi_sio";
        out.push_back(info);
    }
    std::sort(out.begin(), out.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        auto oa = TtyOrder(a.name), ob = TtyOrder(b.name);
        // Names of equal rank and number, such as two names of rank 3, fall back to plain string
        // order.
        if (oa != ob) return oa < ob;
        return a.name < b.name;
    });
    return out;
}

}  // namespace platform
