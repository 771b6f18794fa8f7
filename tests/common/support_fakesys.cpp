/*
 * Builds a fake sysfs and /dev tree in a temporary folder. The constructor makes the class
 * folders; each Add method lays out the entries one device needs and links its /dev node to a
 * given target, usually a simulator's pseudo-terminal. Entries are tied together by symlinks: a
 * class entry's device link leads to the device folder, whose driver link leads to a driver
 * folder. Install points the global link settings at the two roots.
 */
#include "common/support_fakesys.h"

#include "common/support_tempdir.h"
#include "link/LinkState.h"

#include <stdexcept>
#include <unistd.h>

FakeSystem::FakeSystem() : dir_(std::make_unique<TempDir>("ralvo-fakesys"))
{
    MakeDirs(SysRoot() + "/class/usbmisc");
    MakeDirs(SysRoot() + "/class/tty");
    MakeDirs(DevRoot() + "/usb");
}

FakeSystem::~FakeSystem() = default;

const std::string& FakeSystem::Root() const { return dir_->path(); }

std::string FakeSystem::PrinterDeviceId(const std::string& model)
{
    return "MFG:RaLVO;CMD:RPL;MDL:" + model + ";CLS:PRINTER;";
}

void FakeSystem::WriteFile(const std::string& path, const std::string& content) { ::WriteFile(path, content); }

void FakeSystem::MakeDirs(const std::string& path) { ::MakeDirs(path); }

// The existing path is removed first, so adding a device again replaces its links; a failed
// symlink throws runtime_error.
void FakeSystem::Link(const std::string& target, const std::string& path)
{
    ::unlink(path.c_str());
    if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink failed: " + path);
}

void FakeSystem::AddUsbPrinter(int index, const std::string& nodeTarget, const std::string& deviceId,
                               const std::string& product, const std::string& serial, bool hasSerial,
                               const std::string& driver)
{
    // For index 2: device folder devices/usb1/1-2, interface 1-2:1.0, class entry usbmisc/lp2 with
    // dev "180:2", and node dev/usb/lp2.
    const std::string n = std::to_string(index);
    const std::string usbDevice = SysRoot() + "/devices/usb1/1-" + n;
    const std::string iface = usbDevice + "/1-" + n + ":1.0";
    const std::string driverDir = SysRoot() + "/bus/usb/drivers/" + driver;
    MakeDirs(iface);
    MakeDirs(driverDir);
    Link(driverDir, iface + "/driver");
    if (!deviceId.empty()) WriteFile(iface + "/ieee1284_id", deviceId);
    if (!product.empty()) WriteFile(usbDevice + "/product", product + "\n");
    // Written whenever hasSerial is set, so an empty serial gives an empty file, unlike a missing
    // one.
    if (hasSerial) WriteFile(usbDevice + "/serial", serial + "\n");
    const std::string entry = SysRoot() + "/class/usbmisc/lp" + n;
    MakeDirs(entry);
    WriteFile(entry + "/dev", "180:" + n + "\n");
    Link(iface, entry + "/device");
    Link(nodeTarget, DevRoot() + "/usb/lp" + n);
}

void FakeSystem::AddSerialPort(const std::string& name, const std::string& nodeTarget, const std::string& driver,
                               const std::string& uartType)
{
    const std::string device = SysRoot() + "/devices/serial/" + name;
    const std::string driverDir = SysRoot() + "/bus/serial/drivers/" + driver;
    MakeDirs(device);
    MakeDirs(driverDir);
    Link(driverDir, device + "/driver");
    const std::string entry = SysRoot() + "/class/tty/" + name;
    MakeDirs(entry);
    Link(device, entry + "/device");
    // The type file sits in the class entry, not the device folder.
    if (!uartType.empty()) WriteFile(entry + "/type", uartType + "\n");
    Link(nodeTarget, DevRoot() + "/" + name);
}

// Only a class entry, with no device or driver link and no node under DevRoot.
void FakeSystem::AddVirtualTty(const std::string& name) { MakeDirs(SysRoot() + "/class/tty/" + name); }

void FakeSystem::AddParallelPort(int index, const std::string& nodeTarget)
{
    Link(nodeTarget, DevRoot() + "/lp" + std::to_string(index));
}

std::string FakeSystem::AddProgramFolder(const std::vector<std::pair<std::string, std::string>>& models) const
{
    MakeDirs(ProgramFolder());
    std::string list;
    for (const auto& m : models)
        list += "<Model Name=\"" + m.first + "\">\r\n  <Resolution>" + m.second + "</Resolution>\r\n";
    WriteFile(ProgramFolder() + "/PrinterModel.xml", list);
    return ProgramFolder();
}

void FakeSystem::Install() const
{
    // Only the two roots change; the other link settings keep their values.
    UpdateLinkSettings([this](LinkSettings& s) {
        s.roots.sysRoot = SysRoot();
        s.roots.devRoot = DevRoot();
    });
}
