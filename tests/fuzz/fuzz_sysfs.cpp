// libFuzzer target for the sysfs texts: IEEE 1284 device ID fields, the attributes of a USB
// printing device and a serial port as the listings read them from a small tree, and hardware
// addresses. The input is split at its first three zero bytes into the device ID, the product,
// the serial number and the UART type.
// sources: platform/Devices.cpp platform/Adapters.cpp platform/AnsiText.cpp platform/RegularFile.cpp
#include "platform/Adapters.h"
#include "platform/AnsiText.h"
#include "platform/Devices.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// lp0 served by usblp and ttyS0 served by serial8250, under a folder of its own.
struct Tree {
    std::string root;
    std::string iface, usb, tty;
    Tree()
    {
        char name[] = "/tmp/ralvo-fuzz-sysfs-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        root = name;
        usb = root + "/sys/devices/usb1/1-1";
        iface = usb + "/1-1:1.0";
        tty = root + "/sys/class/tty/ttyS0";
        fs::create_directories(iface);
        fs::create_directories(root + "/sys/bus/usb/drivers/usblp");
        fs::create_directories(root + "/sys/bus/serial/drivers/serial8250");
        fs::create_directories(root + "/sys/class/usbmisc/lp0");
        fs::create_directories(tty + "/device");
        fs::create_symlink(root + "/sys/bus/usb/drivers/usblp", iface + "/driver");
        fs::create_symlink(iface, root + "/sys/class/usbmisc/lp0/device");
        fs::create_symlink(root + "/sys/bus/serial/drivers/serial8250", tty + "/device/driver");
    }
    ~Tree() { fs::remove_all(root); }
};

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

bool Trimmed(const std::string& s) { return s == TrimAnsi(s); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree tree;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string part[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t zero = i < 3 ? input.find('\0', from) : std::string::npos;
        part[i] = input.substr(from, zero == std::string::npos ? std::string::npos : zero - from);
        if (zero == std::string::npos) break;
        from = zero + 1;
    }

    for (const char* key : {"MDL", "MFG", "CMD", "DES", "SN", "CLS"}) {
        if (!Trimmed(platform::DeviceIdField(part[0], key))) std::abort();
    }
    const std::string hw = platform::HardwareAddressFromSysfs(input);
    if (!hw.empty() && hw.size() != 17) std::abort();
    platform::IsUsblpName(part[1]);

    Write(tree.iface + "/ieee1284_id", part[0]);
    Write(tree.usb + "/product", part[1]);
    Write(tree.usb + "/serial", part[2]);
    Write(tree.tty + "/type", part[3]);
    platform::DeviceRoots roots;
    roots.sysRoot = tree.root + "/sys";
    roots.devRoot = tree.root + "/dev";
    const auto printers = platform::ListUsbPrinters(roots);
    if (printers.size() != 1 || printers[0].index != 0 || printers[0].hasDescription == printers[0].description.empty() ||
        !Trimmed(printers[0].description) || !Trimmed(printers[0].serial) || printers[0].description.size() > 4096)
        std::abort();
    const auto ports = platform::ListSerialPorts(roots);
    if (ports.size() > 1) std::abort();
    return 0;
}
