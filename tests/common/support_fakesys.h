// A fake sysfs and /dev tree under a temporary folder, whose device nodes are links to the
// pseudo-terminals of the printer simulator, beside a program folder with its model list.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TempDir;

class FakeSystem {
public:
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    const std::string& Root() const;
    std::string SysRoot() const { return Root() + "/sys"; }
    std::string DevRoot() const { return Root() + "/dev"; }
    std::string ProgramFolder() const { return Root() + "/program"; }

    // The device ID a RaLVO printer of this model reports.
    static std::string PrinterDeviceId(const std::string& model);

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
    // Makes the program folder with "PrinterModel.xml" listing these models and their
    // resolutions in dots per inch; gives the folder.
    std::string AddProgramFolder(const std::vector<std::pair<std::string, std::string>>& models) const;

    // Points the link at this tree.
    void Install() const;

    static void WriteFile(const std::string& path, const std::string& content);
    static void MakeDirs(const std::string& path);
    static void Link(const std::string& target, const std::string& path);

private:
    std::unique_ptr<TempDir> dir_;
};
