// Listing of USB printing devices and serial ports from sysfs, and the mapping of the port names
// the program uses ("COM3", "LPT1") to device files. Every root is a parameter so tests can lay
// out a fake tree.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct DeviceRoots {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
};

// One USB printing device served by the usblp driver (/sys/class/usbmisc/lpN).
struct UsbPrinterInfo {
    int index = 0;                 // N of lpN
    std::string devicePath;        // <devRoot>/usb/lpN
    std::string description;       // MDL of the IEEE 1284 device ID, else the USB product string
    bool hasDescription = false;   // false when neither was available
    std::string serial;            // the USB device's serial (empty when it has none)
    int portNumber = 0;            // N + 1
};

// USB printing devices in the order of their lpN number.
std::vector<UsbPrinterInfo> ListUsbPrinters(const DeviceRoots& roots);

// Reads one field ("MDL", "MFG", ...) of an IEEE 1284 device ID; keys are matched without case,
// and the long forms (MODEL, MANUFACTURER, ...) count as the short ones. Empty when missing.
std::string DeviceIdField(const std::string& deviceId, const std::string& key);

// One serial port with a real driver (/sys/class/tty).
struct SerialPortInfo {
    std::string name;          // ttyS0, ttyUSB0, ...
    std::string devicePath;    // <devRoot>/ttyS0
    bool usbSerial = false;    // served by the FTDI USB-serial driver
};

// Present serial ports: ttyS* first, then ttyUSB*, ttyACM* and the rest, each group in number order.
// A ttyS* port counts only when its UART type is not 0.
std::vector<SerialPortInfo> ListSerialPorts(const DeviceRoots& roots);

// True when the text is "lp" followed only by digits (a usblp node name).
bool IsUsblpName(const std::string& name);

}  // namespace platform
