// Replies whose last line the printer ends by falling silent, against a simulated printer on TCP:
// the one-line answer watch says when such a reply holds its answer, and a judged wait ends at a
// short quiet once the reply is whole but for its line end, at its full silence otherwise.
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "link/ReplyWatch.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

TEST(AnswerLineWatch, TheSilenceEndsALineWithTextThatIsNoEcho)
{
    using LineEnd = AnswerLineWatch::LineEnd;
    using EchoAt = AnswerLineWatch::EchoAt;
    const struct {
        const char* reply;
        LineEnd lineEnd;
        EchoAt echoAt;
        bool ended;          // an answer line has ended
        bool atSilence;      // the answer is there once the silence ends the last line
        const char* current; // the current line, trimmed
    } cases[] = {
        {"02", LineEnd::LfOnly, EchoAt::AnyLine, false, true, "02"},
        {"\r\n02", LineEnd::LfOnly, EchoAt::AnyLine, false, true, "02"},
        {"\r\n02\r", LineEnd::LfOnly, EchoAt::AnyLine, false, true, "02"},
        {"\r\n02\r\n", LineEnd::LfOnly, EchoAt::AnyLine, true, true, ""},
        {"", LineEnd::LfOnly, EchoAt::AnyLine, false, false, ""},
        {"\r\n\r\n", LineEnd::LfOnly, EchoAt::AnyLine, false, false, ""},
        // The echo, whole or begun, is no answer where an echo may stand.
        {"~S,CHECK", LineEnd::LfOnly, EchoAt::AnyLine, false, false, "~S,CHECK"},
        {"~S,CH", LineEnd::LfOnly, EchoAt::AnyLine, false, false, "~S,CH"},
        {"~S,CHECK\r\n~S,CHECK\r\n0", LineEnd::LfOnly, EchoAt::AnyLine, false, true, "0"},
        // After a line with text the first-line echo rule takes a line reading as the echo as the answer.
        {"-25\r\n", LineEnd::CrOrLf, EchoAt::FirstLine, true, true, ""},
        {"~S,OFFSETX\r\n-2", LineEnd::CrOrLf, EchoAt::FirstLine, false, true, "-2"},
        {"~S,OFFSETX\r\n", LineEnd::CrOrLf, EchoAt::FirstLine, false, false, ""},
        {"~S,OFF", LineEnd::CrOrLf, EchoAt::FirstLine, false, false, "~S,OFF"},
        {"5\r", LineEnd::CrOrLf, EchoAt::FirstLine, true, true, ""},
    };
    const std::string echoes[] = {"~S,CHECK", "~S,OFFSETX"};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.reply)));
        const std::string echo = c.lineEnd == LineEnd::LfOnly ? echoes[0] : echoes[1];
        // Whole, and in pieces of one and two characters: the same at the end.
        const size_t whole = std::max<size_t>(1, std::string(c.reply).size());
        for (size_t size : {whole, size_t{1}, size_t{2}}) {
            AnswerLineWatch watch(echo, c.lineEnd, c.echoAt);
            const std::string text = c.reply;
            for (size_t at = 0; at < text.size(); at += size) watch.Add(text.substr(at, size));
            EXPECT_EQ(watch.AnswerLineEnded(), c.ended) << "pieces of " << size;
            EXPECT_EQ(watch.AnswerAtSilence(), c.atSilence) << "pieces of " << size;
            EXPECT_EQ(watch.CurrentLine(), c.current) << "pieces of " << size;
        }
    }
}

// Far longer than any wait below may take: a wait that ran into it would be noticed.
constexpr int kLongWaitMs = 60000;
constexpr int kQuietMs = 300;

class JudgedWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { ResetLinkState(); }

    // Waits for the answer to "Q" as a two-character code: whole at its line end, whole but for
    // its line end once the code's two characters are in.
    std::string AskCode(RalvoPrinter& p)
    {
        p.SendCommand("Q");
        AnswerLineWatch lines("Q", AnswerLineWatch::LineEnd::LfOnly, AnswerLineWatch::EchoAt::AnyLine);
        return p.WaitJudgedReply(
            kLongWaitMs,
            [&lines](const std::string& piece) {
                if (lines.Add(piece)) return ReplyProgress::Whole;
                return lines.CurrentLine().size() == 2 ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
            },
            kQuietMs);
    }

    sim::Printer printer;
    uint16_t port = 0;
};

TEST_F(JudgedWait, AReplyWholeButForItsLineEndEndsAtTheShortQuiet)
{
    printer.SetReply("Q", "\r\n02");
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    const auto start = Clock::now();
    EXPECT_EQ(AskCode(p), "\r\n02");
    EXPECT_LT(MsSince(start), kLongWaitMs / 4) << "the wait ran on to its full silence";
    EXPECT_GE(MsSince(start), kQuietMs);
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Inactivity) << "ended by the printer's silence";

    // With its line end the same reply ends the wait at once, as complete.
    printer.SetReply("Q", "\r\n02\r\n");
    EXPECT_EQ(AskCode(p), "\r\n02\r\n");
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Complete);
    p.ClosePort();
}

TEST_F(JudgedWait, APauseBeforeTheReplyIsWholeIsNoEnd)
{
    // Cut after its first character with a pause far longer than the short quiet: the short quiet
    // counts only once the reply is whole but for its line end, so the two pieces join.
    printer.SetReply("Q", "\r\n02\r\n");
    sim::ReplyCuts cuts;
    cuts.after = {"\r\n0"};
    cuts.pauseMs = kQuietMs * 3;
    printer.SetReplyCuts(cuts);
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", port), 1);
    EXPECT_EQ(AskCode(p), "\r\n02\r\n");
    EXPECT_EQ(p.LastWaitEnd, WaitEnd::Complete);
    p.ClosePort();
}

}  // namespace
