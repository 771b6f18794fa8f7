/*
 * Builds a throwaway sysfs and /dev look-alike in a fresh temporary folder, so that programs
 * listing serial ports and USB printers find one of each, both leading to a given device. Create
 * lays out folders, attribute files and symbolic links in one short-circuit chain. On the first
 * failure it records errno's text and tears the partial tree down. Remove walks the tree depth
 * first with nftw and clears the root, so a second call does nothing; the destructor calls it.
 */
#include "tools/SimDeviceTree.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim {

namespace {

// Like mkdir -p, this creates every prefix ending at a slash and then the path itself, accepting
// folders that already exist. The search starts at index 1 so that a leading slash never tries to
// make an empty name; for example, "/a/b" makes "/a" and then "/a/b".
bool MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool WriteText(const std::string& path, const std::string& text) {
  // The "e" flag opens the file close-on-exec, a glibc extension.
  FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even when the write fell short, so the stream is always closed; either failure
  // gives false.
  return std::fclose(f) == 0 && written;
}

bool Link(const std::string& target, const std::string& path) { return ::symlink(target.c_str(), path.c_str()) == 0; }

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // Depth first and without following links: a link is removed, never what it points at.
  if (type == FTW_DP) {
    ::rmdir(path);
  } else {
    ::unlink(path);
  }
  // Returning 0 keeps nftw walking even when one entry could not be removed.
  return 0;
}

}  // namespace

DeviceTree::~DeviceTree() { Remove(); }

bool DeviceTree::Create(const std::string& device, const std::string& model, const std::string& serial) {
  // A second Create discards the previous tree first, so at most one root is owned at a time.
  Remove();
  error_.clear();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ralvo-sim-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    error_ = "cannot make a folder for the device tree: " + std::string(std::strerror(errno));
    return false;
  }
  root_ = name.data();
  const std::string sys = SysRoot();
  const std::string dev = DevRoot();

  // Serial port ttyS0: a real UART (type 4) with a driver, its node the device.
  const std::string serialDevice = sys + "/devices/platform/serial8250/tty/ttyS0";
  const std::string serialDriver = sys + "/bus/platform/drivers/serial8250";
  const std::string serialEntry = sys + "/class/tty/ttyS0";
  // USB printer lp0 served by usblp, with its IEEE 1284 device ID, product and serial.
  const std::string usbDevice = sys + "/devices/pci0000:00/usb1/1-1";
  const std::string usbInterface = usbDevice + "/1-1:1.0";
  const std::string usbDriver = sys + "/bus/usb/drivers/usblp";
  const std::string usbEntry = sys + "/class/usbmisc/lp0";
  // The && chain stops at the first failing step, leaving that step's errno for the message below.
  const bool made =
      MakeDirs(serialDevice) && MakeDirs(serialDriver) && MakeDirs(serialEntry) && MakeDirs(usbInterface) &&
      MakeDirs(usbDriver) && MakeDirs(usbEntry) && MakeDirs(dev + "/usb") &&
      Link(serialDriver, serialDevice + "/driver") && Link(serialDevice, serialEntry + "/device") &&
      WriteText(serialEntry + "/type", "4\n") && Link(device, dev + "/ttyS0") &&
      Link(usbDriver, usbInterface + "/driver") &&
      WriteText(usbInterface + "/ieee1284_id", "MFG:RaLVO;CMD:RPL;MDL:" + model + ";CLS:PRINTER;") &&
      WriteText(usbDevice + "/product", model + "\n") && WriteText(usbDevice + "/serial", serial + "\n") &&
      WriteText(usbEntry + "/dev", "180:0\n") && Link(usbInterface, usbEntry + "/device") &&
      Link(device, dev + "/usb/lp0");
  if (!made) {
    error_ = "cannot lay out the device tree in " + root_ + ": " + std::strerror(errno);
    // Removes whatever was laid out before the failure; error_ keeps its message, since Remove
    // clears only root_.
    Remove();
    return false;
  }
  return true;
}

void DeviceTree::Remove() {
  if (root_.empty()) return;
  ::nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  root_.clear();
}

std::string DeviceTree::Environment() const {
  return "RALVO_SYS_ROOT=" + SysRoot() + " RALVO_DEV_ROOT=" + DevRoot();
}

}  // namespace sim
