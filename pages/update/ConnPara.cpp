/*
 * Builds printer connection records from an interface text, a port text and a number, opens a
 * printer according to such a record, and holds the factory-PC flag that update threads read. The
 * constructor upper-cases the interface and fills only the fields that interface uses, leaving the
 * rest at their defaults. OpenByInterface upper-cases the stored interface again and calls the
 * matching open on the given printer.
 */
#include "pages/update/ConnPara.h"

#include "link/RalvoPrinter.h"
#include "platform/AnsiText.h"

#include <atomic>

namespace {

// Atomic so update threads can read it while the main window sets it; it stays 0 until
// SetUpdateFactoryPcFlag is called.
std::atomic<int> g_factoryPcFlag{0};

}  // namespace

strConnPara::strConnPara(const std::string& interfaceText, const std::string& portText, int number)
    : Interface(UpperAnsi(interfaceText))
{
    if (Interface == "USB") {
        UsbPath = portText;
    } else if (Interface == "COM") {
        ComPort = portText;
        BaudRate = number;
    } else if (Interface == "DRIVER") {
        DriverName = portText;
    } else if (Interface == "NET") {
        IpAddress = portText;
        NetPort = number;
    } else if (Interface == "LPT") {
        // Only the exact text "LPT2" gives code 5, because port text is not upper-cased; "lpt2" or
        // any other text gives 0, the LPT1 code.
        LptCode = portText == "LPT2" ? 5 : 0;
    }
}

strConnPara MakeConnPara(const std::string& interfaceText, const std::string& portText, int number)
{
    return strConnPara(interfaceText, portText, number);
}

int OpenByInterface(RalvoPrinter& printer, const strConnPara& connection)
{
    const std::string kind = UpperAnsi(connection.Interface);
    if (kind == "USB") return printer.OpenUsb(connection.UsbPath);
    if (kind == "COM") {
        const int result = printer.OpenByName(connection.ComPort);
        // The baud rate is set after the open whatever the open returned, and the open's result is
        // what gets returned.
        printer.SetBaudRate(connection.BaudRate);
        return result;
    }
    if (kind == "LPT") return printer.OpenByNumber(connection.LptCode);
    if (kind == "DRIVER") return printer.OpenByName(connection.DriverName);
    if (kind == "NET") return printer.OpenNetwork(connection.IpAddress, connection.NetPort);
    // An empty or unrecognised interface opens nothing new and falls back to Reopen.
    return printer.Reopen();
}

void SetUpdateFactoryPcFlag(int flag) { g_factoryPcFlag = flag; }
int UpdateFactoryPcFlag() { return g_factoryPcFlag.load(); }
