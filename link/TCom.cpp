#include "link/TCom.h"

#include "link/LinkState.h"
#include "link/SearchAnswer.h"
#include "platform/AnsiText.h"
#include "platform/Devices.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A serial read in reply mode waits this long for its one byte.
constexpr int kReplyModeReadWaitMs = 10;
// A read on a spooler printer brings nothing; it pauses so a reply wait does not spin.
constexpr int kSpoolerReadPauseMs = 10;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The number n of "COMn"; 0 when the text is not of that form.
int ComNumber(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0 || name.size() > 12) return 0;
    long n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        n = n * 10 + (name[i] - '0');
        if (n > 100000) return 0;
    }
    return static_cast<int>(n);
}

std::vector<platform::SerialPortInfo> SerialPorts(const LinkSettings& s)
{
    return s.useComTable ? s.comTable : platform::ListSerialPorts(s.roots);
}

}  // namespace

std::string MakeUsbPrinterName(const std::string& description, const std::string& serial)
{
    std::string name = description + "#" + serial;
    if (name.size() <= kUsbNameMax) return name;
    if (serial.size() + 1 < kUsbNameMax) return description.substr(0, kUsbNameMax - 1 - serial.size()) + "#" + serial;
    return name.substr(0, kUsbNameMax);
}

bool ResolvePortName(const std::string& name, std::string* path, platform::DeviceKind* kind)
{
    const LinkSettings s = GetLinkSettings();
    const std::string trimmed = TrimAnsi(name);
    if (int n = ComNumber(trimmed)) {
        auto ports = SerialPorts(s);
        if (n > static_cast<int>(ports.size())) return false;
        *path = ports[static_cast<size_t>(n - 1)].devicePath;
        *kind = platform::DeviceKind::Serial;
        return true;
    }
    if (trimmed == "LPT1" || trimmed == "LPT2") {
        *path = s.roots.devRoot + (trimmed == "LPT1" ? "/lp0" : "/lp1");
        *kind = platform::DeviceKind::Parallel;
        return true;
    }
    // A USB printing device node, as the USB listing names it.
    const std::string usbPrefix = s.roots.devRoot + "/usb/";
    if (name.compare(0, usbPrefix.size(), usbPrefix) == 0 && platform::IsUsblpName(name.substr(usbPrefix.size()))) {
        *path = name;
        *kind = platform::DeviceKind::UsbPrinter;
        return true;
    }
    return false;
}

TCom::TCom() = default;

TCom::~TCom() { Close(); }

bool TCom::IsOpen() const { return device_.IsOpen() || spooler_.IsOpen() || Socket.IsConnected(); }

int TCom::OpenDevice(const std::string& name)
{
    try {
        FirstWrite = 1;
        Close();
        PeerClosed = false;
        LastOpenFailure = platform::OpenFailure();
        SetLastDeviceName(name);
        PortType = 0;
        IsCom = !name.empty() && name[0] == 'C' ? 1 : 0;
        std::string path;
        platform::DeviceKind kind;
        if (!ResolvePortName(name, &path, &kind)) return 0;
        if (IsCom && kind != platform::DeviceKind::Serial) return 0;
        if (!device_.Open(path, kind)) {
            LastOpenFailure = platform::DescribeOpenFailure(path, device_.LastOpenError());
            return 0;
        }
        const int readWait = GetLinkSettings().deviceReadTimeoutMs;
        deviceReadWaitMs_ = readWait > 0 ? readWait : kDeviceReadTimeoutMs;
        if (IsCom) ConfigureSerial(9600);
        // What the printer said before this open (the late rest of an earlier answer) is no
        // answer to what is sent now.
        device_.DropInput();
        return 1;
    } catch (...) {
        return 0;
    }
}

int TCom::OpenPortNumber(int number)
{
    PortType = 0;
    LastOpenFailure = platform::OpenFailure();
    if (number == 0) return OpenDevice("LPT1");
    if (number == 5) return OpenDevice("LPT2");
    if (number == 6) {
        auto printers = platform::ListUsbPrinters(GetLinkSettings().roots);
        UsbInterfaceCount = static_cast<int>(printers.size());
        if (printers.empty()) {
            Close();
            return 0;
        }
        return OpenDevice(printers.front().devicePath);
    }
    return OpenDevice("COM" + std::to_string(number));
}

int TCom::OpenSpooler(const std::string& printerName)
{
    try {
        Close();
        PeerClosed = false;
        LastOpenFailure = platform::OpenFailure();
        if (!spooler_.Open(printerName, "Ralvo")) return 0;
        JobId = spooler_.JobId();
        PortType = 1;
        return 1;
    } catch (...) {
        return 0;
    }
}

int TCom::OpenUsbByName(const std::string& name)
{
    LastOpenFailure = platform::OpenFailure();
    try {
        const auto hash = name.find('#');
        const std::string wanted = hash == std::string::npos ? std::string() : name.substr(hash + 1);
        auto printers = platform::ListUsbPrinters(GetLinkSettings().roots);
        UsbInterfaceCount = static_cast<int>(printers.size());
        for (const auto& p : printers) {
            SetLastUsbSerial(p.serial);
            if (p.serial != wanted) continue;
            if (!OpenDevice(p.devicePath)) return 0;
            DevicePortNumber = p.portNumber;
            return 1;
        }
        return 0;  // no match: the current connection stays as it was
    } catch (...) {
        return 0;
    }
}

int TCom::OpenTcp(const std::string& address, const std::string& portText)
{
    try {
        Close();
        PeerClosed = false;
        LastOpenFailure = platform::OpenFailure();
        int port = std::atoi(portText.c_str());
        if (!Socket.Connect(address, port)) return 0;
        PortType = 2;
        return 1;
    } catch (...) {
        return 0;
    }
}

bool TCom::Close()
{
    const bool jobWasOpen = spooler_.IsOpen();
    const bool finished = spooler_.Close();
    Socket.CloseStream();
    // A program that is closing, or a write given up, does not wait for a printer to take what it
    // still holds.
    device_.Close(!LinkShuttingDown() && !writeGivenUp_);
    writeGivenUp_ = false;
    sentOnPort_ = 0;
    return !jobWasOpen || finished;
}

int TCom::ConfigureSerial(int baud)
{
    if (!device_.IsOpen()) return 0;
    platform::SerialSettings s;
    s.baud = baud;
    return device_.Configure(s) ? 1 : 0;
}

long TCom::Write(const char* data, long length) { return WriteAwaiting(data, length, true); }

long TCom::WriteStream(const char* data, long length) { return WriteAwaiting(data, length, false); }

bool TCom::ConfirmDelivery(const DeliveryProgress& progress)
{
    if (PortType != 2) return true;
    const bool ok = Socket.AwaitDelivery(progress);
    if (Socket.PeerGone) PeerClosed = true;
    return ok;
}

size_t TCom::DeliveredBytes() const
{
    return PortType == 2 ? Socket.Acknowledged() : sentOnPort_;
}

long TCom::WriteAwaiting(const char* data, long length, bool awaitAcknowledgement)
{
    LastWriteTaken = 0;
    try {
        if (LinkShuttingDown()) return 0;
        if (PortType == 1) {
            if (length <= 0) return 1;
            // A failed write is tried once more before the job counts as failed.
            if (!spooler_.Write(data, static_cast<size_t>(length)) && !spooler_.Write(data, static_cast<size_t>(length)))
                return 0;
            BytesWritten = static_cast<unsigned>(length);
            LastWriteTaken = static_cast<size_t>(length);
            sentOnPort_ += LastWriteTaken;
            return 1;
        }
        if (PortType == 2) {
            const bool ok = awaitAcknowledgement ? Socket.Send(data, length) : Socket.SendTaken(data, length);
            LastWriteTaken = Socket.LastSent;
            // A reset connection brings nothing more: reply waits end at once.
            if (Socket.PeerGone) PeerClosed = true;
            return ok ? 1 : 0;
        }
        const long taken = WriteDevice(data, length);
        LastWriteTaken = taken > 0 ? static_cast<size_t>(taken) : 0;
        sentOnPort_ += LastWriteTaken;
        // A write the device did not take whole failed.
        return taken >= length ? taken : 0;
    } catch (...) {
        return 0;
    }
}

long TCom::WriteDevice(const char* data, long length)
{
    if (!device_.IsOpen() || length <= 0) return 0;
    const size_t total = static_cast<size_t>(length);
    int error = 0;
    size_t done = device_.WriteSome(data, total, 0, &error);
    if (error != 0) return FailDeviceWrite(done);
    if (done < total) {
        if (GetLastDeviceName() == "LPT1") {
            for (int i = 0; i < 5; ++i) SleepMs(10);
        }
        const LinkSettings s = GetLinkSettings();
        const int wait = s.writeWaitMs > 0 ? s.writeWaitMs : WriteWait;
        SendWait serve(s);
        for (;;) {
            // One slice: the device gets twice the wait to take more.
            const size_t before = done;
            done += WriteDeviceServed(data + done, total - done, wait, serve, &error);
            if (error == 0 && done < total && !LinkShuttingDown() && !serve.Stopped())
                done += WriteDeviceServed(data + done, total - done, wait, serve, &error);
            if (error != 0) return FailDeviceWrite(done);
            if (done >= total) break;
            // The program closing or the thread's stop request: given up without asking.
            const bool endNow = LinkShuttingDown() || serve.Stopped();
            if (done > before && !endNow) continue;
            if (FirstWrite == 1 && !endNow) {
                // A printer that takes nothing of the first write after an open is given up.
                device_.DiscardOutput();
                writeGivenUp_ = true;
                return 0;
            }
            const bool goOn = (!endNow && s.askContinueStalledWrite) ? s.askContinueStalledWrite() : false;
            if (!goOn) {
                device_.DiscardOutput();
                writeGivenUp_ = true;
                break;
            }
        }
    }
    FirstWrite = 0;
    return static_cast<long>(done);
}

long TCom::FailDeviceWrite(size_t taken)
{
    // The device refused the write for good (full, failed or gone): the port closes at once,
    // without waiting for what it still holds, and reply waits see the device as gone.
    device_.Close(false);
    PeerClosed = true;
    FirstWrite = 0;
    return static_cast<long>(taken);
}

size_t TCom::WriteDeviceServed(const char* data, size_t size, int waitMs, SendWait& serve, int* error)
{
    constexpr int kSliceMs = 25;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    size_t done = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        const int slice = left < kSliceMs ? static_cast<int>(left < 0 ? 0 : left) : kSliceMs;
        done += device_.WriteSome(data + done, size - done, slice, error);
        if (*error != 0 || done >= size || left <= kSliceMs) break;
        if (!serve.KeepWaiting() || !device_.IsOpen()) break;
    }
    return done;
}

int TCom::Read(char* buffer, size_t size, size_t* count)
{
    *count = 0;
    buffer[0] = 0;
    try {
        if (PortType == 1) {
            SleepMs(kSpoolerReadPauseMs);
            return 0;
        }
        if (PortType == 2) {
            if (!Socket.IsConnected()) {
                SleepMs(kTcpReceiveTimeoutMs);
                return 0;
            }
            long n = 0;
            bool closed = false;
            const bool ok = Socket.Receive(buffer, size, &n, &closed);
            if (closed) PeerClosed = true;
            if (!ok || n <= 0) {
                buffer[0] = 0;
                return 0;
            }
            *count = static_cast<size_t>(n);
            buffer[*count] = 0;
            return 1;
        }
        return ReadDevice(buffer, size, count);
    } catch (...) {
        *count = 0;
        buffer[0] = 0;
        return 0;
    }
}

size_t TCom::DiscardPending(int quietMs, int totalMs, size_t maxBytes)
{
    return TakePending(quietMs, totalMs, maxBytes, nullptr);
}

size_t TCom::TakePending(int quietMs, int totalMs, size_t maxBytes, std::string* kept)
{
    if (PortType == 1) return 0;
    const LinkSettings settings = GetLinkSettings();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs > 0 ? totalMs : 0);
    char buffer[2048 + 1];
    size_t taken = 0;
    try {
        while (taken < maxBytes && !PeerClosed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            const int wait = left < quietMs ? static_cast<int>(left) : quietMs;
            size_t n = 0;
            if (PortType == 2) {
                bool closed = false;
                const long got = platform::TcpReceive(Socket.StreamSocket, buffer, sizeof buffer - 1, wait, &closed);
                if (closed || got < 0) PeerClosed = true;
                n = got > 0 ? static_cast<size_t>(got) : 0;
            } else {
                if (!device_.IsOpen()) break;
                n = device_.ReadSome(buffer, sizeof buffer - 1, wait);
                if (device_.HungUp()) PeerClosed = true;
            }
            // A quiet gap: the port holds nothing more.
            if (n == 0) break;
            taken += n;
            // As every read: the bytes become text up to the first zero byte among them.
            if (kept) kept->append(buffer, ::strnlen(buffer, n));
            if (!ServeWhileWaiting(settings)) break;
        }
    } catch (...) {
    }
    return taken;
}

int TCom::ReadDevice(char* buffer, size_t size, size_t* count)
{
    if (!device_.IsOpen()) {
        // Nothing to wait for: the read still takes its time, so a loop of reads never spins.
        SleepMs(deviceReadWaitMs_);
        return 0;
    }
    // Every device read is short and wakes as soon as data comes: a reply wait serves the window
    // between reads and sees the printer's silence as soon as it has lasted its time, on a USB
    // printer as on a serial line or a network connection.
    size_t n;
    if (IsCom && ReplyMode == 1) n = device_.ReadSome(buffer, size > 0 ? 1 : 0, kReplyModeReadWaitMs);
    else n = device_.ReadSome(buffer, size, deviceReadWaitMs_);
    if (device_.HungUp()) PeerClosed = true;
    *count = n;
    buffer[n] = 0;
    return n > 0 ? 1 : 0;
}

int TCom::UsbScanFrom(int position, std::string* name)
{
    name->clear();
    auto printers = platform::ListUsbPrinters(GetLinkSettings().roots);
    for (size_t i = static_cast<size_t>(position < 0 ? 0 : position); i < printers.size(); ++i) {
        const auto& p = printers[i];
        if (!p.hasDescription) continue;
        SetLastUsbSerial(p.serial);
        *name = MakeUsbPrinterName(p.description, p.serial);
        SetUsbScanPosition(static_cast<int>(i) + 1);
        return 1;
    }
    return 0;
}

int TCom::UsbScanFirst(std::string* name)
{
    try {
        UsbInterfaceCount = static_cast<int>(platform::ListUsbPrinters(GetLinkSettings().roots).size());
        return UsbScanFrom(0, name);
    } catch (...) {
        return 0;
    }
}

int TCom::UsbScanNext(std::string* name)
{
    try {
        return UsbScanFrom(GetUsbScanPosition(), name);
    } catch (...) {
        return 0;
    }
}

int TCom::NetScanFirst(std::string* address, std::string* port)
{
    try {
        SetSearchResults({}, {});
        const LinkSettings s = GetLinkSettings();
        std::vector<std::string> addresses, ports;
        {
            WgSocket search;
            // A failed bind still goes on: the broadcast and the receives then fail.
            search.BindDiscovery(s.searchLocalPort);
            search.Broadcast(kSearchQuestion, s.searchRemotePort);
            std::set<std::pair<std::string, std::string>> listed;
            // Listens while answers keep coming, and long enough for a printer that answers within
            // about half a second; bounded in time and answers, whoever keeps sending to the port.
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            const auto deadline =
                start + std::chrono::milliseconds(s.searchTotalLimitMs > 0 ? s.searchTotalLimitMs : kSearchTotalLimitMs);
            const auto quiet = std::chrono::milliseconds(s.searchQuietMs > 0 ? s.searchQuietMs : kSearchQuietMs);
            const auto earliestEnd = start + std::chrono::milliseconds(s.searchMinimumMs > 0 ? s.searchMinimumMs : 0);
            auto lastAnswer = start;
            const size_t most = s.searchAnswerLimit > 0 ? s.searchAnswerLimit : kSearchAnswerLimit;
            while (addresses.size() < most && ServeWhileWaiting(s) && Clock::now() < deadline) {
                char data[kSearchAnswerMax] = {0};
                std::string sender;
                long n = search.ReceiveFrom(data, sizeof data, &sender);
                if (n < 0) {
                    // A search whose socket was not bound hears nothing: no wait for it. Otherwise
                    // the search ends only once a receive found nothing waiting, so an answer that
                    // came in time is read even when the program was held up meanwhile.
                    if (search.DatagramSocket < 0) break;
                    const auto now = Clock::now();
                    if (now >= earliestEnd && now - lastAnswer >= quiet) break;
                    continue;
                }
                std::string portText;
                if (!ParseSearchAnswer(data, static_cast<size_t>(n), &portText)) continue;
                lastAnswer = Clock::now();
                // A printer that answers again (or floods the search) is listed once.
                if (!listed.emplace(sender, portText).second) continue;
                addresses.push_back(sender);
                ports.push_back(portText);
            }
            search.CloseDatagram();
        }
        SetSearchResults(addresses, ports);
        return NextSearchResult(address, port) ? 1 : 0;
    } catch (...) {
        address->clear();
        port->clear();
        return 0;
    }
}

int TCom::NetScanNext(std::string* address, std::string* port)
{
    return NextSearchResult(address, port) ? 1 : 0;
}
