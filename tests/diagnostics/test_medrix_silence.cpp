// How the diagnostics page's exchanges end when the printer ends its answer by falling silent: a
// last line without its line end is judged as it came (a bare status code, a listing ending at
// its last value, an identify answer ending at its version), a line end split between two reads is
// one line end, and a reply pausing a while after its leading line end or between its lines is
// never taken as the next exchange's answer; on the network and on a serial line.
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "services/GlobalData.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Longer than any wait the tests below may end by: an exchange that ends well before it ended at
// its answer, not at this silence.
constexpr int kLongSilenceMs = 20000;

Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The memo lines of a communication test that judged every query OK, with their times.
bool AllOk(const Lines& shown)
{
    return std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.find("(OK)") != std::string::npos; }) == 10 &&
           std::count(shown.begin(), shown.end(), "Fail to test") == 0;
}

// The time a line of a communication test shows.
double TimeOf(const std::string& line)
{
    const size_t colon = line.find(" : ");
    const size_t ms = line.find(" ms");
    if (colon == std::string::npos || ms == std::string::npos || ms < colon) return -1;
    return std::stod(line.substr(colon + 3, ms - colon - 3));
}

class MedrixSilence : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        MedrixTimings& t = page_->Timings;
        t.replyLinesMs = 1000;
        t.resultLineQuietMs = 1000;
    }
};

// A printer that ends every answer by falling silent: each test judges its answer as it came, the
// ones with a whole answer within moments of it rather than at a long silence.
TEST_F(MedrixSilence, AnswersWithoutTheirLastLineEnd)
{
    printer_.SetNoFinalLineEnd(true);
    sim::Identity id;
    id.bootForm = true;
    id.model = "PX-4";
    id.version = "G1.001";
    printer_.SetIdentity(id);
    for (bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "network");
        NextCase(serial);
        printer_.SetReply("~S,CHECK", "\r\n02\r\n");
        // A bare status code: the short quiet after it ends the wait, not the status wait's silence.
        page_->Timings.statusWaitMs = kLongSilenceMs;
        auto start = Clock::now();
        page_->Btn_PrinterStatus->click();
        EXPECT_LT(MsSince(start), kLongSilenceMs / 2);
        EXPECT_EQ(page_->ReplyLines(), Lines{"Paper Jam (02)"});

        // The cutter test identifies the printer from an answer that ends at its version, and
        // judges the bare code after the cut.
        page_->Btn_ClearClick();
        printer_.SetReply("~S,CHECK", "\r\n00\r\n");
        CurrentEmulation.Emulation = "QZPL";
        page_->Timings.cutterStatusWaitMs = kLongSilenceMs;
        start = Clock::now();
        page_->Btn_Cutter->click();
        EXPECT_LT(MsSince(start), kLongSilenceMs / 2);
        EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
        EXPECT_EQ(page_->ReplyLines(), (Lines{"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
                                              "Ready (00)", "Result ==> Cutter Test OK"}));
        EXPECT_TRUE(ReceivedExactly("\r\n~S,CHECK\r\n\r\n\r\n~B\r\n\r\n\r\n^XSETCUT,DOCUTTING,1\r\n\r\n~S,CHECK\r\n\r\n"
                                    "~S,CANCEL\r\n\r\n"));

        // Lines shown as they came, the last one ended by the silence; nothing more said.
        page_->Btn_ClearClick();
        page_->Btn_TphMileage->click();
        EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply()));
        page_->Btn_ClearClick();
        page_->Memo_Cmd->setPlainText(QStringLiteral("~X6"));
        page_->Btn_Send->click();
        EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply()));
        page_->Btn_ClearClick();
        medrix::CustomButtons buttons;
        buttons.BtnNo = 1;
        buttons.Texts[0] = "Mileage";
        buttons.Commands[0] = "~X6";
        page_->ApplyCustomButtons(buttons);
        page_->CustomButtons[0]->click();
        EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply()));

        // A listing ending at "Code Page: 850" is whole.
        page_->Btn_ClearClick();
        page_->Timings.configWaitMs = kLongSilenceMs;
        start = Clock::now();
        page_->Btn_PrinterConfig->click();
        EXPECT_LT(MsSince(start), kLongSilenceMs / 2);
        EXPECT_EQ(page_->ReplyLines(), Concat({""}, LinesOf(sim::DiagnosticsConfigListing().substr(2))));

        // "Bad Dot : 0" ended by the silence is the dot test's whole result.
        page_->Btn_ClearClick();
        page_->Btn_DotTest->click();
        EXPECT_EQ(page_->ReplyLines(), Concat(LinesOf(sim::DiagnosticsDotReply()), {"TPH DOT TEST End!!"}));
        EXPECT_TRUE(AllEnabled());
    }
}

// Five bare codes are five OK queries, each ended by the short quiet after its code rather than by
// the query's silence, and timed to the code's arrival.
TEST_F(MedrixSilence, CommunicationTestWithBareCodes)
{
    printer_.SetNoFinalLineEnd(true);
    page_->Timings.commWaitMs = kLongSilenceMs;
    for (bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "network");
        NextCase(serial);
        const auto start = Clock::now();
        page_->Btn_CommTest->click();
        EXPECT_LT(MsSince(start), kLongSilenceMs * 3 / 4);
        const Lines shown = page_->ReplyLines();
        EXPECT_TRUE(AllOk(shown)) << ::testing::PrintToString(shown);
        for (size_t i : {2u, 3u, 4u, 5u, 6u}) EXPECT_LT(TimeOf(shown[i]), kLongSilenceMs / 2) << shown[i];
        EXPECT_TRUE(AllEnabled());
    }
}

// A reply cut right after a line's CR: the LF that follows in the next read ends that same line,
// never a blank line of its own; one that comes only after the exchange has ended is not the next
// exchange's answer.
TEST_F(MedrixSilence, AReplyCutRightAfterALinesCr)
{
    // Each query of the communication test is timed to its answer's last byte: the LF.
    NextCase(false);
    sim::ReplyCuts cuts;
    cuts.after = {"00\r"};
    cuts.pauseMs = 40;
    printer_.SetReplyCuts(cuts);
    page_->Btn_CommTest->click();
    const Lines shown = page_->ReplyLines();
    EXPECT_TRUE(AllOk(shown)) << ::testing::PrintToString(shown);
    for (size_t i : {1u, 2u, 3u, 4u, 5u, 6u}) EXPECT_GE(TimeOf(shown[i]), 40) << shown[i];

    struct Case {
        bool serial;
        int pauseMs;   // before the LF
        Lines lines;
    };
    const Lines mileage = LinesOf(sim::DiagnosticsMileageReply());
    const Case cases[] = {
        {false, 40, Concat(Concat({"Paper Jam (02)"}, mileage), {"Paper Jam (02)"})},
        {true, 40, Concat(Concat({"Paper Jam (02)"}, mileage), {"Paper Jam (02)"})},
        // The LF comes after the short quiet that ended the status: the next status is its own.
        {true, 400, {"Paper Jam (02)", "Paper Jam (02)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial ? "serial, " : "network, ") + std::to_string(c.pauseMs) + " ms");
        NextCase(c.serial);
        cuts.after = {"02\r", "km\r"};
        cuts.pauseMs = c.pauseMs;
        printer_.SetReplyCuts(cuts);
        printer_.SetReply("~S,CHECK", "\r\n02\r\n");
        page_->Btn_PrinterStatus->click();
        if (c.lines.size() > 2) page_->Btn_TphMileage->click();
        page_->Btn_PrinterStatus->click();
        EXPECT_EQ(page_->ReplyLines(), c.lines);
        EXPECT_TRUE(AllEnabled());
    }
    printer_.SetReplyCuts(sim::ReplyCuts{});
}

// Replies that pause 1.1 to 1.5 s after their leading line end or between their lines: the wait
// goes on to the answer, and the late rest of one exchange's reply is never the next one's answer.
TEST_F(MedrixSilence, RepliesPausingAfterTheirLeadingLineEndOrBetweenLines)
{
    for (bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "network");
        NextCase(serial);
        // The status answer's code comes 1.1 s after its leading line end.
        sim::ReplyCuts leading;
        leading.after = {"\r\n"};
        leading.pauseMs = 1100;
        printer_.SetReplyCuts(leading);
        printer_.SetReply("~S,CHECK", "\r\n01\r\n");
        page_->Btn_PrinterStatus->click();
        EXPECT_EQ(page_->ReplyLines(), Lines{"Paper Out (01)"});

        // The mileage's second line comes 1.4 s late, well after the mileage's silence: the first
        // is shown, and the next status shows its own answer, which comes after that late rest.
        page_->Btn_ClearClick();
        page_->Timings.replyLinesMs = 700;
        sim::ReplyCuts between;
        between.after = {"\r\n"};   // the mileage's first line end, the status answer's leading one
        between.pauseMs = 1400;
        printer_.SetReplyCuts(between);
        page_->Btn_TphMileage->click();
        EXPECT_EQ(page_->ReplyLines(), Lines{"Print Head Mileage: 1.234 km"});
        printer_.SetReplyCuts(sim::ReplyCuts{});
        page_->Btn_PrinterStatus->click();
        EXPECT_EQ(page_->ReplyLines(), (Lines{"Print Head Mileage: 1.234 km", "Paper Out (01)"}));

        // The same when the status answer itself pauses 1.4 s after its leading line end.
        page_->Btn_ClearClick();
        printer_.SetReplyCuts(between);
        page_->Btn_TphMileage->click();
        // Past the status answer's pause however busy the machine is.
        page_->Timings.statusWaitMs = 3500;
        page_->Btn_PrinterStatus->click();
        page_->Timings.statusWaitMs = kDefaultReplyTimeoutMs;
        EXPECT_EQ(page_->ReplyLines(), (Lines{"Print Head Mileage: 1.234 km", "Paper Out (01)"}));
        printer_.SetReplyCuts(sim::ReplyCuts{});
        EXPECT_TRUE(AllEnabled());
    }
}

}  // namespace
