// The network search on loopback: the question reaches simulated printers listening on
// 127.255.255.255 and their answers are listed; malformed answers are skipped.
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "link/SearchAnswer.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string Answer(const std::string& line4, const std::string& line5, int lines = 7)
{
    std::string a = "PRINTER\r\nRL4\r\n00-11-22-33-44-55\r\n" + line4 + "\r\n";
    if (lines >= 5) a += line5 + "\r\n";
    if (lines >= 6) a += "NAME\r\n";
    if (lines >= 7) a += "G1.001\r\n";
    return a;
}

// Each case gives an answer, whether ParseSearchAnswer accepts it, and the port it must report.
// Ports 1 to 65535 pass, while 0, 65536, a sign, a non-digit, an empty line and more than nine
// characters fail. An answer whose first byte is not 'P', or that has no fifth line, also fails.
TEST(SearchAnswer, ReadsTheFifthLineAsThePort)
{
    // The length constructor keeps all twelve bytes, including the embedded NULs at which a plain
    // literal would stop.
    const std::string binary12 = std::string("\r\n\0\x01\x02\r\n\x7f\xff\r\n\0", 12);
    struct Case {
        std::string answer;
        bool accepted;
        std::string port;
    };
    const Case cases[] = {
        {Answer("ABCDEFGHIJKLMNOP", "9100"), true, "9100"},
        {Answer(binary12 + "tail", "9101"), true, "9101"},   // line ends inside the skipped bytes do not count
        {Answer(binary12, "1"), true, "1"},
        {Answer("ABCDEFGHIJKLMNOP", "65535"), true, "65535"},
        {Answer("ABCDEFGHIJKLMNOP", "65536"), false, ""},
        {Answer("ABCDEFGHIJKLMNOP", "0"), false, ""},
        {Answer("ABCDEFGHIJKLMNOP", "91a0"), false, ""},
        {Answer("ABCDEFGHIJKLMNOP", ""), false, ""},
        {Answer("ABCDEFGHIJKLMNOP", "-9100"), false, ""},
        {Answer("ABCDEFGHIJKLMNOP", "0000009100"), false, ""},  // longer than 9 characters
        {Answer("ABCDEFGHIJKLMNOP", "9100", 4), false, ""},     // no fifth line
        {"Q" + Answer("ABCDEFGHIJKLMNOP", "9100").substr(1), false, ""},
        {"P", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that a rejected answer sets the port to "", not just that it
        // leaves the port alone.
        std::string port = "stale";
        EXPECT_EQ(ParseSearchAnswer(c.answer.data(), c.answer.size(), &port), c.accepted) << c.answer;
        EXPECT_EQ(port, c.port);
    }
}

// The parser must stay inside the given length whether the data ends on a bare CR or has no line
// end at all.
TEST(SearchAnswer, LookaheadNeverLeavesTheBuffer)
{
    // A CR as the very last byte must not read past the datagram.
    std::string a = "PRINTER\r";
    std::string port;
    EXPECT_FALSE(ParseSearchAnswer(a.data(), a.size(), &port));
    // Four thousand 'P' bytes hold no line end, so no fifth line is ever found and the answer is
    // rejected.
    std::string big(4000, 'P');
    EXPECT_FALSE(ParseSearchAnswer(big.data(), big.size(), &port));
}

class NetworkSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        searchPort = FreeUdpPort();
        uint16_t local = FreeUdpPort();
        UpdateLinkSettings([&](LinkSettings& s) {
            s.searchTarget = "127.255.255.255";
            s.searchRemotePort = searchPort;
            s.searchLocalPort = local;
            s.searchReceiveTimeoutMs = kAnswerWaitMs;
        });
        // The rfind at position 0 is a starts-with test, and it guards against settings that did
        // not take the "127." target.
        ASSERT_TRUE(platformTargetIsLoopback());
    }
    void TearDown() override { ResetLinkState(); }
    static bool platformTargetIsLoopback() { return GetLinkSettings().searchTarget.rfind("127.", 0) == 0; }

    uint16_t searchPort = 0;
};

// Two answers come first, then the two loopback entries at the end, which are on unless
// listLoopbackPrinters is cleared. The answers may arrive in either order, so only that part is
// sorted. A printer with no port set answers with 9100.
TEST_F(NetworkSearch, EveryAnsweringPrinterIsListedWithItsPort)
{
    sim::Printer a, b;
    ASSERT_TRUE(a.ListenSearch("127.255.255.255", searchPort, "127.0.0.7"));
    ASSERT_TRUE(b.ListenSearch("127.255.255.255", searchPort, "127.0.0.8"));
    b.SetSearchTcpPort("9101");
    RalvoPrinter p;
    auto list = p.ListNetworkPrinters();
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::string> found(list.begin(), list.begin() + 2);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.7,9100", "127.0.0.8,9101"}));
    EXPECT_EQ(list[2], "127.0.0.1,5001");
    EXPECT_EQ(list[3], "127.0.0.1,5002");
    // One search sends the question once.
    EXPECT_EQ(a.SearchQuestionsSeen(), 1);
    // The search does not change the remembered connection.
    EXPECT_EQ(GetRememberedConnection().Kind, -1);
}

// Only the answer from good survives. badPort's 99999 is above 65535, shortOne has no fifth line,
// and notP starts with 'X'. The loopback entries are off, so the list holds answers only.
TEST_F(NetworkSearch, MalformedAnswersAreSkipped)
{
    sim::Printer good, badPort, shortOne, notP;
    ASSERT_TRUE(good.ListenSearch("127.255.255.255", searchPort, "127.0.0.7"));
    ASSERT_TRUE(badPort.ListenSearch("127.255.255.255", searchPort, "127.0.0.8"));
    ASSERT_TRUE(shortOne.ListenSearch("127.255.255.255", searchPort, "127.0.0.9"));
    ASSERT_TRUE(notP.ListenSearch("127.255.255.255", searchPort, "127.0.0.10"));
    good.SetSearchAnswer(Answer(std::string("\r\n\0\0\0\0\0\0\0\0\r\n", 12), "9100"));
    badPort.SetSearchAnswer(Answer("ABCDEFGHIJKLMNOP", "99999"));
    shortOne.SetSearchAnswer("PRINTER\r\n");
    notP.SetSearchAnswer("X" + Answer("ABCDEFGHIJKLMNOP", "9100").substr(1));
    UpdateLinkSettings([](LinkSettings& s) { s.listLoopbackPrinters = false; });
    RalvoPrinter p;
    EXPECT_EQ(p.ListNetworkPrinters(), (std::vector<std::string>{"127.0.0.7,9100"}));
}

TEST_F(NetworkSearch, NoPrinterGivesOnlyTheLoopbackEntries)
{
    RalvoPrinter p;
    EXPECT_EQ(p.ListNetworkPrinters(), (std::vector<std::string>{"127.0.0.1,5001", "127.0.0.1,5002"}));
    UpdateLinkSettings([](LinkSettings& s) { s.listLoopbackPrinters = false; });
    // With no answers and no loopback entries, NetScanNext returns 0 and empties both outputs,
    // which start as "x" and "y" to show the change.
    EXPECT_TRUE(p.ListNetworkPrinters().empty());
    std::string address = "x", port = "y";
    EXPECT_EQ(p.Web.NetScanNext(&address, &port), 0);
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, "");
}

// The same object searches three times, and each search uses the settings and adapter in force at
// that moment.
TEST_F(NetworkSearch, BindsToTheSelectedAdapterOnly)
{
    sim::Printer a;
    ASSERT_TRUE(a.ListenSearch("127.255.255.255", searchPort, "127.0.0.7"));
    // Bound to one address, the search socket still gets the answers sent to it.
    SetSelectedAdapter("127.0.0.1");
    UpdateLinkSettings([](LinkSettings& s) {
        s.listLoopbackPrinters = false;
        s.searchTarget = "127.0.0.1";
    });
    // The printer listens on the broadcast address, so a question sent to 127.0.0.1 does not reach it.
    RalvoPrinter p;
    EXPECT_TRUE(p.ListNetworkPrinters().empty());
    UpdateLinkSettings([](LinkSettings& s) { s.searchTarget = "127.255.255.255"; });
    EXPECT_EQ(p.ListNetworkPrinters(), (std::vector<std::string>{"127.0.0.7,9100"}));
    // An address that is not ours: the bind fails and the search finds nothing.
    SetSelectedAdapter("203.0.113.5");
    EXPECT_TRUE(p.ListNetworkPrinters().empty());
}

TEST_F(NetworkSearch, PrintersThatAnswerAWhileAfterTheQuestionAreListed)
{
    // Each receive waits as long as the programs' own: a search that stopped at its first empty
    // receives would miss every printer but the quickest.
    UpdateLinkSettings([](LinkSettings& s) {
        s.searchReceiveTimeoutMs = kSearchReceiveTimeoutMs;
        s.listLoopbackPrinters = false;
    });
    sim::Printer quick, slow, slower;
    ASSERT_TRUE(quick.ListenSearch("127.255.255.255", searchPort, "127.0.0.7"));
    ASSERT_TRUE(slow.ListenSearch("127.255.255.255", searchPort, "127.0.0.8"));
    ASSERT_TRUE(slower.ListenSearch("127.255.255.255", searchPort, "127.0.0.9"));
    // The answers come 150 ms and 400 ms late, and all three are listed, so the search keeps
    // receiving through gaps shorter than its receive time-out.
    slow.SetSearchAnswerDelayMs(150);
    slower.SetSearchAnswerDelayMs(400);
    RalvoPrinter p;
    std::vector<std::string> found = p.ListNetworkPrinters();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.7,9100", "127.0.0.8,9100", "127.0.0.9,9100"}));
}

TEST_F(NetworkSearch, SixtyFourPrintersAnsweringTogetherOnABusyMachineAreAllListed)
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.searchReceiveTimeoutMs = kSearchReceiveTimeoutMs;
        s.listLoopbackPrinters = false;
    });
    constexpr int kPrinters = 64;
    std::vector<std::unique_ptr<sim::Printer>> printers;
    std::vector<std::string> expected;
    for (int i = 0; i < kPrinters; ++i) {
        printers.push_back(std::make_unique<sim::Printer>());
        const std::string address = "127.0.1." + std::to_string(10 + i);
        ASSERT_TRUE(printers.back()->ListenSearch("127.255.255.255", searchPort, address));
        expected.push_back(address + ",9100");
    }
    std::sort(expected.begin(), expected.end());
    // Every core kept busy while the search listens, as on a loaded PC.
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    // hardware_concurrency may return 0, so at least two spinning threads are started.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        load.emplace_back([&stop] {
            // The volatile counter keeps the busy loop from being optimised away.
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
    RalvoPrinter p;
    std::vector<std::string> found = p.ListNetworkPrinters();
    // The load stops only after the search returns, and every thread is joined before the results
    // are checked.
    stop = true;
    for (auto& t : load) t.join();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

}  // namespace
