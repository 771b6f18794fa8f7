// Replies that arrive cut into pieces, against a simulated printer on TCP: every wait a reader of
// the identify answer or a page runs gives the whole reply whatever the cuts, both at the named
// places where an early end once showed and at random places drawn from seeds (a failing seed
// names its case and its cuts, and repeats).
#include "link/IdentifyAnswer.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "link/ReplyWatch.h"
#include "tools/Simulator.h"
#include "tools/replies/ConfigReplies.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The boot form that lists the model on a line of its own before the firmware line.
const std::string kModelThenFirmware = "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 G1.001\r\n";
const std::string kBootFirmware = "BOOT V1.00\r\nF/W : RL4 G1.001\r\n";
const std::string kPlain = "RL4 G1.001\r\n";

// How each reader waits, as its caller runs it; the time-outs are the readers' own (a whole reply
// ends every one of them long before).
struct Reader {
    const char* name;
    std::function<std::string(RalvoPrinter&)> read;
};

const Reader kIdentifyReaders[] = {
    // The port dialog's OK and its network search.
    {"port dialog", [](RalvoPrinter& p) { return p.WaitIdentifyReply(5000, "F/W", kFirmwareLineMarkers); }},
    // The port dialog's serial search: a wait for "Code Page:", then one for a line end.
    {"serial search",
     [](RalvoPrinter& p) {
         std::string reply = p.WaitIdentifyReply(9000, "Code Page:", kFirmwareLineMarkers);
         return reply + p.WaitIdentifyReply(1000, "\r\n", kFirmwareLineMarkers, reply);
     }},
    // The pages' firmware-version read (the cutter test, the configuration page's Set).
    {"firmware-version read",
     [](RalvoPrinter& p) {
         std::string reply = p.WaitIdentifyReply(9000, "\r\n", kFirmwareLineMarkers);
         return reply + p.WaitIdentifyReply(1000, "\r\n", kFirmwareLineMarkers, reply);
     }},
};

class ReplyCuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        sim::AddConfigReplies(printer);
        sim::AddDiagnosticsReplies(printer);
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { ResetLinkState(); }

    // Sends the query on a new connection and reads its reply the reader's way.
    std::string Exchange(const std::string& query, const std::function<std::string(RalvoPrinter&)>& read)
    {
        RalvoPrinter p;
        p.RememberConnection = false;
        if (p.OpenNetwork("127.0.0.1", port) != 1) return "(did not open)";
        p.SendCommand(query);
        std::string reply = read(p);
        p.ClosePort();
        return reply;
    }

    sim::Printer printer;
    uint16_t port = 0;
};

TEST_F(ReplyCuts, AnIdentifyAnswerPausedAfterItsMarkersIsReadWholeByEveryReader)
{
    // Paused after "Model :" and after "F/W :": a reader that stopped at the Model line lost the
    // version; one that stopped at the marker's text lost both.
    printer.SetReply("~B", kModelThenFirmware);
    sim::ReplyCuts cuts;
    cuts.after = {"Model :", "F/W :"};
    cuts.pauseMs = 150;
    printer.SetReplyCuts(cuts);
    for (const Reader& r : kIdentifyReaders) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Exchange("\r\n~B\r\n", r.read), kModelThenFirmware);
        EXPECT_EQ(printer.LastReplyCuts().size(), 2u);
    }
}

TEST_F(ReplyCuts, RandomCutsLeaveEveryReplyWhole)
{
    struct Case {
        const char* what;
        std::string query;
        std::string reply;   // set for the query; empty: the simulator's own
        Reader reader;
    };
    std::vector<Case> cases;
    for (const std::string* answer : {&kModelThenFirmware, &kBootFirmware, &kPlain}) {
        for (const Reader& r : kIdentifyReaders) cases.push_back({"identify", "\r\n~B\r\n", *answer, r});
    }
    // The pages' replies whose waits end at a marker (the others end by silence or read once).
    cases.push_back({"configuration listing", "\r\n^XGET,CONFIG\r\n", "",
                     {"Get", [](RalvoPrinter& p) { return p.WaitReply(9000, "Code Page:"); }}});
    cases.push_back({"network items", "\r\n^XSET,NETCONFIG\r\n", "",
                     {"Get", [](RalvoPrinter& p) { return p.WaitReply(1000, "^Y"); }}});
    cases.push_back({"offset", "\r\n~S,OFFSETX\r\n", "\r\n12\r\n",
                     {"Get", [](RalvoPrinter& p) { return p.WaitReply(1000, "\r\n"); }}});
    cases.push_back({"LCD language", "^XGET,LANGUAGE\r\n", "",
                     {"Get", [](RalvoPrinter& p) { return p.WaitReply(1000, "\r\n"); }}});
    cases.push_back({"status", "~S,CHECK\r\n", "",
                     {"cutter test", [](RalvoPrinter& p) { return p.WaitReply(1000, "\r\n"); }}});

    // The whole replies, read with no cuts.
    std::vector<std::string> whole;
    for (const Case& c : cases) {
        const std::string line = c.query.substr(c.query.find_first_not_of("\r\n"));
        if (!c.reply.empty()) printer.SetReply(line.substr(0, line.find_first_of("\r\n")), c.reply);
        whole.push_back(Exchange(c.query, c.reader.read));
        if (!c.reply.empty()) {
            EXPECT_EQ(whole.back(), c.reply) << c.what;
        }
    }

    // Short pauses keep the run quick; the time-outs are far longer than any of them.
    size_t cutCount = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        printer.SetReplyCuts(sim::ReplyCuts::Random(seed, 6, 3));
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            if (!c.reply.empty()) {
                const std::string line = c.query.substr(c.query.find_first_not_of("\r\n"));
                printer.SetReply(line.substr(0, line.find_first_of("\r\n")), c.reply);
            }
            const std::string got = Exchange(c.query, c.reader.read);
            const std::vector<size_t> at = printer.LastReplyCuts();
            cutCount += at.size();
            EXPECT_EQ(got, whole[i]) << c.what << " read by " << c.reader.name << ", seed " << seed << ", cut at "
                                     << ::testing::PrintToString(at);
        }
    }
    EXPECT_GE(cutCount, 1000u);
}

// Cut as a slow printer answers (2 to 12 pieces, pauses of up to 40 ms), every identify reader
// still gives the whole answer. Each reader and answer form talks to a printer of its own on a
// thread of its own, so the pauses add up per pair, not over all of them.
TEST(SlowReplyCuts, EveryIdentifyReaderReadsTheWholeAnswer)
{
    ResetLinkState();
    struct Pair {
        const Reader* reader;
        const std::string* answer;
        std::vector<std::string> wrong;   // what went wrong, with the seed and the cuts
        size_t cuts = 0;
    };
    std::vector<Pair> pairs;
    for (const Reader& r : kIdentifyReaders)
        for (const std::string* answer : {&kModelThenFirmware, &kBootFirmware, &kPlain})
            pairs.push_back({&r, answer, {}, 0});
    constexpr uint64_t kSeeds = 16;
    std::vector<std::thread> threads;
    for (Pair& pair : pairs) {
        threads.emplace_back([&pair] {
            sim::Printer printer;
            printer.SetReply("~B", *pair.answer);
            const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
            if (port == 0) {
                pair.wrong.push_back("no listener");
                return;
            }
            for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
                printer.SetReplyCuts(sim::ReplyCuts::Slow(seed));
                RalvoPrinter p;
                p.RememberConnection = false;
                std::string got = "(did not open)";
                if (p.OpenNetwork("127.0.0.1", port) == 1) {
                    p.SendCommand("\r\n~B\r\n");
                    got = pair.reader->read(p);
                }
                p.ClosePort();
                const std::vector<size_t> at = printer.LastReplyCuts();
                pair.cuts += at.size();
                if (got != *pair.answer)
                    pair.wrong.push_back("seed " + std::to_string(seed) + ", cut at " + ::testing::PrintToString(at) +
                                         ": " + ::testing::PrintToString(got));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    size_t cuts = 0;
    for (const Pair& pair : pairs) {
        cuts += pair.cuts;
        for (const std::string& w : pair.wrong)
            ADD_FAILURE() << pair.reader->name << " read " << ::testing::PrintToString(*pair.answer) << " wrong, " << w;
    }
    EXPECT_GE(cuts, 400u);
    ResetLinkState();
}

// The end of a reply split across reads, at every place, is found; fed byte by byte, the work
// grows with the reply's length, not with its square.
TEST(ReplyMarkerWatch, FindsAnEndSplitAnywhereLookingOnlyAtWhatIsNew)
{
    const std::string head(5000, 'x');
    const std::string reply = head + "KB free\r\n";
    for (size_t cut = 1; cut < reply.size(); cut += (cut < head.size() - 10 ? 997 : 1)) {
        ReplyMarkerWatch watch("KB free");
        std::string text = reply.substr(0, cut);
        const bool early = watch.Seen(text);
        text += reply.substr(cut);
        EXPECT_FALSE(early) << "cut at " << cut;
        EXPECT_TRUE(early || watch.Seen(text)) << "cut at " << cut;
    }
    // Byte by byte: ends with the character after the CR, not before.
    auto looked = [](size_t headSize, size_t* endedAt) {
        const std::string r = std::string(headSize, 'K') + "KB free\r\n";
        ReplyMarkerWatch watch("KB free");
        std::string text;
        *endedAt = 0;
        for (char c : r + "more") {
            text += c;
            if (watch.Seen(text)) {
                *endedAt = text.size() - r.size();
                break;
            }
        }
        return watch.Looked();
    };
    size_t endedShort = 1, endedLong = 1;
    const size_t small = looked(5000, &endedShort);
    const size_t large = looked(50000, &endedLong);
    EXPECT_EQ(endedShort, 0u);
    EXPECT_EQ(endedLong, 0u);
    EXPECT_LE(large, 11 * small) << "ten times the reply cost " << large / small << " times the work";
}

}  // namespace
