// One open connection to one printer: a device file (serial line, parallel port, USB printing
// device), a spooler printer in raw mode, or a TCP connection. Moves bytes, knows nothing of
// commands or replies.
#pragma once

#include "link/LinkState.h"
#include "link/WgSocket.h"
#include "platform/DeviceFile.h"
#include "platform/OpenFailure.h"
#include "platform/Spooler.h"

#include <cstddef>
#include <string>

// What a USB printer name is cut to, in characters.
constexpr size_t kUsbNameMax = 49;

class TCom {
public:
    TCom();
    ~TCom();
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;

    int OpenDevice(const std::string& name);
    int OpenPortNumber(int number);
    int OpenSpooler(const std::string& printerName);
    int OpenUsbByName(const std::string& name);
    int OpenTcp(const std::string& address, const std::string& portText);
    // False when a spooler job could not be finished (the server refused it or aborted it).
    bool Close();
    int ConfigureSerial(int baud);

    // Device: the bytes the device took, 0 when it did not take them all (a write given up, a
    // short write, a write the device refused with an error, which also closes the port);
    // spooler and TCP: 1 or 0, and a TCP write counts only once the printer acknowledged every
    // byte. LastWriteTaken gives the bytes that went out (for TCP: that the printer
    // acknowledged). Waits serve the user interface and end at once when the program shuts
    // down or the calling thread is asked to stop.
    long Write(const char* data, long length);
    // As Write, but a TCP write counts once the socket took every byte (LastWriteTaken: of a
    // write that failed, what the printer acknowledged; DeliveredBytes tells the stream's): for
    // the pieces of a long stream, whose delivery ConfirmDelivery confirms once at its end.
    long WriteStream(const char* data, long length);
    // TCP: true once the printer has acknowledged everything sent on the connection, waiting as a
    // write waits; false on a reset, a failed write before, or nothing more acknowledged for the
    // send time-out. Other ports: true (a device takes its bytes as it is written to, and a
    // spooler job is delivered at its close). progress (when given) follows what the printer
    // acknowledges during the wait (TCP only: the other ports have delivered all by then).
    bool ConfirmDelivery(const DeliveryProgress& progress = {});
    // The bytes sent on the open connection that reached the printer (TCP: that it acknowledged).
    size_t DeliveredBytes() const;
    // Takes what has arrived, at most size bytes; the buffer must hold size + 1 bytes and is
    // terminated with a zero byte after the data. 1 when at least one byte came. PeerClosed is
    // set once the printer closed the connection (or the device hung up). A read waits for data
    // briefly and ends as soon as some comes: a serial line in reply mode about 10 ms for its one
    // byte, any other device, or a network connection, the read time-out of the link settings
    // (10 ms); so a caller reading in a loop serves the window between reads.
    int Read(char* buffer, size_t size, size_t* count);
    // Throws away what the port already holds: reads until quietMs pass without data, at most
    // totalMs in all and about maxBytes, serving the user interface between reads. Gives the
    // bytes dropped. A spooler printer holds nothing; a closed port ends it at once.
    size_t DiscardPending(int quietMs, int totalMs, size_t maxBytes);
    // Reads as DiscardPending does, adding what it read to kept (each read's bytes up to its first
    // zero byte) when kept is given. Gives the bytes read.
    size_t TakePending(int quietMs, int totalMs, size_t maxBytes, std::string* kept);

    int UsbScanFirst(std::string* name);
    int UsbScanNext(std::string* name);
    int NetScanFirst(std::string* address, std::string* port);
    int NetScanNext(std::string* address, std::string* port);

    bool IsOpen() const;

    int WriteWait = 10000;
    int UsbInterfaceCount = 1;
    int JobId = 0;
    unsigned BytesWritten = 0;
    int PortType = 0;          // 0 device, 1 spooler printer, 2 TCP
    int IsCom = 0;
    WgSocket Socket;
    unsigned char FirstWrite = 1;
    int ReplyMode = 0;
    int DevicePortNumber = 0;
    bool PeerClosed = false;
    size_t LastWriteTaken = 0;
    // Why the last open failed at its device file (error 0 when the last open reached none, or
    // succeeded); every open starts it afresh.
    platform::OpenFailure LastOpenFailure;

private:
    // Writes what the device takes within waitMs, serving the user interface meanwhile; ends
    // early when the device refuses the write with an error (set in error) or the wait must end.
    size_t WriteDeviceServed(const char* data, size_t size, int waitMs, SendWait& serve, int* error);
    // Ends a write the device refused for good; gives the bytes it took.
    long FailDeviceWrite(size_t taken);
    long WriteAwaiting(const char* data, long length, bool awaitAcknowledgement);
    // The bytes written on the open device or spooler job (cleared by Close).
    size_t sentOnPort_ = 0;
    int UsbScanFrom(int position, std::string* name);
    long WriteDevice(const char* data, long length);
    int ReadDevice(char* buffer, size_t size, size_t* count);
    // How long a read of the open device waits for data (taken when it was opened).
    int deviceReadWaitMs_ = kDeviceReadTimeoutMs;

    platform::DeviceFile device_;
    platform::SpoolerJob spooler_;
    bool writeGivenUp_ = false;  // a stalled device write was given up: close does not wait for it
};

// Builds a USB printer's name from its description and serial: description, "#", serial, at
// most kUsbNameMax characters; when too long the description is shortened, never the serial.
std::string MakeUsbPrinterName(const std::string& description, const std::string& serial);

// Finds the device file for a port name the program uses: "COMn" (a trailing blank allowed) is
// the n-th serial port of the listing or of the configured table, "LPT1" and "LPT2" the first two
// parallel ports, and a USB printing device node the USB listing gave. False for anything else.
bool ResolvePortName(const std::string& name, std::string* path, platform::DeviceKind* kind);
