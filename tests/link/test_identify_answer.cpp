// The identify answer's end: when a reply holds a whole answer in either form, and the identify
// waits that end there instead of at their time-out, against simulated printers on TCP and on a
// USB device node.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "link/IdentifyAnswer.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "platform/AnsiText.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct AnswerCase {
    const char* text;
    bool firmwareLine;   // whole for the readers that wait for the "F/W" line
    bool eitherLine;     // whole for the update page's identify ("F/W :" or "Model :")
};

TEST(IdentifyAnswer, CompleteOnlyOnceTheReadersAnswerLineHasEnded)
{
    const AnswerCase cases[] = {
        // Model and version: the same for every reader.
        {"PX-4 G1.001\r\n", true, true},
        {"PX-4 G1.001\n", true, true},
        {"PX-4 G1.001\r", false, false},                   // the CR's line end is not whole yet
        {"PX-4 G1.001\rx", true, true},                    // a CR followed by anything ends its line
        {"PX-4 G1.001", false, false},                      // the version may go on
        {"PX-4 G1.0", false, false},
        {"", false, false},
        {"\r\n", false, false},
        {"  PX-4 G1.001 \t\r\n", true, true},             // blanks and controls at the ends aside
        {"PX-4  G1.001\r\n", false, false},                // two blanks: three pieces, no answer
        {"PX-4 G1.001 extra\r\n", false, false},           // three words
        {"PX-4\r\n", false, false},                        // one word
        {"\r\n\r\nPX-4 G1.001\r\n", true, true},          // empty lines before it
        {"junk line here\r\nPX-4 G1.001\r\n", true, true},
        // Boot form.
        {"BOOT V1.00\r\n", false, false},                  // two words, but the boot form's first line
        {"BOOT V1.00\r\nF/W : PX-4 G1.001", false, false},
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r", false, false},
        {"BOOT V1.00\r\nF/W :", false, false},             // the marker's text is not its line
        {"BOOT V1.00\r\nF/W : PX-4 G1.", false, false},
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r\n", true, true},
        {"BOOT V1.00\nF/W : PX-4 G1.001\n", true, true},
        {"BOOT V1.00\r\nF/W:PX-4\r\n", true, false},       // "F/W" without " :"
        // A "Model :" line ends only the update page's wait; the others wait on for "F/W".
        {"BOOT V1.00\r\nModel : PX-4\r\n", false, true},
        {"BOOT V1.00\r\nModel : PX-4\r\nF/W : PX-4 G1.001", false, true},
        {"BOOT V1.00\r\nModel : PX-4\r\nF/W : PX-4 G1.001\r\n", true, true},
        {"BOOT V1.00\r\nPX-4 G1.001\r\n", false, false},   // the boot form waits for its marker line
        {"F/W : PX-4 G1.001\r\n", false, false},           // four words without "BOOT": no answer yet
        {"F/W : PX-4 G1.001\r\nBOOT\r\n", true, true},    // the marker line came before "BOOT"
        {"BOO", false, false},
    };
    const struct {
        const char* name;
        const IdentifyMarkers& markers;
        bool AnswerCase::*expected;
    } readers[] = {{"F/W line", kFirmwareLineMarkers, &AnswerCase::firmwareLine},
                   {"F/W : or Model : line", kFirmwareOrModelLineMarkers, &AnswerCase::eitherLine}};
    for (const auto& r : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + ::testing::PrintToString(std::string(c.text)));
            const bool expected = c.*r.expected;
            EXPECT_EQ(IdentifyAnswerComplete(c.text, r.markers), expected);
            // Fed in pieces of every size, the watch agrees with the whole text at its end and is
            // never complete before the whole answer is.
            const std::string text = c.text;
            for (size_t size = 1; size <= 4 && size <= text.size(); ++size) {
                IdentifyAnswerWatch watch(r.markers);
                bool last = false;
                for (size_t at = 0; at < text.size(); at += size) {
                    last = watch.Add(text.substr(at, size));
                    const std::string sofar = text.substr(0, std::min(text.size(), at + size));
                    if (last) {
                        EXPECT_TRUE(IdentifyAnswerComplete(sofar, r.markers)) << "early at " << sofar.size();
                    }
                }
                EXPECT_EQ(last, expected) << "pieces of " << size;
            }
        }
    }
}

TEST(IdentifyAnswer, ThePrintersSilenceEndsTheLastLine)
{
    const struct {
        const char* text;
        bool firmwareLine;   // whole at silence for the readers that wait for the "F/W" line
        bool eitherLine;     // and for the update page's identify
        const char* firmwareText;   // FirmwareTextOfIdentify, trimmed
    } cases[] = {
        {"PX-4 G1.001", true, true, ""},
        {"PX-4 G1.001\r", true, true, ""},                       // a CR the silence left alone
        {"\r\nPX-4 G1.001", true, true, ""},
        {"PX-4", false, false, ""},                             // one word: no version
        {"PX-4 G1.001 extra", false, false, ""},
        {"", false, false, ""},
        {"\r\n", false, false, ""},
        {"BOOT V1.00", false, false, ""},                       // the boot form's first line only
        {"BOOT V1.00\r\nF/W : PX-4 G1.001", true, true, "PX-4 G1.001"},
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r", true, true, "PX-4 G1.001"},
        {"BOOT V1.00\r\nF/W : PX-4 G1.001\r\n", true, true, "PX-4 G1.001"},
        {"BOOT V1.00\r\nF/W :", false, false, ""},              // fell quiet before its version
        {"BOOT V1.00\r\nF/W : ", false, false, ""},
        {"BOOT V1.00\r\nF/W", false, false, ""},
        {"BOOT V1.00\r\nModel : PX-4", false, true, ""},
        {"BOOT V1.00\r\nModel : PX-4\r\nF/W : PX-4 G1.001", true, true, "PX-4 G1.001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(IdentifyAnswerWhole(c.text, kFirmwareLineMarkers, true), c.firmwareLine);
        EXPECT_EQ(IdentifyAnswerWhole(c.text, kFirmwareOrModelLineMarkers, true), c.eitherLine);
        // Without the silence only an ended line counts, as IdentifyAnswerComplete says.
        EXPECT_EQ(IdentifyAnswerWhole(c.text, kFirmwareLineMarkers, false),
                  IdentifyAnswerComplete(c.text, kFirmwareLineMarkers));
        EXPECT_EQ(TrimAnsi(FirmwareTextOfIdentify(c.text)), c.firmwareText) << "the whole version, its last character included";
    }
}

// Far longer than any wait below may take: a wait that ran into it would be noticed.
constexpr int kLongWaitMs = 60000;

class IdentifyWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        UpdateLinkSettings([this](LinkSettings& s) { s.pump = [this] { ++pumps; }; });
    }
    void TearDown() override
    {
        printer.SetFault(sim::Fault{});
        ResetLinkState();
    }

    sim::Printer printer;
    uint16_t port = 0;
    int pumps = 0;
};

TEST_F(IdentifyWait, EndsAtTheWholeAnswerInEitherFormEvenInPieces)
{
    struct Case {
        const char* what;
        bool boot;
        sim::FaultKind fault;
    };
    const Case cases[] = {
        {"model and version", false, sim::FaultKind::None},
        {"boot form", true, sim::FaultKind::None},
        {"model and version in pieces", false, sim::FaultKind::Pieces},
        {"boot form byte by byte", true, sim::FaultKind::ByteByByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Identity id;
        id.bootForm = c.boot;
        id.model = "PX-4";
        id.version = "G1.001";
        printer.SetIdentity(id);
        sim::Fault f;
        f.kind = c.fault;
        f.pieceDelayMs = 5;
        printer.SetFault(f);
        RalvoPrinter p;
        p.RememberConnection = false;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        p.SendCommand("\r\n~B\r\n");
        const auto start = Clock::now();
        // The marker the port dialog waits for: a model-and-version answer never holds it.
        const std::string reply = p.WaitIdentifyReply(kLongWaitMs, "F/W", kFirmwareLineMarkers);
        EXPECT_LT(MsSince(start), kLongWaitMs / 4) << "the wait ran on after the answer";
        EXPECT_EQ(reply, sim::IdentifyReply(id)) << "the whole answer, line end included";
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Complete);
        EXPECT_FALSE(p.TimedOut);
        // A second wait after a whole answer reads nothing and returns at once.
        const auto again = Clock::now();
        EXPECT_EQ(p.WaitIdentifyReply(kLongWaitMs, "\r\n", kFirmwareLineMarkers, reply), "");
        EXPECT_LT(MsSince(again), 1000);
        p.ClosePort();
    }
}

TEST_F(IdentifyWait, AnAnswerWithoutItsLastLineEndEndsAtAShortQuiet)
{
    printer.SetNoFinalLineEnd(true);
    for (const bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "boot form" : "model and version");
        sim::Identity id;
        id.bootForm = boot;
        id.model = "PX-4";
        id.version = "G1.001";
        printer.SetIdentity(id);
        RalvoPrinter p;
        p.RememberConnection = false;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        p.SendCommand("\r\n~B\r\n");
        const auto start = Clock::now();
        std::string reply = p.WaitIdentifyReply(kLongWaitMs, "\r\n", kFirmwareLineMarkers);
        EXPECT_LT(MsSince(start), kLongWaitMs / 4) << "the wait ran on to its time-out";
        EXPECT_GE(MsSince(start), kIdentifyAnswerQuietMs) << "a whole answer but for its line end waits its short quiet";
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        // The tail wait reads nothing more and keeps the silence's end.
        reply += p.WaitIdentifyReply(kLongWaitMs, "\r\n", kFirmwareLineMarkers, reply);
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
        p.ClosePort();
        std::string expected = sim::IdentifyReply(id);
        while (!expected.empty() && (expected.back() == '\r' || expected.back() == '\n')) expected.pop_back();
        EXPECT_EQ(reply, expected);
        EXPECT_TRUE(IdentifyAnswerWhole(reply, kFirmwareLineMarkers, p.LastWaitEnd == WaitEnd::Inactivity));
        if (boot) {
            EXPECT_EQ(TrimAnsi(FirmwareTextOfIdentify(reply)), "PX-4 G1.001");
        }
    }
}

TEST_F(IdentifyWait, AnAnswerInNeitherFormStillWaitsForSilence)
{
    printer.SetReply("~B", "one two three\r\n");
    UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = 60000; });
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("\r\n~B\r\n");
    const auto start = Clock::now();
    EXPECT_EQ(p.WaitIdentifyReply(300, "F/W", kFirmwareLineMarkers), "one two three\r\n");
    EXPECT_GE(MsSince(start), 300) << "nothing whole came: the wait ends by its silence";
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity);
    p.ClosePort();
}

TEST_F(IdentifyWait, UsbReadsServeTheWindowAndEndWhenTheProgramCloses)
{
    FakeSystem fake;
    fake.Install();
    sim::Printer silent;
    sim::Fault quiet;
    quiet.kind = sim::FaultKind::Silence;
    silent.SetFault(quiet);
    fake.AddUsbPrinter(0, silent.OpenPty(), "MDL:RL4;", "", "S1");
    UpdateLinkSettings([this](LinkSettings& s) { s.pump = [this] { ++pumps; }; });

    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenUsb("RL4#S1"), 1);
    // A silent device: the wait lasts until its silence ends it, serving the window meanwhile.
    pumps = 0;
    EXPECT_EQ(p.WaitIdentifyReply(500, "", kFirmwareLineMarkers), "");
    EXPECT_GE(pumps, 10) << "the window was not served while the read waited";

    // The program closing ends the read at once.
    pumps = 0;
    UpdateLinkSettings([this](LinkSettings& s) {
        s.pump = [this] {
            if (++pumps == 3) SetLinkShuttingDown(true);
        };
    });
    const auto start = Clock::now();
    EXPECT_EQ(p.WaitIdentifyReply(2000, "", kFirmwareLineMarkers), "");
    EXPECT_LT(MsSince(start), 600) << "the read went on after the program began to close";
    EXPECT_EQ(pumps, 3);
    SetLinkShuttingDown(false);

    // A plain read of the same port does not serve the window (the pages that read without
    // serving stay as they are).
    pumps = 0;
    EXPECT_EQ(p.ReadOnce(), "");
    EXPECT_EQ(pumps, 0);
    p.ClosePort();
}

}  // namespace
