// Throwing away what a port holds before a question (the start-up probe), or taking it (the rest
// of a reply after its first line): an answer left on the port is dropped or taken whole, so the
// next read brings only the new answer; a port that holds nothing ends it after a short quiet gap
// rather than read time-outs; a printer that floods ends it at its bounds. On a serial device (a
// pseudo-terminal) and on a TCP connection.
#include "common/support_link.h"
#include "link/IdentifyAnswer.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Far below the two device read time-outs (about 0.9 s each) that a drain by reads waited out.
constexpr long long kQuickMs = 1500;

struct PortCase {
    const char* name;
    bool tcp;
};

std::ostream& operator<<(std::ostream& out, const PortCase& c) { return out << c.name; }

class LinkDiscard : public ::testing::TestWithParam<PortCase> {
protected:
    void SetUp() override
    {
        ResetLinkState();
        printer.SetIdentity({false, "PX-4", "G1.001"});
        if (GetParam().tcp) {
            const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
            ASSERT_NE(port, 0);
            RememberNetworkPort(port);
            UpdateLinkSettings([](LinkSettings& s) { s.tcpReceiveTimeoutMs = kSingleReadWaitMs; });
        } else {
            const std::string pty = printer.OpenPty();
            ASSERT_FALSE(pty.empty());
            RememberComPort(pty);
        }
        ASSERT_EQ(link.Reopen(), 1);
    }
    void TearDown() override
    {
        link.ClosePort();
        printer.SetFault(sim::Fault{});
        ResetLinkState();
    }

    // Asks the identity and waits until the whole answer waits on the port.
    void LeaveAnAnswer()
    {
        const size_t before = printer.Lines().size();
        link.SendCommand("~B");
        ASSERT_TRUE(printer.WaitForLine("~B", kEventWaitMs));
        ASSERT_GT(printer.Lines().size(), before);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    sim::Printer printer;
    RalvoPrinter link;
};

TEST_P(LinkDiscard, AnAnswerLeftOnThePortIsDroppedWholeAndAQuietPortEndsAtOnce)
{
    // Taken whole, as the rest of a reply is read after the wait that ended at its first line.
    LeaveAnAnswer();
    auto start = Clock::now();
    EXPECT_EQ(link.ReadPending(), "PX-4 G1.001\r\n");
    EXPECT_LT(MsSince(start), kQuickMs);
    EXPECT_EQ(link.ReadPending(), "");

    printer.ClearReceived();
    LeaveAnAnswer();
    start = Clock::now();
    EXPECT_EQ(link.DiscardPending(), std::string("PX-4 G1.001\r\n").size());
    EXPECT_LT(MsSince(start), kQuickMs);

    // The port holds nothing now: the next question's answer comes alone.
    start = Clock::now();
    EXPECT_EQ(link.DiscardPending(), 0u);
    EXPECT_LT(MsSince(start), kQuickMs) << "a port that holds nothing was waited on";
    link.SendCommand("~B");
    EXPECT_EQ(link.WaitIdentifyReply(kEventWaitMs, "F/W", kFirmwareLineMarkers), "PX-4 G1.001\r\n");
}

TEST_P(LinkDiscard, AFloodEndsAtTheBounds)
{
    sim::Fault flood;
    flood.kind = sim::FaultKind::Flood;
    printer.SetFault(flood);
    link.SendCommand("~B");
    ASSERT_TRUE(printer.WaitForLine("~B", kEventWaitMs));
    const auto start = Clock::now();
    const size_t dropped = link.DiscardPending();
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(dropped, kDiscardSizeLimit + kReadChunkSize);
    EXPECT_LT(MsSince(start), kDiscardTotalMs + kQuickMs) << "the flood held the drain past its bound";
}

TEST_P(LinkDiscard, NothingIsReadOnceTheProgramIsClosingOrWithoutAnOpenPort)
{
    LeaveAnAnswer();
    SetLinkShuttingDown(true);
    EXPECT_EQ(link.DiscardPending(), 0u);
    EXPECT_EQ(link.ReadPending(), "");
    SetLinkShuttingDown(false);
    link.ClosePort();
    EXPECT_EQ(link.DiscardPending(), 0u);
    EXPECT_EQ(link.ReadPending(), "");
}

INSTANTIATE_TEST_SUITE_P(Ports, LinkDiscard,
                         ::testing::Values(PortCase{"SerialDevice", false}, PortCase{"Tcp", true}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

}  // namespace
