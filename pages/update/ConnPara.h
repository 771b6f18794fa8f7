// One printer's connection record, how the update page opens it, and the factory-PC flag the
// update threads read: what the update controller and its threads share.
#pragma once

#include <string>

class RalvoPrinter;

// One printer's connection parameters, copied freely.
struct strConnPara {
    strConnPara() = default;
    // Interface text (upper-cased), port text and number; see MakeConnPara.
    strConnPara(const std::string& interfaceText, const std::string& portText, int number);

    std::string Interface;        // "USB", "COM", "DRIVER", "NET", "LPT"; empty: the remembered connection
    std::string UsbPath;          // USB printer name as the USB listing gives it
    std::string UsbPortNumber;    // three-digit USB port number (USB search only)
    std::string ComPort;          // serial port name as the COM listing gives it
    std::string DriverName;       // spooler printer name
    std::string IpAddress;
    unsigned char LptCode = 0;    // 0 LPT1, 5 LPT2
    int BaudRate = 9600;
    int NetPort = 9100;
    unsigned char CloudFw = 1;    // 1: the printer answered the identify query in the boot form
    std::string Dpi = "200";
    std::string Emulation = "Auto";
    std::string Model;
    std::string FirmwareVersion;
};

// Builds a strConnPara from an interface text, a port text and a number.
strConnPara MakeConnPara(const std::string& interfaceText, const std::string& portText, int number);

// Opens the record's printer on the given printer object by its interface; gives the open's result.
int OpenByInterface(RalvoPrinter& printer, const strConnPara& connection);

// The main window's factory-PC answer, as the update threads read it. The main window sets it
// after its factory-PC check; 0 until then.
void SetUpdateFactoryPcFlag(int flag);
int UpdateFactoryPcFlag();
