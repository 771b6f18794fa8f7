// Settings of the printer link and the values it shares program-wide: the remembered
// connection, the last device opened, the USB scan position and the network search results.
// All of it sits behind one mutex; callers get copies, and no lock is held during I/O.
#pragma once

#include "platform/Devices.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How long one receive of the network search waits for an answer, in milliseconds.
constexpr int kSearchReceiveTimeoutMs = 10;
// How long one read of a network printer's connection waits for data, in milliseconds.
constexpr int kTcpReceiveTimeoutMs = 10;
// How long one read of a device (a USB printing device, a parallel port, a serial line outside
// reply mode) waits for data, in milliseconds: as long as a network read, so that a reply wait
// on any link sees the printer's silence as soon as it has lasted its time, and serves the window
// between reads. A read ends as soon as data comes.
constexpr int kDeviceReadTimeoutMs = 10;
// ReadAll ends once the port has been silent this long (from its start or the last data), and
// ReadUntilIdle when nothing has come for it at all; ReadUntilIdle ends at a quiet gap of
// kIdleGapMs after data.
constexpr int kIdleQuietMs = 300;
constexpr int kIdleGapMs = 100;
// The question the network search broadcasts.
constexpr const char* kSearchQuestion = "Where is Ralvo Printer?";

// Bounds every wait for a reply keeps besides its inactivity time-out, far above anything a
// working printer does: the longest wait a page allows (the dot test: 90 s of silence, its
// progress bar creeping over 180 s) and the largest listing a printer sends (a few KiB).
constexpr int kReplyTotalLimitMs = 180000;
constexpr size_t kReplySizeLimit = 1024 * 1024;
// The network search listens until no answer has come for kSearchQuietMs, and at least
// kSearchMinimumMs in all, so that a printer answering within about half a second is heard.
constexpr int kSearchQuietMs = 300;
constexpr int kSearchMinimumMs = 500;
// The network search listens at most this long in all, and keeps at most this many answers.
constexpr int kSearchTotalLimitMs = 3000;
constexpr size_t kSearchAnswerLimit = 1024;

struct LinkSettings {
    platform::DeviceRoots roots;                 // sysfs and /dev roots
    // Serial ports as "COM1", "COM2", ...: when set, COMn is the n-th entry of this table;
    // otherwise the n-th port that the sysfs listing gives.
    bool useComTable = false;
    std::vector<platform::SerialPortInfo> comTable;
    // Network search: where the question goes and the ports it uses.
    std::string searchTarget = "255.255.255.255";
    uint16_t searchLocalPort = 6666;
    uint16_t searchRemotePort = 8888;
    int searchReceiveTimeoutMs = kSearchReceiveTimeoutMs;
    int searchQuietMs = kSearchQuietMs;
    int searchMinimumMs = kSearchMinimumMs;
    // One read of a network printer's connection (taken when the connection is made).
    int tcpReceiveTimeoutMs = kTcpReceiveTimeoutMs;
    // One read of a device (taken when the device is opened).
    int deviceReadTimeoutMs = kDeviceReadTimeoutMs;
    // The silences that end ReadAll and ReadUntilIdle.
    int idleQuietMs = kIdleQuietMs;
    int idleGapMs = kIdleGapMs;
    // The diagnostics program's network list ends with two loopback entries, 127.0.0.1 at
    // these TCP ports.
    bool listLoopbackPrinters = true;
    std::vector<uint16_t> loopbackPrinterPorts = {5001, 5002};
    // One slice of a stalled device write waits twice this long before it asks.
    int writeWaitMs = 10000;
    int connectTimeoutMs = 20000;
    int sendTimeoutMs = 20000;
    // Asked when a device write has stalled for a whole slice: true to go on waiting, false to
    // stop. Unset, the answer is No. The program's own version asks on the GUI thread.
    std::function<bool()> askContinueStalledWrite;
    // Serves the user interface while a reply is awaited; unset, nothing is served.
    std::function<void()> pump;
    // True when the calling thread has been asked to stop (a worker thread's interruption
    // request): a send blocked on a printer then gives up. Unset, no thread is ever asked.
    std::function<bool()> stopRequested;
    // Milliseconds of a monotonic clock, for the reply wait's inactivity time-out.
    std::function<int64_t()> clockMs;
    // The bounds above (the total time runs on the steady clock whatever clockMs says).
    int replyTotalLimitMs = kReplyTotalLimitMs;
    size_t replySizeLimit = kReplySizeLimit;
    int searchTotalLimitMs = kSearchTotalLimitMs;
    size_t searchAnswerLimit = kSearchAnswerLimit;
};

// The connection the user chose; every remembering printer object records its opens here.
struct RememberedConnection {
    int Kind = -1;               // -1 nothing, 1 by number, 2 by name, 3 network, 4 USB
    unsigned char PortNumber = 6;
    std::string Name;
    std::string IpAddress;
    int NetPort = 9100;
    int BaudRate = 9600;
};

LinkSettings GetLinkSettings();
void SetLinkSettings(const LinkSettings& settings);
// Changes the settings in place under the lock.
void UpdateLinkSettings(const std::function<void(LinkSettings&)>& change);

RememberedConnection GetRememberedConnection();
void UpdateRememberedConnection(const std::function<void(RememberedConnection&)>& change);

// The name most recently passed to a device open, by any port object.
std::string GetLastDeviceName();
void SetLastDeviceName(const std::string& name);

// The serial found by the last USB serial extraction.
std::string GetLastUsbSerial();
void SetLastUsbSerial(const std::string& serial);

// Where UsbScanNext goes on.
int GetUsbScanPosition();
void SetUsbScanPosition(int position);

// The local address the network search binds to: "Default Adapter" or a dotted address.
std::string GetSelectedAdapter();
void SetSelectedAdapter(const std::string& adapter);

// Results of the last network search and the next one to hand out.
void SetSearchResults(const std::vector<std::string>& addresses, const std::vector<std::string>& ports);
// Hands out the next result; false (and both outputs empty) when none is left.
bool NextSearchResult(std::string* address, std::string* port);

// Back to the state at program start (settings included); for tests.
void ResetLinkState();

// Set once the program is closing: every wait, connect and send then ends at once, and the
// stalled-write question is not asked (the answer is No).
void SetLinkShuttingDown(bool shuttingDown);
bool LinkShuttingDown();

// Serves the user interface once through the settings' pump (when set); false when the program
// is shutting down and the wait must end.
bool ServeWhileWaiting(const LinkSettings& settings);

// A bound on how long the printer link may wait on the calling thread while the scope stands:
// every connect, host-name look-up, send and device write it serves ends once the bound has passed
// (as when the thread is asked to stop: given up, nothing asked), and every reply wait ends there
// as at its total-time bound (WaitEnd::TimeBound). One device read may still take its own short
// wait. Scopes nest; an inner scope never reaches past an outer one.
class LinkTimeBound {
public:
    explicit LinkTimeBound(int ms);
    ~LinkTimeBound();
    LinkTimeBound(const LinkTimeBound&) = delete;
    LinkTimeBound& operator=(const LinkTimeBound&) = delete;

private:
    int64_t outer_;
};
// True once a time bound of the calling thread has passed.
bool LinkTimeBoundPassed();

// A send waits at least this long before a stop request of its thread ends it, so that a send
// that a working printer takes at once is never cut short; a blocked one ends soon after.
constexpr int kSendStopGraceMs = 250;

// The wait of one write, send or connect: serves the user interface between its slices and
// says when it must end. The settings must outlive it.
class SendWait {
public:
    explicit SendWait(const LinkSettings& settings);
    // Serves the user interface once; false when the wait must end: the program is closing, the
    // thread's time bound has passed (LinkTimeBound), or the thread was asked to stop and the wait
    // has lasted kSendStopGraceMs.
    bool KeepWaiting();
    // The wait ended on the thread's stop request or time bound.
    bool Stopped() const { return stopped_; }

private:
    const LinkSettings& settings_;
    int64_t startMs_;
    bool stopped_ = false;
};

// Milliseconds of the configured clock (the steady clock when none is set).
int64_t LinkNowMs(const LinkSettings& settings);
