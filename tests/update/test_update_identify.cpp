// The update controller's identify against simulated printers whose answer arrives in pieces: it
// reads on to the end of the line holding "F/W :" or "Model :" (or the model-and-version line),
// however long the printer pauses inside the answer short of its silence, over USB, serial ports
// and the network; an answer that never becomes whole lists no printer.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/update/Cctrlprinter.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kBootFirmware = "BOOT V1.00\r\nF/W : RL4 G1.001\r\n";
const std::string kBootModel = "BOOT V1.00\r\nModel : RL4\r\n";
// The model's line comes first and ends the answer: the firmware line after it is not waited for.
const std::string kModelThenFirmware = "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 G1.001\r\n";
const std::string kPlain = "RL4 G1.001\r\n";

// What an identification left on the search printer.
struct Identity {
    int ok = 0;
    std::string model, version, text;
    bool cloud = false;
    bool operator==(const Identity& o) const
    {
        return ok == o.ok && model == o.model && version == o.version && text == o.text && cloud == o.cloud;
    }
};

std::ostream& operator<<(std::ostream& out, const Identity& i)
{
    return out << "{" << i.ok << ", " << ::testing::PrintToString(i.model) << ", "
               << ::testing::PrintToString(i.version) << ", " << ::testing::PrintToString(i.text) << ", "
               << i.cloud << "}";
}

Identity Found()
{
    const RalvoPrinter& p = SearchPrinter();
    return Identity{1, p.Model, p.FirmwareVersion, p.IdentifyText, p.CloudFw};
}

Identity OfRecord(const strConnPara& c)
{
    return Identity{1, c.Model, c.FirmwareVersion, "", c.CloudFw != 0};
}

class UpdateIdentify : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        SearchPrinter().RememberConnection = false;
    }
    void TearDown() override
    {
        SearchPrinter().ClosePort();
        ResetLinkState();
    }

    // Identifies the simulated printer as the network search does; gives the result.
    int Identify()
    {
        cCtrlPrinter controller;
        if (SearchPrinter().OpenNetwork("127.0.0.1", port) != 1) return -1;
        return controller.IdentifyPrinter("NET");
    }

    sim::Printer printer;
    uint16_t port = 0;
};

TEST_F(UpdateIdentify, AnAnswerPausedAfterItsMarkerOrInsideTheVersionIsListedWhole)
{
    // Pauses far longer than a read's own wait, well within the printer's silence.
    struct Case {
        std::string answer;
        std::vector<std::string> after;
        Identity expected;
    };
    const Case cases[] = {
        {kBootFirmware, {"F/W :"}, {1, "RL4", "G1.001", "RL4 G1.001", true}},
        {kBootFirmware, {"F/W : RL4 G1."}, {1, "RL4", "G1.001", "RL4 G1.001", true}},
        {kBootFirmware, {"F/W :", "F/W : RL4 G1."}, {1, "RL4", "G1.001", "RL4 G1.001", true}},
        {kBootFirmware, {"BOOT V1.00\r"}, {1, "RL4", "G1.001", "RL4 G1.001", true}},
        {kBootModel, {"Model :"}, {1, "RL4", "N/A", "RL4", true}},
        {kPlain, {"RL4 "}, {1, "RL4", "G1.001", "RL4 G1.001", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.after));
        printer.SetReply("~B", c.answer);
        sim::ReplyCuts cuts;
        cuts.after = c.after;
        cuts.pauseMs = 200;
        printer.SetReplyCuts(cuts);
        ASSERT_EQ(Identify(), 1);
        EXPECT_EQ(printer.LastReplyCuts().size(), c.after.size());
        EXPECT_EQ(Found(), c.expected);
    }
}

// A printer whose answer ends at its version, or model, without a line end: its silence ends the
// answer's last line, and the printer is identified in full (the version's last character
// included), as the whole answer identifies it.
TEST_F(UpdateIdentify, AnAnswerEndedByThePrintersSilenceIdentifiesInFull)
{
    // The printer answers at once; the silence after it passes four times as fast.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
    struct Case {
        std::string answer;
        Identity expected;
        std::string emulation;
    };
    const Case cases[] = {
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r\n", {1, "PX-4", "G1.001", "PX-4 G1.001", true}, "QXPL"},
        {"PX-4 Z2.10\r\n", {1, "PX-4", "Z2.10", "PX-4 Z2.10", false}, "QZPL"},
        {"BOOT V1.00\r\nModel : PX-4\r\n", {1, "PX-4", "N/A", "PX-4", true}, "Auto"},
        // Its CR came, its LF never did.
        {"BOOT V1.00\r\nF/W : PX-4 E1.5\r", {1, "PX-4", "E1.5", "PX-4 E1.5", true}, "QEPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answer));
        printer.SetNoFinalLineEnd(c.answer.back() == '\n');
        printer.SetReply("~B", c.answer);
        ASSERT_EQ(Identify(), 1);
        EXPECT_EQ(SearchPrinter().LastWaitEnd, WaitEnd::Inactivity);
        EXPECT_EQ(Found(), c.expected);
        EXPECT_EQ(SearchPrinter().Emulation, c.emulation);
    }
}

// A printer that falls silent short of what its answer must say, closes the connection inside it,
// or never gives one in either form, is no printer found: none of the pieces it sent is taken for
// its identity.
TEST_F(UpdateIdentify, AnAnswerThatNeverBecomesWholeIdentifiesNothing)
{
    // The silence that ends these is the link's inactivity time, on a clock four times as fast.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
    const std::string unfinished[] = {
        "BOOT V1.00\r\nF/W :",             // silent before its model and version
        "BOOT V1.00\r\nF/W :  \r",
        "BOOT V1.00\r\nModel :",
        "BOOT V1.00\r\n",                  // no marker line at all
        "BOOT V1.00",
        "RL4 G1.001 and more\r\n",         // neither form
    };
    for (const std::string& answer : unfinished) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        // A printer found before leaves nothing behind either.
        printer.SetReply("~B", kBootFirmware);
        ASSERT_EQ(Identify(), 1);
        printer.SetReply("~B", answer);
        EXPECT_EQ(Identify(), 0);
        EXPECT_EQ(SearchPrinter().Model, "");
        EXPECT_EQ(SearchPrinter().FirmwareVersion, "");
        EXPECT_EQ(SearchPrinter().IdentifyText, "");
        EXPECT_EQ(SearchPrinter().LastWaitEnd, WaitEnd::Inactivity);
    }
    // A printer that closes the connection once its version has come, before its line end: the
    // answer was cut, not ended by the printer's silence.
    printer.SetReply("~B", kBootFirmware);
    sim::Fault closes;
    closes.kind = sim::FaultKind::DropMidReply;
    closes.dropAfter = kBootFirmware.size() - 2;
    printer.SetFault(closes);
    EXPECT_EQ(Identify(), 0);
    EXPECT_EQ(SearchPrinter().LastWaitEnd, WaitEnd::Closed);
    EXPECT_EQ(SearchPrinter().Model, "");
    printer.SetFault(sim::Fault{});
    // A port that did not open is asked nothing and waits for nothing.
    sim::Printer gone;
    const uint16_t gonePort = gone.ListenTcp("127.0.0.1", 0);
    gone.Stop();
    cCtrlPrinter controller;
    SearchPrinter().OpenNetwork("127.0.0.1", gonePort);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(controller.IdentifyPrinter("NET"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kIdentifyQuietMs / 4));
}

// USB printers, serial ports and network printers whose answer comes in 2 to 12 pieces with
// pauses of up to 40 ms: every search lists each exactly as its answer read whole does.
class UpdateSearchCuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        fake.Install();
        UpdateLinkSettings([](LinkSettings& s) { s.useComTable = true; });
        SearchPrinter().RememberConnection = false;
        modelFolder = fake.AddProgramFolder({{"RL4", "300"}});
        fake.AddUsbPrinter(0, usb.OpenPty(), FakeSystem::PrinterDeviceId("RL4"), "", "S1");
        const std::string pty = serial.OpenPty();
        UpdateLinkSettings([&](LinkSettings& s) {
            platform::SerialPortInfo info;
            info.name = "ttyS0";
            info.devicePath = pty;
            s.comTable.push_back(info);
        });
        netPort = net.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(netPort, 0);
    }
    void TearDown() override
    {
        SearchPrinter().ClosePort();
        ResetLinkState();
    }

    // The printers the search of this kind lists (the network one by the search's own identify
    // of its entry).
    std::vector<Identity> Search(const std::string& kind)
    {
        cCtrlPrinter controller;
        controller.ModelFolder = modelFolder;
        std::vector<Identity> found;
        if (kind == "USB") {
            controller.SearchUSB();
        } else if (kind == "COM") {
            controller.SearchCOM(9600);
        } else {
            SearchPrinter().OpenNetwork("127.0.0.1", netPort);
            if (controller.IdentifyPrinter("NET") == 1) found.push_back(Found());
            return found;
        }
        for (const strConnPara& c : controller.Printers) found.push_back(OfRecord(c));
        return found;
    }
    sim::Printer& PrinterOf(const std::string& kind) { return kind == "USB" ? usb : kind == "COM" ? serial : net; }

    // Sends lines to the device printer of this kind on a port of the test's own and waits until
    // the printer has taken the last: it has given every answer before it in full by then (it
    // answers one line after another), whatever of them nobody read still waiting on the device.
    void SendAndSettle(const std::string& kind, const std::vector<std::string>& lines)
    {
        RalvoPrinter other;
        other.RememberConnection = false;
        if (kind == "USB") {
            const std::vector<std::string> names = other.ListUsbPrinters();
            ASSERT_EQ(names.size(), 1u);
            ASSERT_EQ(other.OpenUsb(names[0]), 1);
        } else {
            ASSERT_EQ(other.OpenByName("COM1"), 1);
        }
        for (const std::string& line : lines) other.SendCommand(line);
        const std::string settled = "~S,SETTLED" + std::to_string(++settles);
        other.SendCommand(settled);
        ASSERT_TRUE(PrinterOf(kind).WaitForLine(settled, 10000));
        other.ClosePort();
    }
    int settles = 0;

    FakeSystem fake;
    std::string modelFolder;
    sim::Printer usb, serial, net;
    uint16_t netPort = 0;
};

TEST_F(UpdateSearchCuts, SlowPiecesListEveryPrinterAsItsWholeAnswerDoes)
{
    size_t cutCount = 0;
    for (const std::string kind : {"USB", "COM", "NET"}) {
        sim::Printer& printer = PrinterOf(kind);
        for (const std::string* answer : {&kBootFirmware, &kBootModel, &kModelThenFirmware, &kPlain}) {
            SCOPED_TRACE(kind + " " + ::testing::PrintToString(*answer));
            printer.SetReply("~B", *answer);
            printer.SetReplyCuts(sim::ReplyCuts{});
            const std::vector<Identity> whole = Search(kind);
            ASSERT_EQ(whole.size(), 1u);
            EXPECT_EQ(whole[0].model, "RL4");
            for (uint64_t seed = 1; seed <= 8; ++seed) {
                printer.SetReplyCuts(sim::ReplyCuts::Slow(seed));
                const std::vector<Identity> got = Search(kind);
                const std::vector<size_t> at = printer.LastReplyCuts();
                cutCount += at.size();
                EXPECT_EQ(got, whole) << "seed " << seed << ", cut at " << ::testing::PrintToString(at);
                // The rest of an answer read only up to its model's line reaches the device after
                // the search; as a search the user starts later would, the next one finds it
                // all there.
                if (kind != "NET") SendAndSettle(kind, {});
            }
        }
    }
    EXPECT_GE(cutCount, 300u);
}

// An answer a device port still holds from an earlier exchange (one nobody read, or the rest of
// one read only up to its model's line) is not taken for the printer's identity.
TEST_F(UpdateSearchCuts, WhatADevicePortStillHoldsIsNoPartOfTheAnswer)
{
    for (const std::string kind : {"USB", "COM"}) {
        SCOPED_TRACE(kind);
        sim::Printer& printer = PrinterOf(kind);
        printer.SetReply("~B", kBootFirmware);
        printer.SetReply("~S,OLD", "XX9 Z9.9\r\n");
        SendAndSettle(kind, {"~S,OLD"});
        const std::vector<Identity> got = Search(kind);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].model, "RL4");
        EXPECT_EQ(got[0].version, "G1.001");
    }
}

}  // namespace

// Printers that answer the search and then trickle a byte every 500 ms without ending their line,
// or whose connection hangs, are no identity once kIdentifyBoundMs has passed; the printers of a
// search are identified at once, so several of them cost one bound, not the sum of theirs, and a
// good printer answering slowly beside them is still listed.
class UpdateSearchBound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        SearchPrinter().RememberConnection = false;
        trickle.kind = sim::FaultKind::Trickle;
        trickle.trickleDelayMs = 500;
    }
    void TearDown() override { ResetLinkState(); }

    // A printer on loopback and its search entry.
    SearchEntry Listen(sim::Printer& printer)
    {
        const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
        EXPECT_NE(port, 0);
        return SearchEntry{"NET", "127.0.0.1", port};
    }

    sim::Fault trickle;
};

TEST_F(UpdateSearchBound, PrintersThatTrickleOrHangCostOneBoundNotTheirSum)
{
    using Clock = std::chrono::steady_clock;
    // One printer identified alone: the trickle ends at the bound, with nothing listed.
    {
        sim::Printer trickling;
        const SearchEntry e = Listen(trickling);
        trickling.SetFault(trickle);
        cCtrlPrinter controller;
        ASSERT_EQ(SearchPrinter().OpenNetwork(e.Port, e.Number), 1);
        const auto start = Clock::now();
        EXPECT_EQ(controller.IdentifyPrinter("NET"), 0);
        const auto took = Clock::now() - start;
        EXPECT_EQ(SearchPrinter().LastWaitEnd, WaitEnd::TimeBound);
        EXPECT_EQ(SearchPrinter().Model, "");
        EXPECT_GE(took, std::chrono::milliseconds(kIdentifyBoundMs - 100));
        EXPECT_LT(took, std::chrono::milliseconds(kIdentifyBoundMs * 2));
    }
    // Three of each beside a good printer answering in pieces with pauses of up to 40 ms.
    sim::Printer good, bad[6];
    good.SetIdentity({true, "RL4", "G1.001"});
    good.SetReplyCuts(sim::ReplyCuts::Slow(7));
    std::vector<SearchEntry> entries;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) entries.push_back(Listen(good));   // listed in the middle of them
        entries.push_back(Listen(bad[i]));
    }
    for (int i = 0; i < 3; ++i) bad[i].SetFault(trickle);
    for (int i = 3; i < 6; ++i) bad[i].SetFault({sim::FaultKind::NeverAccept});
    UpdateLinkSettings([](LinkSettings& s) { s.connectTimeoutMs = 20000; });
    cCtrlPrinter controller;
    const auto start = Clock::now();
    controller.IdentifyAll(entries);
    const auto took = Clock::now() - start;
    ASSERT_EQ(controller.Printers.size(), 1u);
    EXPECT_EQ(controller.Printers[0].NetPort, entries[3].Number);
    EXPECT_EQ(controller.Printers[0].Model, "RL4");
    EXPECT_EQ(controller.Printers[0].FirmwareVersion, "G1.001");
    EXPECT_GE(good.LastReplyCuts().size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bad[i].WaitForLine("~B", 1000)) << "a trickling printer was asked";
    // One after another they would take six bounds at least.
    EXPECT_LT(took, std::chrono::milliseconds(kIdentifyBoundMs * 2)) << "identified one after another";
    for (sim::Printer& p : bad) p.SetFault(sim::Fault{});
}
