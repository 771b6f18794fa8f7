// A small fake device tree for trying the programs on the simulator's pseudo-terminal: the
// programs list serial ports and USB printers from sysfs, where a pseudo-terminal never shows.
// Started with RALVO_SYS_ROOT and RALVO_DEV_ROOT pointing into this tree, they list serial port
// COM1 (ttyS0) and a USB printer (lp0), both leading to the pseudo-terminal.
#pragma once

#include <string>

namespace sim {

class DeviceTree {
 public:
  DeviceTree() = default;
  ~DeviceTree();  // removes the tree
  DeviceTree(const DeviceTree&) = delete;
  DeviceTree& operator=(const DeviceTree&) = delete;

  // Lays out a new tree in a fresh folder under $TMPDIR (or /tmp) whose ttyS0 and usb/lp0 are
  // symbolic links to the device; the USB printer reports the model and serial. False, with the
  // reason in Error(), when the tree cannot be made.
  bool Create(const std::string& device, const std::string& model, const std::string& serial);
  // Removes the tree (never following a symbolic link out of it).
  void Remove();

  const std::string& Root() const { return root_; }
  std::string SysRoot() const { return root_ + "/sys"; }
  std::string DevRoot() const { return root_ + "/dev"; }
  // "RALVO_SYS_ROOT=<root>/sys RALVO_DEV_ROOT=<root>/dev": the environment to start a program with.
  std::string Environment() const;
  const std::string& Error() const { return error_; }

 private:
  std::string root_;
  std::string error_;
};

}  // namespace sim
