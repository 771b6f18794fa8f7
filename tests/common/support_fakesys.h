// A fake sysfs and /dev tree under a temporary folder, whose device nodes are links to the
// pseudo-terminals of the printer simulator.
#pragma once

#include <string>

class FakeSystem {
public:
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    const std::string& Root() const { return root_; }
    std::string SysRoot() const { return root_ + "/sys"; }
    std::string DevRoot() const { return root_ + "/dev"; }

    // A USB printing device lpN served by usblp; empty texts leave the attribute out.
    void AddUsbPrinter(int index, const std::string& nodeTarget, const std::string& deviceId,
                       const std::string& product, const std::string& serial, bool hasSerial = true,
                       const std::string& driver = "usblp");
    // A tty with a driver; uartType is written for ttyS* ports ("" leaves it out).
    void AddSerialPort(const std::string& name, const std::string& nodeTarget, const std::string& driver,
                       const std::string& uartType = "");
    // A tty without a driver (virtual console).
    void AddVirtualTty(const std::string& name);
    // /dev/lpN.
    void AddParallelPort(int index, const std::string& nodeTarget);

    // Points the link at this tree.
    void Install() const;

    static void WriteFile(const std::string& path, const std::string& content);
    static void MakeDirs(const std::string& path);
    static void Link(const std::string& target, const std::string& path);

private:
    std::string root_;
};
