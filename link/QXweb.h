// A thin layer of forwarding operations over the port object.
#pragma once

#include "link/TCom.h"

#include <string>

class QXweb {
public:
    long SendBytes(const char* data, long length);
    long SendLine(const std::string& text);
    long SendStream(const char* data, long length) { return Com.WriteStream(data, length); }
    bool ConfirmDelivery(const DeliveryProgress& progress = {}) { return Com.ConfirmDelivery(progress); }
    int SetSerialBaud(int baud);
    // Reads once; on success the byte after the data is zero and the count is given, else 0.
    size_t ReadBytes(char* buffer, size_t size);
    int OpenNamed(const std::string& name);
    int OpenNumberText(const std::string& text);
    int OpenSpooler(const std::string& name) { return Com.OpenSpooler(name); }
    int OpenTcp(const std::string& address, const std::string& port) { return Com.OpenTcp(address, port); }
    bool Close() { return Com.Close(); }
    int UsbScanFirst(std::string* name) { return Com.UsbScanFirst(name); }
    int UsbScanNext(std::string* name) { return Com.UsbScanNext(name); }
    int NetScanFirst(std::string* address, std::string* port) { return Com.NetScanFirst(address, port); }
    int NetScanNext(std::string* address, std::string* port) { return Com.NetScanNext(address, port); }
    void SetReplyMode(int mode) { Com.ReplyMode = mode; }
    int GetDevicePortNumber() const { return Com.DevicePortNumber; }

    TCom Com;
};
