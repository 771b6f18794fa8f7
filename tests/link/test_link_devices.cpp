// USB printing devices, serial ports and parallel ports, on a fake sysfs tree whose device nodes
// lead to the simulated printer's pseudo-terminals.
#include "link/RalvoPrinter.h"
#include "link/LinkState.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "tools/Simulator.h"

#include "link/IdentifyAnswer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class LinkDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        fake.Install();
    }
    void TearDown() override { ResetLinkState(); }

    FakeSystem fake;
};

TEST_F(LinkDevices, UsbPrintersAreListedByDescriptionAndSerial)
{
    sim::Printer a, b, c, d;
    fake.AddUsbPrinter(0, a.OpenPty(), "MFG:Ralvo;MDL:Label Printer;CLS:PRINTER;", "Other Name", "A1B2");
    // No device ID: the product string stands in.
    fake.AddUsbPrinter(3, b.OpenPty(), "", "RL4 Thermal", "S3");
    // Neither: not listed.
    fake.AddUsbPrinter(5, c.OpenPty(), "", "", "S5");
    // Not served by usblp: not a printing device.
    fake.AddUsbPrinter(7, d.OpenPty(), "MDL:Modem;", "", "S7", true, "cdc_acm");

    RalvoPrinter p;
    std::vector<std::string> names = p.ListUsbPrinters();
    EXPECT_EQ(names, (std::vector<std::string>{"Label Printer#A1B2", "RL4 Thermal#S3"}));
}

TEST_F(LinkDevices, LongNamesAreCutInTheDescriptionAndStillOpen)
{
    sim::Printer a;
    const std::string serial = "SER-0123456789";
    fake.AddUsbPrinter(0, a.OpenPty(), "MDL:An Extremely Long Model Description For A Label Printer;", "", serial);
    RalvoPrinter p;
    auto names = p.ListUsbPrinters();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 49u);
    EXPECT_EQ(names[0].substr(names[0].size() - serial.size() - 1), "#" + serial);
    EXPECT_EQ(p.OpenUsb(names[0]), 1);
    p.ClosePort();
}

TEST_F(LinkDevices, UsbOpenByNameExchangesAndGivesThePortNumber)
{
    sim::Printer printer;
    sim::Identity id;
    id.bootForm = true;
    printer.SetIdentity(id);
    fake.AddUsbPrinter(4, printer.OpenPty(), "MDL:RL4;", "", "XYZ");

    RalvoPrinter p;
    ASSERT_EQ(p.OpenUsb("RL4#XYZ"), 1);
    EXPECT_EQ(p.GetUsbPortNumber(), "005");
    EXPECT_EQ(p.GetPortKind(), "USB");
    EXPECT_EQ(p.GetPortLabel(), "RL4#XYZ");
    EXPECT_GT(p.SendCommand("\r\n~B\r\n"), 0);
    std::string reply = p.WaitReply(5000, "F/W");
    p.ClosePort();
    EXPECT_NE(reply.find("F/W : RL4 G1.001\r\n"), std::string::npos) << reply;
    EXPECT_EQ(printer.Received(), "\r\n~B\r\n\r\n");
    RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(r.Kind, 4);
    EXPECT_EQ(r.Name, "RL4#XYZ");
}

TEST_F(LinkDevices, UsbOpenWithoutMatchLeavesTheCurrentConnection)
{
    sim::Printer usb, tcp;
    fake.AddUsbPrinter(0, usb.OpenPty(), "MDL:RL4;", "", "XYZ");
    uint16_t port = tcp.ListenTcp("127.0.0.1", 0);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_EQ(p.OpenUsb("RL4#NOPE"), 0);
    EXPECT_EQ(GetRememberedConnection().Kind, 4) << "the failed open is still remembered";
    p.SendCommand("STILL-HERE");
    EXPECT_TRUE(tcp.WaitForLine("STILL-HERE", kEventWaitMs));
    p.ClosePort();
    // A name without "#" looks for a printer without a serial.
    EXPECT_EQ(p.OpenUsb("RL4"), 0);
}

TEST_F(LinkDevices, FirstUsbPrinterByNumberEvenWithoutDescription)
{
    RalvoPrinter p;
    EXPECT_EQ(p.OpenByNumber(6), 0) << "no USB printer attached";
    sim::Printer printer;
    fake.AddUsbPrinter(2, printer.OpenPty(), "", "", "", false);
    ASSERT_EQ(p.OpenByNumber(6), 1);
    EXPECT_EQ(p.GetPortKind(), "USB");
    p.SendCommand("N6");
    EXPECT_TRUE(printer.WaitForLine("N6", kEventWaitMs));
    p.ClosePort();
}

TEST_F(LinkDevices, SerialPortsAreListedInOrderAndUsbSerialMarked)
{
    sim::Printer s0, s1, u0, a0;
    fake.AddSerialPort("ttyUSB0", u0.OpenPty(), "ftdi_sio");
    fake.AddSerialPort("ttyS1", s1.OpenPty(), "serial8250", "4");
    fake.AddSerialPort("ttyS0", s0.OpenPty(), "serial8250", "4");
    fake.AddSerialPort("ttyS2", s0.OpenPty(), "serial8250", "0");  // no UART behind it
    fake.AddSerialPort("ttyACM0", a0.OpenPty(), "cdc_acm");
    fake.AddVirtualTty("tty1");
    RalvoPrinter p;
    EXPECT_EQ(p.ListComPorts(), (std::vector<std::string>{"COM1", "COM2", "COM3 (USB)", "COM4"}));
}

TEST_F(LinkDevices, SerialOpenAppliesLineSettingsAndBaudRate)
{
    sim::Printer printer;
    fake.AddSerialPort("ttyS0", printer.OpenPty(), "serial8250", "4");
    fake.AddSerialPort("ttyUSB0", printer.OpenPty(), "ftdi_sio");

    RalvoPrinter p;
    // The listed name with its marker opens COM2; the cut name keeps a blank, which is fine.
    ASSERT_EQ(p.OpenByName("COM2 (USB)"), 1);
    auto line = printer.PtyLineSettings();
    EXPECT_EQ(line.baud, 9600);
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_TRUE(line.xonXoff);
    EXPECT_TRUE(line.raw);
    EXPECT_NE(p.SetBaudRate(19200), 0);
    EXPECT_EQ(printer.PtyLineSettings().baud, 19200);
    EXPECT_EQ(p.GetPortLabel(), "COM2 (USB) : 19200");
    p.SendCommand("\r\n~B\r\n");
    EXPECT_EQ(p.WaitReply(5000, "RL4"), "RL4 G1.001\r\n");
    p.ClosePort();

    // Reopen applies the remembered baud rate again.
    ASSERT_EQ(p.Reopen(), 1);
    EXPECT_EQ(printer.PtyLineSettings().baud, 19200);
    p.ClosePort();

    EXPECT_EQ(p.OpenByName("COM9"), 0) << "no ninth serial port";
}

TEST_F(LinkDevices, SerialReadInReplyModeTakesOneByte)
{
    sim::Printer printer;
    printer.SetReply("R", "REPLY\r\n");
    fake.AddSerialPort("ttyS0", printer.OpenPty(), "serial8250", "4");
    RalvoPrinter p;
    ASSERT_EQ(p.OpenByNumber(1), 1);
    EXPECT_EQ(p.GetPortLabel(), "COM1 : 9600");
    p.SendCommand("R");
    ASSERT_TRUE(printer.WaitForLine("R", kEventWaitMs));
    p.SetReplyMode(1);
    std::string first;
    // Each read waits about 10 ms; the printer answers once it is scheduled.
    for (int i = 0; i < kEventWaitMs / 10 && first.empty(); ++i) first = p.ReadChunk();
    EXPECT_EQ(first, "R");
    p.SetReplyMode(0);
    std::string rest;
    for (int i = 0; i < 5 && rest.size() < 6; ++i) rest += p.ReadChunk();
    EXPECT_EQ(rest, "EPLY\r\n");
    p.ClosePort();
}

TEST_F(LinkDevices, OpeningADeviceDropsWhatThePrinterSaidBeforeIt)
{
    // The printer answers after the program has closed the port: on a serial line (and a USB
    // printing device) that answer waits to be read by the next open, where it would be taken
    // for the answer to the next query.
    sim::Printer serial, usb;
    for (sim::Printer* printer : {&serial, &usb}) printer->SetReply("LATE", "the late rest of an earlier answer\r\n");
    fake.AddSerialPort("ttyS0", serial.OpenPty(), "serial8250", "4");
    fake.AddUsbPrinter(0, usb.OpenPty(), "MDL:RL4;", "", "S1");
    const struct {
        const char* what;
        sim::Printer& printer;
        std::function<int(RalvoPrinter&)> open;
    } ports[] = {
        {"serial", serial, [](RalvoPrinter& p) { return p.OpenByNumber(1); }},
        {"USB", usb, [](RalvoPrinter& p) { return p.OpenUsb("RL4#S1"); }},
    };
    for (const auto& port : ports) {
        SCOPED_TRACE(port.what);
        RalvoPrinter p;
        ASSERT_EQ(port.open(p), 1);
        p.SendCommand("LATE");
        ASSERT_TRUE(port.printer.WaitForLine("LATE", kEventWaitMs));
        p.ClosePort();
        // The simulator answers at once; its answer now waits on the line.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(port.open(p), 1);
        p.SendCommand("\r\n~B\r\n");
        const std::string reply = p.WaitReply(5000, "G1.001");
        p.ClosePort();
        EXPECT_EQ(reply, "RL4 G1.001\r\n") << "only the answer to the query sent after the open";
    }
}

TEST_F(LinkDevices, ParallelPortsByNumber)
{
    sim::Printer printer;
    fake.AddParallelPort(1, printer.OpenPty());
    RalvoPrinter p;
    ASSERT_EQ(p.OpenByNumber(5), 1);
    EXPECT_EQ(p.GetPortLabel(), "LPT2");
    p.SendCommand("LPT");
    EXPECT_TRUE(printer.WaitForLine("LPT", kEventWaitMs));
    p.ClosePort();
    EXPECT_EQ(p.OpenByNumber(0), 0) << "no first parallel port";
    // Numbers arrive by their first digit: 12 opens COM1 and is remembered without kind or label.
    EXPECT_EQ(p.OpenByNumber(12), 0);
    EXPECT_EQ(p.GetPortKind(), "");
    EXPECT_EQ(p.GetPortLabel(), "");
    EXPECT_EQ(GetLastDeviceName(), "COM1");
}

class StalledWrites : public LinkDevices {
protected:
    void SetUp() override
    {
        LinkDevices::SetUp();
        fake.AddSerialPort("ttyS0", printer.OpenPty(), "serial8250", "4");
        UpdateLinkSettings([this](LinkSettings& s) {
            s.writeWaitMs = 50;
            s.askContinueStalledWrite = [this] {
                ++asked;
                return answers.empty() ? false : (answers.pop_back(), true);
            };
        });
    }

    // Opens COM1, gets one line through (so the next write is no longer the first after the open),
    // then the printer stops reading.
    void OpenPastTheFirstWriteThenStall(RalvoPrinter& p)
    {
        ASSERT_EQ(p.OpenByName("COM1"), 1);
        ASSERT_EQ(p.SendCommand("FIRST"), 7);
        ASSERT_TRUE(printer.WaitForLine("FIRST", kEventWaitMs));
        sim::Fault stall;
        stall.kind = sim::FaultKind::StallReader;
        printer.SetFault(stall);
    }

    sim::Printer printer;
    std::atomic<int> asked{0};
    std::vector<bool> answers;
    std::string big = std::string(4 << 20, 'B');
};

TEST_F(StalledWrites, FirstWriteAfterOpenIsGivenUpWithoutAsking)
{
    sim::Fault stall;
    stall.kind = sim::FaultKind::StallReader;
    printer.SetFault(stall);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenByName("COM1"), 1);
    EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
    EXPECT_EQ(asked, 0);
    p.ClosePort();
}

TEST_F(StalledWrites, LaterWriteAsksAndNoFailsTheSendKeepingThePartialCount)
{
    RalvoPrinter p;
    ASSERT_NO_FATAL_FAILURE(OpenPastTheFirstWriteThenStall(p));
    answers = {true};  // Yes once, then No
    long sent = p.SendBuffer(big.data(), static_cast<long>(big.size()));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(sent, 0) << "a write given up is a failed send";
    EXPECT_GT(p.LastSentBytes(), 0u);
    EXPECT_LT(p.LastSentBytes(), big.size());
    p.ClosePort();
}

TEST_F(StalledWrites, WriteThatResumesNeedsNoAnswer)
{
    RalvoPrinter p;
    ASSERT_NO_FATAL_FAILURE(OpenPastTheFirstWriteThenStall(p));
    // The user says Yes, and meanwhile the printer starts reading again.
    UpdateLinkSettings([this](LinkSettings& s) {
        s.askContinueStalledWrite = [this] {
            ++asked;
            printer.SetFault(sim::Fault{});
            return true;
        };
    });
    const std::string data(1 << 20, 'D');
    EXPECT_EQ(p.SendBuffer(data.data(), static_cast<long>(data.size())), static_cast<long>(data.size()));
    EXPECT_GE(asked, 1);
    p.ClosePort();
    EXPECT_TRUE(printer.WaitForReceived(7 + data.size(), kEventWaitMs));
}

}  // namespace

namespace {

TEST_F(StalledWrites, ClosingTheProgramEndsAStalledWriteWithoutAsking)
{
    RalvoPrinter p;
    ASSERT_NO_FATAL_FAILURE(OpenPastTheFirstWriteThenStall(p));
    int served = 0;
    UpdateLinkSettings([&served](LinkSettings& s) {
        s.writeWaitMs = 60000;
        s.pump = [&served] {
            // The window is closed while the write waits for the printer.
            if (++served == 10) SetLinkShuttingDown(true);
        };
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_GE(served, 10) << "the write serves the user interface while it waits";
    EXPECT_EQ(asked, 0) << "nothing is asked once the program is closing";
    p.ClosePort();
}

TEST_F(StalledWrites, AWriteGivenUpOnAUsbPrinterClosesWithoutWaitingForIt)
{
    sim::Printer usb;
    fake.AddUsbPrinter(1, usb.OpenPty(), FakeSystem::PrinterDeviceId("RL4"), "RL4", "S1");
    RalvoPrinter p;
    const std::vector<std::string> names = p.ListUsbPrinters();
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(p.OpenUsb(names[0]), 1);
    ASSERT_EQ(p.SendCommand("FIRST"), 7);
    ASSERT_TRUE(usb.WaitForLine("FIRST", kEventWaitMs));
    sim::Fault stall;
    stall.kind = sim::FaultKind::StallReader;
    usb.SetFault(stall);
    EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);   // the answer is No
    EXPECT_EQ(asked, 1);
    // A printer that stopped reading is not given the time a working one gets to finish.
    const auto start = std::chrono::steady_clock::now();
    p.ClosePort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(p.IsOpen());
}

TEST_F(StalledWrites, ADeviceThatGoesAwayEndsTheReplyWaitAtOnce)
{
    RalvoPrinter p;
    ASSERT_EQ(p.OpenByName("COM1"), 1);
    sim::Fault silent;
    silent.kind = sim::FaultKind::Silence;
    printer.SetFault(silent);
    p.SendCommand("~B");
    ASSERT_TRUE(printer.WaitForLine("~B", kEventWaitMs));
    printer.Stop();   // both ends of the pseudo-terminal go
    const auto start = std::chrono::steady_clock::now();
    p.WaitReply(60000, "\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
    p.ClosePort();
}

}  // namespace

namespace {

// ---- Silences on every link ------------------------------------------------------------------
// The same printer as a USB printing device, as serial port COM1 and on TCP: a reply wait sees
// the printer's silence as soon as it has lasted its time, on every link, and serves the window
// while it waits.

using Clock = std::chrono::steady_clock;

// The silence the waits below end by.
constexpr int kSilenceMs = 1000;
// How much later than its silence a wait may end on a loaded machine (generous: bench_link
// measures the speed). What shows a device read that waits most of a second for data is the
// window served only two or three times in a silence (kLeastServes).
constexpr int kLateMs = 900;
// The window is served at least this often during one silence (each read waits about 10 ms).
constexpr int kLeastServes = 10;

const std::string kMileage = "\r\nTPH Mileage : 12.5 km\r\nCut Count : 7\r\n";

class LinkSilence : public LinkDevices {
protected:
    void SetUp() override
    {
        LinkDevices::SetUp();
        printer.SetReply("MILEAGE", kMileage);
        printer.SetLineObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mu);
            if (line == "MILEAGE") asked = Clock::now();
        });
        fake.AddUsbPrinter(0, printer.OpenPty(), FakeSystem::PrinterDeviceId("RL4"), "RL4", "S1");
        fake.AddSerialPort("ttyS0", printer.OpenPty(), "serial8250", "4");
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        UpdateLinkSettings([this](LinkSettings& s) {
            s.pump = [this] { ++serves; };
            s.idleQuietMs = kSilenceMs;
        });
    }
    void TearDown() override
    {
        printer.SetLineObserver(nullptr);
        printer.Stop();
        LinkDevices::TearDown();
    }

    struct Link {
        const char* name;
        std::function<int(RalvoPrinter&)> open;
    };
    std::vector<Link> Links()
    {
        return {{"USB", [](RalvoPrinter& p) { return p.OpenUsb("RL4#S1"); }},
                {"serial", [](RalvoPrinter& p) { return p.OpenByName("COM1"); }},
                {"TCP", [this](RalvoPrinter& p) { return p.OpenNetwork("127.0.0.1", port); }}};
    }
    Clock::time_point Asked()
    {
        std::lock_guard<std::mutex> lock(mu);
        return asked;
    }

    sim::Printer printer;
    uint16_t port = 0;
    std::atomic<int> serves{0};
    std::mutex mu;
    Clock::time_point asked;
};

// A printer that answers at once: the wait gives the whole reply and ends by the silence after
// it, within moments of that silence having lasted its time from the printer's answer, on every
// link alike; a read until idle ends at the first quiet gap after the reply.
TEST_F(LinkSilence, AReplyThatComesAtOnceEndsItsWaitWhenItsSilenceHasLasted)
{
    for (const Link& link : Links()) {
        SCOPED_TRACE(link.name);
        RalvoPrinter p;
        p.RememberConnection = false;
        ASSERT_EQ(link.open(p), 1);
        ASSERT_GT(p.SendCommand("MILEAGE"), 0);
        serves = 0;
        EXPECT_EQ(p.WaitReply(kSilenceMs, ""), kMileage);
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        EXPECT_LT(MsSince(Asked()), kSilenceMs + kLateMs) << "the silence was seen late";
        EXPECT_GE(serves, kLeastServes) << "the window was not served while the printer was silent";

        ASSERT_GT(p.SendCommand("MILEAGE"), 0);
        EXPECT_EQ(p.ReadUntilIdle(), kMileage);
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        EXPECT_LT(MsSince(Asked()), kIdleGapMs + kLateMs);
        p.ClosePort();
    }
}

// A printer that says nothing: every reader ends once the silence has lasted its time, counted
// in time and not in reads, serving the window meanwhile.
TEST_F(LinkSilence, EveryReaderOfASilentPrinterEndsAtItsSilence)
{
    struct Reader {
        const char* name;
        std::function<std::string(RalvoPrinter&)> read;
    };
    const Reader readers[] = {
        {"WaitReply", [](RalvoPrinter& p) { return p.WaitReply(kSilenceMs, "\r\n"); }},
        {"WaitIdentifyReply", [](RalvoPrinter& p) { return p.WaitIdentifyReply(kSilenceMs, "", kFirmwareLineMarkers); }},
        {"ReadAll", [](RalvoPrinter& p) { return p.ReadAll(); }},
    };
    for (const Link& link : Links()) {
        RalvoPrinter p;
        p.RememberConnection = false;
        ASSERT_EQ(link.open(p), 1);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(link.name) + ", " + reader.name);
            serves = 0;
            const auto start = Clock::now();
            EXPECT_EQ(reader.read(p), "");
            const long long took = MsSince(start);
            EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
            EXPECT_GE(took, kSilenceMs - 1);
            EXPECT_LT(took, kSilenceMs + kLateMs) << "the silence was seen late";
            EXPECT_GE(serves, kLeastServes) << "the window was not served while the printer was silent";
        }
        p.ClosePort();
    }
}

}  // namespace
