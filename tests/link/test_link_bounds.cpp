// Every wait of the link ends: printers that trickle for ever, flood, close mid-reply, stop
// reading, refuse or never accept connections, and a search port flooded with answers. The
// bounds are scaled down here; the inactivity time-outs stay long so that only a bound, a close
// or the program closing can end the waits under test.
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "platform/Sockets.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any bound below: a wait that only ends by inactivity would be noticed.
constexpr int kLongInactivityMs = 60000;

class LinkBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        UpdateLinkSettings([](LinkSettings& s) {
            s.replyTotalLimitMs = 400;
            s.replySizeLimit = 64 * 1024;
            s.pump = nullptr;
        });
    }
    void TearDown() override
    {
        printer.SetFault(sim::Fault{});
        ResetLinkState();
    }

    void Fault(sim::FaultKind kind, size_t dropAfter = 0)
    {
        sim::Fault f;
        f.kind = kind;
        f.trickleDelayMs = 20;
        f.dropAfter = dropAfter;
        printer.SetFault(f);
    }

    sim::Printer printer;
    uint16_t port = 0;
};

TEST_F(LinkBounds, EveryReadEndsAtTheTotalTimeOfATrickleAndTheSizeOfAFlood)
{
    using Read = std::function<std::string(RalvoPrinter&)>;
    struct Case {
        const char* name;
        Read read;
    };
    const Case reads[] = {
        {"WaitReply", [](RalvoPrinter& p) { return p.WaitReply(kLongInactivityMs, "Code Page:"); }},
        {"ReadAll", [](RalvoPrinter& p) { return p.ReadAll(); }},
        {"ReadUntilIdle", [](RalvoPrinter& p) { return p.ReadUntilIdle(); }},
    };
    // ReadAll and ReadUntilIdle end when the printer has been quiet for a while, ReadUntilIdle
    // sooner after data. Both silences here last seconds, so a gap in the trickle or the flood
    // (the simulator not scheduled for a moment on a busy machine) does not look like the
    // printer falling quiet.
    UpdateLinkSettings([](LinkSettings& s) {
        s.idleQuietMs = 3 * kSingleReadWaitMs;
        s.idleGapMs = kSingleReadWaitMs;
    });
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        Fault(sim::FaultKind::Trickle);
        RalvoPrinter p;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        p.SendCommand("~B");
        ASSERT_TRUE(printer.WaitForLine("~B", kEventWaitMs));
        std::string text;
        // ReadUntilIdle ends at the first quiet gap after data, so it sees a trickle as a reply.
        if (std::string(c.name) != "ReadUntilIdle") {
            text = c.read(p);
            EXPECT_EQ(p.LastWaitEnd, WaitEnd::TimeBound);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_not_of('.'), std::string::npos);
        }
        p.ClosePort();

        // A flood ends at the size bound.
        UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = kLongInactivityMs; });
        Fault(sim::FaultKind::Flood);
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        p.SendCommand("~B");
        text = c.read(p);
        p.ClosePort();
        EXPECT_LT(text.size(), 64u * 1024 + kReadChunkSize * 2);
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::SizeBound);
        EXPECT_GE(text.size(), 64u * 1024);
        printer.SetFault(sim::Fault{});
        UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = 400; });
    }
}

TEST_F(LinkBounds, BoundsHoldOnAWorkerThreadAndThePumpIsNotNeeded)
{
    Fault(sim::FaultKind::Trickle);
    WaitEnd end = WaitEnd::Complete;
    std::thread worker([&] {
        RalvoPrinter p;
        if (p.OpenNetwork("127.0.0.1", port) != 1) return;
        p.SendCommand("~B");
        p.WaitReply(kLongInactivityMs, "\r\n");
        end = p.LastWaitEnd;
    });
    worker.join();
    EXPECT_EQ(end, WaitEnd::TimeBound);
}

TEST_F(LinkBounds, APrinterClosingMidReplyEndsTheWaitAtOnce)
{
    printer.SetReply("^XGET,CONFIG", "Darkness: 9\r\nSpeed: 3\r\nCode Page: 850\r\n");
    Fault(sim::FaultKind::DropMidReply, 12);
    UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = kReplyTotalLimitMs; });
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("^XGET,CONFIG");
    const auto start = Clock::now();
    const std::string text = p.WaitReply(kLongInactivityMs, "Code Page:");
    EXPECT_LT(MsSince(start), kLongInactivityMs / 2) << "the close must end the wait, not the silence after it";
    EXPECT_EQ(text, "Darkness: 9\r");
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
    EXPECT_TRUE(p.PeerClosed());
    EXPECT_FALSE(p.TimedOut);
    // Further reads on the closed connection end at once as well.
    EXPECT_EQ(p.ReadAll(), "");
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
    p.ClosePort();
    // A new connection starts afresh.
    printer.SetFault(sim::Fault{});
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_FALSE(p.PeerClosed());
    p.SendCommand("^XGET,CONFIG");
    EXPECT_EQ(p.WaitReply(5000, "Code Page:"), "Darkness: 9\r\nSpeed: 3\r\nCode Page: 850\r\n");
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Complete);
}

TEST_F(LinkBounds, ConnectsThatHangOrAreResetServeTheWaitAndEnd)
{
    std::atomic<int> served{0};
    UpdateLinkSettings([&](LinkSettings& s) {
        s.connectTimeoutMs = 600;
        s.pump = [&served] { ++served; };
    });

    Fault(sim::FaultKind::NeverAccept);
    RalvoPrinter p;
    EXPECT_EQ(p.OpenNetwork("127.0.0.1", port), 0);
    EXPECT_GE(served.load(), 5) << "the connect wait serves the user interface";
    EXPECT_EQ(p.SendCommand("x"), 0);

    // Accepted and reset at once: the connect works, the reply wait sees the close.
    Fault(sim::FaultKind::RefuseConnections);
    if (p.OpenNetwork("127.0.0.1", port) == 1) {
        p.SendCommand("~B");
        p.WaitReply(kLongInactivityMs, "\r\n");
        EXPECT_EQ(p.LastWaitEnd, WaitEnd::Closed);
        p.ClosePort();
    }

    // Lifting the fault lets connections in again.
    printer.SetFault(sim::Fault{});
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    p.SendCommand("~B");
    EXPECT_EQ(p.WaitReply(5000, "RL4"), "RL4 G1.001\r\n");
}

TEST_F(LinkBounds, ASendToAPrinterThatStopsReadingFailsAtTheSendTimeOut)
{
    std::atomic<int> served{0};
    UpdateLinkSettings([&](LinkSettings& s) {
        // Long enough for a few serves also when a busy machine leaves the thread waiting for a
        // processor now and then (a quarter of a second at a time was seen).
        s.sendTimeoutMs = 1000;
        s.pump = [&served] { ++served; };
    });
    Fault(sim::FaultKind::StallReader);
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    const std::string big(32 * 1024 * 1024, 'B');
    EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
    EXPECT_GT(p.LastSentBytes(), 0u) << "the socket buffers took some";
    EXPECT_LT(p.LastSentBytes(), big.size());
    EXPECT_GE(served.load(), 5) << "the send serves the user interface while the printer takes nothing";
}

// A send given up leaves the printer nothing to print later: what the system still held is
// dropped and the connection reset. A send that went through still closes gracefully.
TEST_F(LinkBounds, ASendGivenUpResetsTheConnectionAndNothingMoreArrives)
{
    const std::string big(32 * 1024 * 1024, 'B');
    struct Case {
        const char* name;
        bool programCloses;   // else the send time-out gives up
    };
    const Case cases[] = {{"send time-out", false}, {"program closing", true}};
    size_t resets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.ClearReceived();
        UpdateLinkSettings([&c](LinkSettings& s) {
            s.sendTimeoutMs = c.programCloses ? kLongInactivityMs : 300;
            const auto start = Clock::now();
            s.pump = [start, &c] {
                if (c.programCloses && MsSince(start) > 300) SetLinkShuttingDown(true);
            };
        });
        Fault(sim::FaultKind::StallReader);
        RalvoPrinter p;
        ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
        EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
        // What the printer's side confirmed (its buffers hold it); the system held far more.
        const size_t confirmed = p.LastSentBytes();
        ASSERT_GT(confirmed, 0u);
        ASSERT_LT(confirmed, big.size());
        p.ClosePort();
        SetLinkShuttingDown(false);
        printer.SetFault(sim::Fault{});   // the printer reads again
        EXPECT_FALSE(printer.WaitForReceived(confirmed + 1, 1500)) << "bytes the system still held reached the printer";
        EXPECT_LE(printer.Received().size(), confirmed);
        ++resets;
        for (int i = 0; i < kEventWaitMs / 10 && printer.ConnectionsReset() < resets; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(printer.ConnectionsReset(), resets) << "the connection is reset";
    }
    // A whole send closes gracefully: every byte arrives, nothing is reset.
    UpdateLinkSettings([](LinkSettings& s) { s.pump = nullptr; });
    printer.ClearReceived();
    RalvoPrinter p;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    const std::string file(4 * 1024 * 1024, 'F');
    EXPECT_NE(p.SendBuffer(file.data(), static_cast<long>(file.size())), 0);
    p.ClosePort();
    EXPECT_TRUE(printer.WaitForReceived(file.size(), kEventWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(printer.ConnectionsReset(), resets);
}

TEST_F(LinkBounds, ShuttingDownEndsEveryWaitConnectAndSend)
{
    const std::string big(32 * 1024 * 1024, 'B');
    struct Case {
        const char* name;
        sim::FaultKind fault;
        std::function<void(RalvoPrinter&)> run;
        std::function<void(RalvoPrinter&)> check;
    };
    const Case cases[] = {
        {"reply wait", sim::FaultKind::Silence,
         [](RalvoPrinter& p) {
             p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort);
             p.WaitReply(kLongInactivityMs, "\r\n");
         },
         [](RalvoPrinter& p) { EXPECT_EQ(p.LastWaitEnd, WaitEnd::Cancelled); }},
        {"connect", sim::FaultKind::NeverAccept,
         [](RalvoPrinter& p) { EXPECT_EQ(p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort), 0); },
         [](RalvoPrinter&) {}},
        {"send", sim::FaultKind::StallReader,
         [&big](RalvoPrinter& p) {
             p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort);
             EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
         },
         [](RalvoPrinter&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLinkState();
        RememberNetworkPort(port);
        Fault(c.fault);
        UpdateLinkSettings([](LinkSettings& s) {
            s.connectTimeoutMs = kLongInactivityMs;
            s.sendTimeoutMs = kLongInactivityMs;
            // The window is closed while the exchange waits.
            const auto start = Clock::now();
            s.pump = [start] {
                if (MsSince(start) > 200) SetLinkShuttingDown(true);
            };
        });
        RalvoPrinter p;
        const auto start = Clock::now();
        c.run(p);
        EXPECT_LT(MsSince(start), kLongInactivityMs / 2);
        c.check(p);
        p.ClosePort();
        // Nothing starts any more while the program is closing.
        printer.SetFault(sim::Fault{});
        EXPECT_EQ(p.Reopen(), 0);
        EXPECT_EQ(p.SendCommand("x"), 0);
    }
}

// A time bound on a thread ends every wait the thread is in once it has passed: a connect that
// hangs, a send to a printer that takes nothing and a reply that trickles for ever, each of which
// the link's own bounds would let go on for a minute here. Once the scope ends, nothing of it
// stays: the next exchange on the same thread runs as usual.
TEST_F(LinkBounds, AThreadsTimeBoundEndsItsConnectSendAndReplyWait)
{
    const std::string big(32 * 1024 * 1024, 'B');
    struct Case {
        const char* name;
        sim::FaultKind fault;
        std::function<void(RalvoPrinter&)> run;
    };
    const Case cases[] = {
        {"connect", sim::FaultKind::NeverAccept,
         [](RalvoPrinter& p) { EXPECT_EQ(p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort), 0); }},
        {"send", sim::FaultKind::StallReader,
         [&big](RalvoPrinter& p) {
             ASSERT_EQ(p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort), 1);
             EXPECT_EQ(p.SendBuffer(big.data(), static_cast<long>(big.size())), 0);
         }},
        {"reply wait", sim::FaultKind::Trickle,
         [](RalvoPrinter& p) {
             ASSERT_EQ(p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort), 1);
             p.SendCommand("~B");
             EXPECT_FALSE(p.WaitReply(kLongInactivityMs, "\r\n").empty());
             EXPECT_EQ(p.LastWaitEnd, WaitEnd::TimeBound);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLinkState();
        RememberNetworkPort(port);
        UpdateLinkSettings([](LinkSettings& s) {
            s.connectTimeoutMs = kLongInactivityMs;
            s.sendTimeoutMs = kLongInactivityMs;
            s.replyTotalLimitMs = kLongInactivityMs;
        });
        Fault(c.fault);
        long long tookMs = -1;
        std::thread worker([&] {
            RalvoPrinter p;
            {
                const LinkTimeBound bound(300);
                const LinkTimeBound longer(kLongInactivityMs);   // an inner scope never reaches past it
                const auto start = Clock::now();
                c.run(p);
                tookMs = MsSince(start);
                p.ClosePort();
            }
            // The bound went with its scope.
            printer.SetFault(sim::Fault{});
            ASSERT_EQ(p.OpenNetwork("127.0.0.1", GetRememberedConnection().NetPort), 1);
            p.SendCommand("~B");
            EXPECT_EQ(p.WaitReply(5000, "RL4"), "RL4 G1.001\r\n");
            p.ClosePort();
        });
        worker.join();
        EXPECT_GE(tookMs, 0);
        EXPECT_LT(tookMs, kLongInactivityMs / 6) << "the bound ended it, not the link's own time-out";
    }
}

TEST(HostNameLookup, ServesTheWaitAndGivesTheAddress)
{
    int served = 0;
    // "localhost" is a name the system resolves itself (the link maps it before ever asking).
    const std::string address = platform::ResolveIpv4Served("localhost", 5000, [&served] {
        ++served;
        return true;
    });
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(platform::ResolveIpv4Served("127.0.0.9", 5000, [] { return false; }), "127.0.0.9");
    EXPECT_EQ(platform::ResolveIpv4Served("no-such-host.invalid", 0, [] { return true; }), "");
}

class SearchFlood : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        searchPort = FreeUdpPort();
        const uint16_t local = FreeUdpPort();
        UpdateLinkSettings([&](LinkSettings& s) {
            s.searchTarget = "127.255.255.255";
            s.searchRemotePort = searchPort;
            s.searchLocalPort = local;
            s.listLoopbackPrinters = false;
            // Only the bounds end these searches, never a first answer that was slow to come.
            s.searchReceiveTimeoutMs = kAnswerWaitMs;
        });
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(flooders[i].ListenSearch("127.255.255.255", searchPort, "127.0.0." + std::to_string(7 + i)));
            sim::Fault f;
            f.kind = sim::FaultKind::UdpFlood;
            f.udpFloodGapMs = 1;
            flooders[i].SetFault(f);
        }
    }
    void TearDown() override { ResetLinkState(); }

    uint16_t searchPort = 0;
    sim::Printer flooders[3];
};

TEST_F(SearchFlood, EndsAtTheAnswerBoundOrTheTimeBoundServingTheWait)
{
    int served = 0;
    UpdateLinkSettings([&served](LinkSettings& s) {
        s.searchAnswerLimit = 2;
        s.searchTotalLimitMs = 60000;
        s.pump = [&served] { ++served; };
    });
    RalvoPrinter p;
    const auto start = Clock::now();
    auto list = p.ListNetworkPrinters();
    EXPECT_LT(MsSince(start), 30000);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_GE(served, 2);

    UpdateLinkSettings([](LinkSettings& s) {
        s.searchAnswerLimit = kSearchAnswerLimit * 1000;
        s.searchTotalLimitMs = 2000;
    });
    const auto again = Clock::now();
    list = p.ListNetworkPrinters();
    EXPECT_LT(MsSince(again), 30000);
    EXPECT_FALSE(list.empty());
    EXPECT_LE(list.size(), 3u);
}

// However often a printer answers one search, it is listed once; another printer at the same
// address with its own port is a row of its own.
TEST_F(SearchFlood, EveryPrinterIsListedOnceHoweverOftenItAnswers)
{
    // Repeats paced so that the search's socket never overflows and drops the other answers.
    for (auto& f : flooders) {
        sim::Fault paced;
        paced.kind = sim::FaultKind::UdpFlood;
        paced.udpFloodGapMs = 5;
        f.SetFault(paced);
    }
    sim::Printer secondPort;
    secondPort.SetSearchTcpPort("9101");
    ASSERT_TRUE(secondPort.ListenSearch("127.255.255.255", searchPort, "127.0.0.7"));
    // Long enough for the single answer of the fourth printer to come on a busy machine.
    UpdateLinkSettings([](LinkSettings& s) { s.searchTotalLimitMs = 3000; });
    RalvoPrinter p;
    auto list = p.ListNetworkPrinters();
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"127.0.0.7,9100", "127.0.0.7,9101", "127.0.0.8,9100",
                                              "127.0.0.9,9100"}));
    EXPECT_GT(flooders[0].SearchQuestionsSeen(), 0);
}

}  // namespace
