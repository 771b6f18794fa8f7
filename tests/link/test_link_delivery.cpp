// What a send reports: over TCP only what the printer acknowledged counts, a reset or a printer
// that stops taking data fails the send and names the bytes that arrived, a device that refuses
// writes fails them at once, and a thread's stop request ends a send it is blocked in.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "platform/Sockets.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any test here may take: a wait that ends only at this time-out is noticed.
constexpr int kLongMs = 60000;

// CPU time this process has used, in milliseconds.
long long CpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// What sending a file the way the pages do (1024-byte blocks, the tail byte by byte) came to.
struct FileSend {
    bool ok = true;
    size_t confirmed = 0;   // the bytes the printer acknowledged, the failed send's included
    size_t failedAt = 0;    // the offset of the send that failed
};

FileSend SendLikeThePages(RalvoPrinter& p, const std::string& data)
{
    FileSend r;
    const size_t whole = data.size() - data.size() % 1024;
    size_t sent = 0;
    while (sent < data.size()) {
        const bool block = sent < whole;
        const long ok = block ? p.SendBuffer(data.data() + sent, 1024)
                              : p.SendByte(static_cast<unsigned char>(data[sent]));
        if (ok == 0) {
            r.ok = false;
            r.failedAt = sent;
            r.confirmed = sent + p.LastSentBytes();
            return r;
        }
        sent += block ? 1024 : 1;
    }
    r.confirmed = sent;
    return r;
}

class LinkDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        UpdateLinkSettings([this](LinkSettings& s) {
            s.sendTimeoutMs = kLongMs;
            s.writeWaitMs = kLongMs;
            s.askContinueStalledWrite = [this] {
                ++asked;
                return false;
            };
        });
    }
    void TearDown() override
    {
        printer.SetFault(sim::Fault{});
        ResetLinkState();
    }

    sim::Printer printer;
    uint16_t port = 0;
    std::atomic<int> asked{0};
};

// 300 KB, far more than any socket buffer on the printer's side holds.
const std::string& File300K()
{
    static const std::string data = [] {
        std::string d(300 * 1024 + 77, '\0');
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>('a' + i % 23);
        return d;
    }();
    return data;
}

TEST_F(LinkDelivery, ASendCountsOnlyWhatThePrinterAcknowledged)
{
    const std::string& file = File300K();
    struct Case {
        const char* name;
        sim::Fault fault;
        int sendTimeoutMs;
        bool delivered;
    };
    sim::Fault reset;
    reset.kind = sim::FaultKind::RefuseConnections;
    sim::Fault smallBuffer;
    smallBuffer.kind = sim::FaultKind::StopReading;
    smallBuffer.stopReadingAfter = 4096;
    smallBuffer.receiveBufferBytes = 4096;
    const Case cases[] = {
        {"a printer that takes everything", sim::Fault{}, kLongMs, true},
        {"a printer that accepts and resets at once", reset, kLongMs, false},
        {"a printer with a small buffer that stops reading after 4 KiB", smallBuffer, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.ClearReceived();
        // A reset that came back before the connect completed would fail the open instead (on a
        // busy machine nearly every time): the printer resets the connection once it is open.
        const bool resets = c.fault.kind == sim::FaultKind::RefuseConnections;
        printer.SetFault(resets ? sim::Fault{} : c.fault);
        UpdateLinkSettings([&c](LinkSettings& s) { s.sendTimeoutMs = c.sendTimeoutMs; });
        RalvoPrinter p;
        const size_t before = printer.ConnectionCount();
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        if (resets) {
            ASSERT_TRUE(printer.WaitForConnections(before + 1, kEventWaitMs));
            printer.SetFault(c.fault);
            ASSERT_TRUE(printer.WaitForConnectionsEnded(before + 1, kEventWaitMs));
        }
        const auto start = Clock::now();
        const FileSend r = SendLikeThePages(p, file);
        EXPECT_LT(MsSince(start), kLongMs / 2) << "the send ended well before the long time-out";
        EXPECT_EQ(r.ok, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(r.confirmed, file.size());
            p.ClosePort();
            EXPECT_TRUE(printer.WaitForReceived(file.size(), kEventWaitMs));
            EXPECT_EQ(printer.Received(), file);
            continue;
        }
        EXPECT_LT(r.confirmed, file.size() / 2) << "most of the file never reached the printer";
        EXPECT_LE(r.confirmed, r.failedAt + 1024);
        EXPECT_GE(r.confirmed, r.failedAt);
        // Whatever the printer read, its side had acknowledged.
        EXPECT_LE(printer.Received().size(), r.confirmed);
        if (c.fault.kind == sim::FaultKind::StopReading) {
            EXPECT_GE(r.confirmed, c.fault.stopReadingAfter) << "what the printer read was confirmed";
        } else {
            EXPECT_TRUE(p.PeerClosed()) << "a reset connection brings nothing more";
            p.WaitReply(kLongMs, "\r\n");
            EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
        }
        // The connection a send failed on takes nothing more, at once.
        const auto again = Clock::now();
        EXPECT_EQ(p.SendBuffer(file.data(), 1024), 0);
        EXPECT_EQ(p.LastSentBytes(), 0u);
        EXPECT_LT(MsSince(again), kLongMs / 2);
        p.ClosePort();
        printer.SetFault(sim::Fault{});
    }
}

// A file sent as Send File sends it: a stream of 1024-byte pieces, the tail byte by byte, its
// delivery confirmed once at its end.
struct StreamSend {
    bool ok = false;
    size_t delivered = 0;  // DeliveredBytes after it
};

StreamSend StreamLikeSendFile(RalvoPrinter& p, const std::string& data)
{
    StreamSend r;
    const size_t whole = data.size() - data.size() % 1024;
    size_t sent = 0;
    bool failed = false;
    while (sent < data.size() && !failed) {
        const long piece = sent < whole ? 1024 : 1;
        failed = p.SendStream(data.data() + sent, piece) == 0;
        if (!failed) sent += static_cast<size_t>(piece);
    }
    r.ok = !failed && p.ConfirmDelivery();
    r.delivered = p.DeliveredBytes();
    return r;
}

// A printer that reads everything, acknowledges it and resets the connection at once (as a printer
// does that restarts to take a new image) got the whole file: the send succeeds and every byte
// counts as delivered, however the reset falls against the send's last look at the socket (many
// rounds, to meet the different orders). One that resets half way fails, naming what it
// acknowledged.
TEST_F(LinkDelivery, AResetAfterEveryByteWasAcknowledgedStillCountsAsDelivered)
{
    const std::string& file = File300K();
    // The printer resets once this program's system took its acknowledgement of the last byte.
    std::atomic<int> programSocket{-1};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        printer.ClearReceived();
        programSocket = -1;
        sim::Fault readAllThenReset;
        readAllThenReset.kind = sim::FaultKind::DropMidReply;
        readAllThenReset.dropAfterReceived = file.size();
        readAllThenReset.resetOnDrop = true;
        readAllThenReset.acknowledgementTaken = [&programSocket] {
            return platform::TcpUnacknowledged(programSocket.load()) == 0;
        };
        printer.SetFault(readAllThenReset);
        RalvoPrinter p;
        const size_t before = printer.ConnectionsEnded();
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        programSocket = p.Web.Com.Socket.StreamSocket;
        const StreamSend r = StreamLikeSendFile(p, file);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.delivered, file.size());
        ASSERT_TRUE(printer.WaitForConnectionsEnded(before + 1, kEventWaitMs));
        EXPECT_EQ(printer.Received(), file);
        // Once the reset is seen, the count stands.
        p.WaitReply(kLongMs, "\r\n");
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
        EXPECT_EQ(p.DeliveredBytes(), file.size());
        p.ClosePort();
    }

    // Half way: a printer with a small buffer, so that its system can never have taken the rest
    // before it resets. TCP promises no more than this: the send fails, and what counts as
    // delivered is at most what the printer read and its buffer held unread. (Its system need
    // not have acknowledged all it read: an acknowledgement it still held back when it reset is
    // never sent, as a reset's own acknowledgement counts for nothing.)
    constexpr int kPrinterBuffer = 4096;
    printer.ClearReceived();
    sim::Fault halfThenReset;
    halfThenReset.kind = sim::FaultKind::DropMidReply;
    halfThenReset.dropAfterReceived = file.size() / 2;
    halfThenReset.resetOnDrop = true;
    halfThenReset.startReceiveBuffer = kPrinterBuffer;
    printer.SetFault(halfThenReset);
    RalvoPrinter p;
    const size_t before = printer.ConnectionsEnded();
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    const StreamSend r = StreamLikeSendFile(p, file);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(printer.WaitForConnectionsEnded(before + 1, kEventWaitMs));
    EXPECT_EQ(printer.Received(), file.substr(0, file.size() / 2));
    EXPECT_LT(r.delivered, file.size());
    // The system doubles the buffer asked for; twice that again is still far below the half left.
    EXPECT_LE(r.delivered, file.size() / 2 + 4 * kPrinterBuffer) << "no more than the printer read and held";
    EXPECT_TRUE(p.PeerClosed());
    p.ClosePort();
}

// The wait for acknowledgements wakes on the printer's data but leaves it to be read, and a reply
// nobody has read yet (which keeps the connection readable) does not turn the wait into a spin: a
// send the printer never acknowledges waits out its time-out using little CPU, and the reply is
// still there after it.
TEST_F(LinkDelivery, AnUnreadReplyNeitherGetsLostNorSpinsTheWaitForAcknowledgements)
{
    printer.SetReply("PING", "pong\r\n");
    sim::Fault stopsReading;
    stopsReading.kind = sim::FaultKind::StopReading;
    stopsReading.stopReadingAfter = 6;   // "PING" CR LF
    stopsReading.receiveBufferBytes = 4096;
    printer.SetFault(stopsReading);
    UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = 1000; });
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    ASSERT_EQ(p.SendCommand("PING"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the reply is in by now
    const std::string more(8 * 1024, 'm');
    const auto start = Clock::now();
    const long long cpuBefore = CpuMs();
    EXPECT_EQ(p.SendBuffer(more.data(), static_cast<long>(more.size())), 0);
    EXPECT_GE(MsSince(start), 900) << "the wait lasted its time-out";
    EXPECT_LT(CpuMs() - cpuBefore, 400) << "nothing spun";
    EXPECT_EQ(p.WaitReply(kEventWaitMs, "pong"), "pong\r\n");
    p.ClosePort();
}

// The wait for a stream's delivery to a printer that drains slowly, or that pauses, looks less
// often the longer it waits, yet ends soon after the printer took the last byte, and serves the
// window all the while: a printer with a small buffer that takes 128 KiB a second, and one that
// takes nothing for a second and then everything at once.
TEST_F(LinkDelivery, TheWaitForASlowPrintersDeliveryEndsSoonAfterItTookTheLastByte)
{
    const std::string file(256 * 1024, 'w');
    struct Case {
        const char* name;
        size_t readRate;   // bytes a second; 0: as fast as they come
        int pauseMs;       // the printer reads nothing for this long first
    };
    const Case cases[] = {{"slow printer", 128 * 1024, 0}, {"printer that pauses", 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.ClearReceived();
        printer.SetReadRate(c.readRate);
        sim::Fault fault;
        if (c.pauseMs > 0) {
            fault.kind = sim::FaultKind::StopReading;
            fault.stopReadingAfter = 0;
        }
        fault.receiveBufferBytes = 4096;
        fault.startReceiveBuffer = 4096;
        printer.SetFault(fault);
        int served = 0;
        bool paused = c.pauseMs > 0;
        Clock::time_point start = Clock::now();
        UpdateLinkSettings([&](LinkSettings& s) {
            s.pump = [&] {
                ++served;
                if (paused && MsSince(start) >= c.pauseMs) {
                    printer.SetFault(sim::Fault{});
                    paused = false;
                }
            };
        });
        RalvoPrinter p;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        start = Clock::now();
        const StreamSend r = StreamLikeSendFile(p, file);
        const Clock::time_point ended = Clock::now();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.delivered, file.size());
        ASSERT_TRUE(printer.WaitForReceived(file.size(), kEventWaitMs));
        const std::vector<sim::Printer::Arrival> arrivals = printer.ArrivalsOfConnection(0);
        ASSERT_FALSE(arrivals.empty());
        const Clock::time_point lastRead{std::chrono::microseconds(arrivals.back().microseconds)};
        const long long lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - lastRead).count();
        EXPECT_LT(lateMs, 300) << "the wait ended soon after the last byte";
        const long long waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - start).count();
        EXPECT_GE(waitedMs, 900) << "the printer took its time";
        EXPECT_GE(served, waitedMs / 100) << "the window was served all the while";
        p.ClosePort();
        printer.SetReadRate(0);
    }
}

// A send on a worker thread, blocked on a printer that takes nothing, the wait for a stream's
// delivery to it, a device write blocked on a line that takes nothing, and a connect to a printer
// that never accepts: the thread's stop request ends each soon after, without the stalled-write
// question.
TEST_F(LinkDelivery, AStopRequestEndsASendBlockedOnAPrinter)
{
    FakeSystem fake;
    fake.Install();
    sim::Printer serial;
    fake.AddUsbPrinter(0, serial.OpenPty(), "MDL:RL4;", "", "STALL");
    sim::Fault stopped;
    stopped.kind = sim::FaultKind::StopReading;
    stopped.stopReadingAfter = 1024;
    sim::Fault neverAccepts;
    neverAccepts.kind = sim::FaultKind::NeverAccept;
    enum class Blocked { Send, Delivery, DeviceWrite, Connect };
    struct Case {
        const char* name;
        Blocked in;
    };
    const Case cases[] = {{"network send", Blocked::Send},
                          {"wait for a stream's delivery", Blocked::Delivery},
                          {"USB device write", Blocked::DeviceWrite},
                          {"connect", Blocked::Connect}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.name);
        const bool network = c.in != Blocked::DeviceWrite;
        printer.SetFault(c.in == Blocked::Connect ? neverAccepts : stopped);
        sim::Fault stall;
        stall.kind = sim::FaultKind::StallReader;
        serial.SetFault(stall);
        std::atomic<bool> stop{false};
        UpdateLinkSettings([&stop](LinkSettings& s) {
            s.stopRequested = [&stop] { return stop.load(); };
            s.connectTimeoutMs = kLongMs;
        });
        std::atomic<bool> started{false};
        std::atomic<long> result{-1};
        Clock::time_point endedAt;   // read after the join
        std::thread worker([&] {
            RalvoPrinter p;
            p.RememberConnection = false;
            if (c.in == Blocked::Connect) {
                started = true;
                result = p.OpenNetwork("127.0.0.1", port);
                endedAt = Clock::now();
                return;
            }
            if ((network ? p.OpenNetwork("127.0.0.1", port) : p.OpenUsb("RL4#STALL")) != 1) return;
            // A first write that the device takes whole, so the stalled one is not the first.
            if (!network && p.SendCommand("HELLO") == 0) return;
            if (c.in == Blocked::Delivery) {
                // The system takes the stream; the printer acknowledges a few KiB of it.
                const std::string piece(64 * 1024, 'S');
                if (p.SendStream(piece.data(), static_cast<long>(piece.size())) != 1) return;
                started = true;
                result = p.ConfirmDelivery() ? 1 : 0;
                endedAt = Clock::now();
                p.ClosePort();
                return;
            }
            started = true;
            const std::string big(64 * 1024 * 1024, 'S');
            result = p.SendBuffer(big.data(), static_cast<long>(big.size()));
            endedAt = Clock::now();
            p.ClosePort();
        });
        for (int i = 0; i < kEventWaitMs / 10 && !started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool began = started.load();
        if (began) std::this_thread::sleep_for(std::chrono::milliseconds(500));   // blocked by now
        const Clock::time_point stoppedAt = Clock::now();
        stop = true;
        worker.join();
        ASSERT_TRUE(began);
        EXPECT_EQ(result.load(), 0);
        const auto endedAfterStopMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count();
        EXPECT_GE(endedAfterStopMs, 0) << "nothing ended the wait before the stop";
        EXPECT_LT(endedAfterStopMs, 10000) << "the stop ended the wait well before its time-out";
        EXPECT_EQ(asked.load(), 0);
        printer.SetFault(sim::Fault{});
        serial.SetFault(sim::Fault{});
    }
}

// Devices that refuse every write: a full device (ENOSPC) and a USB printer whose other end went
// away (EIO). The write fails at once, without spinning, without the stalled-write question; the
// port closes and a reply wait after it ends at once.
TEST_F(LinkDelivery, ADeviceThatRefusesWritesFailsThemAtOnce)
{
    FakeSystem fake;
    fake.Install();
    // The other end of a pseudo-terminal, closed once the program has the device open.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string unplugged = ::ptsname(master);
    fake.AddUsbPrinter(0, "/dev/full", "MDL:RL4;", "", "FULL");
    fake.AddUsbPrinter(1, unplugged, "MDL:RL4;", "", "GONE");

    struct Case {
        const char* name;
        const char* usbName;
    };
    int served = 0;
    UpdateLinkSettings([&served](LinkSettings& s) { s.pump = [&served] { ++served; }; });
    for (const Case c : {Case{"full device", "RL4#FULL"}, Case{"unplugged printer", "RL4#GONE"}}) {
        SCOPED_TRACE(c.name);
        RalvoPrinter p;
        ASSERT_EQ(p.OpenUsb(c.usbName), 1);
        if (std::string(c.usbName) == "RL4#GONE") ::close(master);
        const auto start = Clock::now();
        const long long cpuBefore = CpuMs();
        served = 0;
        // The first write after the open and a later one alike.
        EXPECT_EQ(p.SendCommand("\r\n~B\r\n"), 0);
        EXPECT_FALSE(p.IsOpen()) << "the port is closed";
        EXPECT_TRUE(p.PeerClosed());
        EXPECT_EQ(p.SendCommand("\r\n~B\r\n"), 0);
        const std::string reply = p.WaitReply(kLongMs, "\r\n");
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
        EXPECT_EQ(reply, "");
        EXPECT_LT(MsSince(start), kLongMs / 2) << "the write failed well before the write wait";
        EXPECT_LT(CpuMs() - cpuBefore, 2000) << "nothing spun";
        EXPECT_LT(served, 10) << "no wait ran";
        EXPECT_EQ(asked.load(), 0);
        p.ClosePort();
    }
}

}  // namespace
