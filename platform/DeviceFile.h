// Device files (serial lines, parallel ports, USB printing devices) opened non-blocking and
// driven with poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class DeviceKind { Serial, Parallel, UsbPrinter };

// Serial line settings: baud, 8 data bits, no parity, one stop bit, XON/XOFF on output.
struct SerialSettings {
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N';   // 'N', 'E' or 'O'
    int stopBits = 1;
    bool xonXoffOutput = true;
};

// Maps a baud rate to its termios speed constant; 0 when the rate is not one termios knows.
unsigned BaudToSpeed(int baud);

class DeviceFile {
public:
    DeviceFile() = default;
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Opens an existing device for reading and writing, non-blocking, close-on-exec. A serial
    // line is also taken exclusively (TIOCEXCL) and put into raw mode. False when it fails;
    // LastOpenError then gives its errno.
    bool Open(const std::string& path, DeviceKind kind);
    int LastOpenError() const { return openError_; }
    bool IsOpen() const { return fd_ >= 0; }
    DeviceKind Kind() const { return kind_; }
    int Fd() const { return fd_; }

    // Applies serial settings; false when nothing is open, the device is no serial line, the
    // rate is unknown or the line refused them.
    bool Configure(const SerialSettings& settings);

    // Waits up to timeoutMs for data and reads what has arrived, at most size bytes.
    // Returns the count (0 when nothing came, the device gave an error or nothing is open). A read
    // that brings nothing takes its whole time-out, unless the device hung up.
    size_t ReadSome(char* buffer, size_t size, int timeoutMs);
    // True once a read found the device hung up (it will bring nothing more); cleared by Open.
    bool HungUp() const { return hungUp_; }

    // Writes as much as the device takes within timeoutMs; returns the bytes taken. Never blocks
    // longer than the time-out. A write the device refuses with an error other than "try again"
    // (EIO, ENODEV, ENOSPC, ...) ends it at once: error (when given) receives that errno, else 0.
    size_t WriteSome(const char* data, size_t size, int timeoutMs, int* error = nullptr);

    // Throws away output the device still holds (serial lines only).
    void DiscardOutput();
    // Throws away input that came before this open and still waits to be read (a serial line's
    // queue, what a USB printing device holds), without waiting for more; bounded in size.
    void DropInput();

    // Ends the connection. Output still queued gets a bounded time to drain (a serial line while
    // its queue keeps shrinking, a USB printing device until it is ready for more), the rest is
    // discarded, so close never hangs. Without drain the queued output is thrown away at once
    // (the program is closing).
    void Close(bool drain = true);

private:
    void DrainBeforeClose();
    int fd_ = -1;
    DeviceKind kind_ = DeviceKind::Serial;
    bool hungUp_ = false;
    int openError_ = 0;
};

}  // namespace platform
