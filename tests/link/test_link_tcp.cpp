// The printer object over TCP to the simulated printer: opens, the remembered connection,
// sending, and the reply operations.
#include "link/RalvoPrinter.h"
#include "common/support_link.h"
#include "link/LinkState.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

// Each test gets a fresh link state and a simulated printer listening on a port the system picks,
// since 0 asks for any free one.
class LinkTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { ResetLinkState(); }

    sim::Printer printer;
    uint16_t port = 0;
};

// SendCommand adds CR LF to what it is given, so the six bytes sent arrive as eight. The port
// label reads "host : port".
TEST_F(LinkTcp, IdentifyExchangeSendsExactBytesAndReadsReply)
{
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_GT(p.SendCommand("\r\n~B\r\n"), 0);
    std::string reply = p.WaitReply(5000, "RL4");
    p.ClosePort();
    EXPECT_EQ(reply, "RL4 G1.001\r\n");
    ASSERT_TRUE(printer.WaitForReceived(7, kEventWaitMs));
    EXPECT_EQ(printer.Received(), "\r\n~B\r\n\r\n");
    EXPECT_EQ(p.GetPortKind(), "Network");
    EXPECT_EQ(p.GetPortLabel(), "127.0.0.1 : " + std::to_string(port));
}

TEST_F(LinkTcp, HostNamesThatMeanThisMachine)
{
    for (const char* host : {"LocalHost", "", "127.0.0.1"}) {
        RalvoPrinter p;
        EXPECT_EQ(p.OpenNetwork(host, port), 1) << host;
        p.ClosePort();
    }
}

TEST_F(LinkTcp, NothingListeningGivesZero)
{
    RalvoPrinter p;
    // A free port has no listener, so the open fails, the socket stays -1, and sends return 0.
    EXPECT_EQ(p.OpenNetwork("127.0.0.1", FreeTcpPort()), 0);
    EXPECT_EQ(p.Web.Com.Socket.StreamSocket, -1);
    EXPECT_EQ(p.SendCommand("x"), 0);
}

// The remembered connection is shared by all objects: second reopens what first opened.
TEST_F(LinkTcp, RememberedConnectionIsSharedAndRecordedBeforeTheAttempt)
{
    RalvoPrinter first, second, quiet;
    EXPECT_EQ(second.Reopen(), 0) << "nothing remembered yet";

    ASSERT_EQ(first.OpenNetwork("127.0.0.1", port), 1);
    first.ClosePort();
    ASSERT_EQ(second.Reopen(), 1);
    second.SendCommand("HELLO");
    second.ClosePort();
    EXPECT_TRUE(printer.WaitForLine("HELLO", kEventWaitMs));
    EXPECT_EQ(second.GetPortKind(), "Network");

    // An object that does not remember leaves everything as it was.
    quiet.RememberConnection = false;
    const uint16_t dead = FreeTcpPort();
    // With RememberConnection off, a failed open records nothing and leaves the object without a
    // port kind.
    EXPECT_EQ(quiet.OpenNetwork("127.0.0.1", dead), 0);
    EXPECT_EQ(quiet.GetPortKind(), "");
    EXPECT_EQ(GetRememberedConnection().NetPort, port);

    // A failed attempt through a remembering object is still remembered.
    EXPECT_EQ(first.OpenNetwork("127.0.0.1", dead), 0);
    RememberedConnection r = GetRememberedConnection();
    // Kind 3 is what a network attempt records here, and it is recorded even when the attempt
    // fails, so a later Reopen targets the dead port and fails.
    EXPECT_EQ(r.Kind, 3);
    EXPECT_EQ(r.NetPort, dead);
    EXPECT_EQ(second.Reopen(), 0);
}

TEST_F(LinkTcp, RepliesInPiecesEndAtMarkerThenCr)
{
    const std::string reply = "Darkness: 9\r\nSpeed: 3\r\nCode Page: 850\r\nTrailing text\r\n";
    printer.SetReply("^XGET,CONFIG", reply);
    struct Case {
        sim::FaultKind kind;
        size_t pieceSize;
    };
    for (Case c : {Case{sim::FaultKind::None, 0}, Case{sim::FaultKind::Pieces, 5}, Case{sim::FaultKind::ByteByByte, 1}}) {
        sim::Fault f;
        f.kind = c.kind;
        // The None case still needs a piece size, so 0 becomes 3.
        f.pieceSize = c.pieceSize == 0 ? 3 : c.pieceSize;
        f.pieceDelayMs = 2;
        printer.SetFault(f);
        RalvoPrinter p;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        p.SendCommand("\r\n^XGET,CONFIG\r\n");
        std::string text = p.WaitReply(5000, "Code Page:");
        p.ClosePort();
        // Everything up to the CR LF after the marker has come when the wait ends.
        ASSERT_GE(text.size(), reply.find("850\r\n") + 5) << static_cast<int>(c.kind);
        EXPECT_EQ(text, reply.substr(0, text.size()));
        EXPECT_FALSE(p.TimedOut);
    }
}

TEST_F(LinkTcp, MarkerWithoutCrWaitsForSilenceAndKeepsWhatCame)
{
    printer.SetReply("Q", "abc Code Page:");
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("Q");
    // The marker came but no CR after it, so the wait ends only after 300 ms of silence, keeps the
    // text and sets TimedOut.
    std::string text = p.WaitReply(300, "Code Page:");
    p.ClosePort();
    EXPECT_EQ(text, "abc Code Page:");
    EXPECT_TRUE(p.TimedOut);
}

TEST_F(LinkTcp, TimeOutCountsFromTheLastDataAndZeroOrNegativeMeansTwoSeconds)
{
    // A clock that moves 50 ms each time it is read: the wait's length is then exact.
    struct Case {
        int timeout;
        int64_t expected;
    };
    for (Case c : {Case{-1, 2000}, Case{0, 2000}, Case{500, 500}}) {
        auto now = std::make_shared<int64_t>(0);
        // The clock advances a counter held by shared_ptr by 50 ms on each reading. The settings
        // keep the counter alive after the loop iteration ends.
        UpdateLinkSettings([now](LinkSettings& s) { s.clockMs = [now] { return *now += 50; }; });
        RalvoPrinter p;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        int64_t start = *now;
        p.WaitReply(c.timeout, "");
        p.ClosePort();
        // The first read of the clock is the start; the wait ends at the first reading past the time-out.
        EXPECT_EQ(*now - start - 50, c.expected) << c.timeout;
    }
}

TEST_F(LinkTcp, SlowReplyKeepsTheWaitGoing)
{
    // Each byte comes 20 ms after the last: longer in total than the 100 ms time-out, never silent that long.
    printer.SetReply("SLOW", "0123456789ABCDEF\r\n");
    // The 18 bytes, 20 ms apart, take about 360 ms, which is close to the 400 ms time-out, yet no
    // gap between them comes near it.
    sim::Fault f;
    f.kind = sim::FaultKind::ByteByByte;
    f.pieceDelayMs = 20;
    printer.SetFault(f);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("SLOW");
    std::string text = p.WaitReply(400, "");
    p.ClosePort();
    EXPECT_EQ(text, "0123456789ABCDEF\r\n");
}

TEST_F(LinkTcp, ZeroByteCutsItsPieceShort)
{
    printer.SetReply("NUL", std::string("AB\0CD", 5));
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("NUL");
    // A piece ends at its first zero byte, so "CD" after the NUL is lost.
    EXPECT_EQ(p.WaitReply(300, ""), "AB");
    p.ClosePort();
}

TEST_F(LinkTcp, ReadOnceReadAllAndReadUntilIdle)
{
    printer.SetReply("ONE", "first\r\n");
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_EQ(p.ReadAll(), "") << "a silent port gives nothing";
    p.SendCommand("ONE");
    ASSERT_TRUE(printer.WaitForLine("ONE", kEventWaitMs));
    EXPECT_EQ(p.ReadUntilIdle(), "first\r\n");
    p.SendCommand("ONE");
    std::string once;
    // One ReadOnce may run before the reply arrives, so it is tried up to 50 times.
    for (int i = 0; i < 50 && once.empty(); ++i) once = p.ReadOnce();
    EXPECT_EQ(once, "first\r\n");
    p.ClosePort();
}

TEST_F(LinkTcp, DroppedConnectionNeverKillsTheProcess)
{
    sim::Fault f;
    f.kind = sim::FaultKind::DropMidReply;
    f.dropAfterReceived = 4;
    printer.SetFault(f);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    ASSERT_EQ(p.SendCommand("GOODBYE"), 1);
    ASSERT_TRUE(printer.WaitForReceived(4, kEventWaitMs));
    // Once the reset has come back, sends fail instead of raising SIGPIPE.
    std::string block(64 * 1024, 'x');
    long last = 1;
    // The first 64 KiB sends may still succeed into the buffer. Sending goes on, every 10 ms for
    // up to 200 tries, until the reset makes a send return 0, and the process must survive it.
    for (int i = 0; i < 200 && last != 0; ++i) {
        last = p.SendBuffer(block.data(), static_cast<long>(block.size()));
        if (last != 0) ::usleep(10000);
    }
    EXPECT_EQ(last, 0) << "a reset connection makes the send fail";
    EXPECT_EQ(p.WaitReply(100, "x"), "");
    p.ClosePort();
}

TEST_F(LinkTcp, BulkSendArrivesIntact)
{
    // One MiB of bytes from a fixed seed, zeros included, gives the same data on every run.
    std::string data(1 << 20, '\0');
    std::mt19937 rng(7);
    for (auto& c : data) c = static_cast<char>(rng());
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_EQ(p.SendBuffer(data.data(), static_cast<long>(data.size())), 1);
    EXPECT_EQ(p.SendBuffer(data.data(), 0), 1) << "an empty send counts as sent";
    p.ClosePort();
    ASSERT_TRUE(printer.WaitForReceived(data.size(), kEventWaitMs));
    EXPECT_EQ(printer.Received(), data);
}

TEST_F(LinkTcp, EveryOpenClosesWhatWasOpen)
{
    sim::Printer other;
    uint16_t otherPort = other.ListenTcp("127.0.0.1", 0);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    // Waiting for the first connection ensures the second open really replaces an established one,
    // which the original printer shows by receiving no lines.
    ASSERT_TRUE(printer.WaitForConnections(1, kEventWaitMs));
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", otherPort), 1);
    p.SendCommand("TO-OTHER");
    EXPECT_TRUE(other.WaitForLine("TO-OTHER", kEventWaitMs));
    p.ClosePort();
    EXPECT_EQ(printer.Lines().size(), 0u);
    EXPECT_FALSE(p.IsOpen());
}

}  // namespace
