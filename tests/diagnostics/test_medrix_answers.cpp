// The diagnostics page against printers whose answer never comes, stops short, pauses inside its
// last line or ends it by falling silent: a test whose result comes from an answer sends nothing
// after an unanswered query and shows no result for it, says that the printer did not answer (or
// that the reply stopped before what the test needs), and judges an answer whose last line the
// printer's silence ended as it came, on the network and on a serial line.
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "services/GlobalData.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MedrixAnswers : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        // Nothing is coming in these tests: short silences tell it.
        MedrixTimings& t = page_->Timings;
        t.configWaitMs = 400;
        t.configTailWaitMs = 200;
        t.replyLinesMs = 400;
        t.dotTestTimeoutMs = 400;
        t.identifyWaitMs = 400;
        t.identifyTailWaitMs = 200;
        t.cutterStatusWaitMs = 400;
        t.statusWaitMs = 400;
        t.commWaitMs = 300;
        t.sensingTimeoutMs = 600;
    }

    bool ShowsAResult() const
    {
        for (const std::string& line : page_->ReplyLines()) {
            if (line.rfind("Result ==>", 0) == 0 || line.find("(OK)") != std::string::npos) return true;
        }
        return false;
    }

    // The cutter test's status query comes after the identify query and the cut.
    static std::string CutterQueries(bool cancelled)
    {
        return std::string("\r\n~B\r\n\r\n") + "\r\n^XSETCUT,DOCUTTING,1\r\n\r\n" + "~S,CHECK\r\n\r\n" +
               (cancelled ? "~S,CANCEL\r\n\r\n" : "");
    }
};

// A listener that takes every byte and never answers: each test sends its one query and nothing
// after it, shows no result and says that nothing came, each in its own words.
TEST_F(MedrixAnswers, EveryTestOfAPrinterThatNeverAnswers)
{
    struct Case {
        QPushButton* TMedrixFrame::*button;
        const char* sent;
        Lines lines;
    };
    const Case cases[] = {
        {&TMedrixFrame::Btn_PrinterConfig, "\r\n^XGET,CONFIG\r\n\r\n", {"Printer Configuration : the printer did not answer"}},
        {&TMedrixFrame::Btn_TphMileage, "\r\n~X6\r\n\r\n", {"TPH Mileage : the printer did not answer"}},
        {&TMedrixFrame::Btn_DotTest, "\r\n^XGET,TPHRESISTANCE\r\n\r\n",
         {"TPH Dot Test : the printer did not answer", "TPH DOT TEST Failure!!"}},
        {&TMedrixFrame::Btn_Cutter, "\r\n~B\r\n\r\n", {"Cutter Test : the printer did not answer"}},
        {&TMedrixFrame::Btn_PrinterStatus, "\r\n~S,CHECK\r\n\r\n", {"Unknown Status ()"}},
        {&TMedrixFrame::Btn_Reflect, "\r\n^G0\r\n\r\n~~INTERNALCOMMANDV\r\n\r\n^XGET,CONFIG\r\n\r\n",
         {"Auto-Sensing Fail", "No Data Return"}},
    };
    printer_.SetFault(sim::Fault{sim::FaultKind::Silence});
    CurrentEmulation.Emulation = "QEPL";
    for (const Case& c : cases) {
        const std::string name = ((*page_).*(c.button))->objectName().toStdString();
        SCOPED_TRACE(name);
        page_->Btn_ClearClick();
        printer_.ClearReceived();
        ((*page_).*(c.button))->click();
        EXPECT_TRUE(ReceivedExactly(c.sent));
        EXPECT_EQ(page_->ReplyLines(), c.lines);
        EXPECT_FALSE(ShowsAResult());
        EXPECT_EQ(CurrentEmulation.Emulation, "QEPL");
        EXPECT_EQ(page_->ggProgress->value(), 0);
        EXPECT_FALSE(page_->Printer.IsOpen());
        EXPECT_TRUE(AllEnabled());
    }
}

// The cutter test goes on only from whole answers. An identify answer that stops before its
// version cuts nothing and leaves the emulation; a status that never comes, or stops at the
// query's echo (or the start of it), gives no verdict, yet the cut asked for is cancelled. A
// printer that closes the connection gets nothing more.
TEST_F(MedrixAnswers, TheCutterTestStopsWhereItsAnswerStops)
{
    struct Case {
        const char* name;
        const char* identify;   // nullptr: the printer's own
        const char* status;     // nullptr: the printer's own ("00")
        size_t dropAfter;       // > 0: the connection closes after this many reply bytes
        std::string sent;
        Lines lines;
    };
    sim::Identity boot;
    boot.bootForm = true;
    const std::string identify = sim::IdentifyReply(boot);   // names the emulation QXPL
    const Case cases[] = {
        {"identify stops after F/W :", "BOOT V1.00\r\nF/W :", nullptr, 0, "\r\n~B\r\n\r\n",
         {"Cutter Test : the reply stopped before it was complete"}},
        {"identify without its firmware line", "BOOT V1.00\r\n", nullptr, 0, "\r\n~B\r\n\r\n",
         {"Cutter Test : the reply stopped before it was complete"}},
        {"status silent", nullptr, "", 0, CutterQueries(true),
         {"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK", "Cutter Test : the printer did not answer"}},
        {"status stops at the echo's start", nullptr, "\r\n~S", 0, CutterQueries(true),
         {"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
          "Cutter Test : the reply stopped before it was complete"}},
        {"echo only", nullptr, "~S,CHECK\r\n", 0, CutterQueries(true),
         {"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
          "Cutter Test : the reply stopped before it was complete"}},
        {"closes inside the status", nullptr, nullptr, identify.size() + 3, CutterQueries(false),
         {"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
          "Cutter Test : the printer closed the connection before the reply was complete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_->Btn_ClearClick();
        printer_.ClearReceived();
        printer_.SetReply("~B", c.identify ? c.identify : identify);
        printer_.SetReply("~S,CHECK", c.status ? c.status : sim::DiagnosticsStatusReply("00"));
        sim::Fault fault;
        if (c.dropAfter > 0) {
            fault.kind = sim::FaultKind::DropMidReply;
            fault.dropAfter = c.dropAfter;
        }
        printer_.SetFault(fault);
        CurrentEmulation.Emulation = "QZPL";
        page_->Btn_Cutter->click();
        EXPECT_TRUE(ReceivedExactly(c.sent));
        EXPECT_EQ(page_->ReplyLines(), c.lines);
        EXPECT_FALSE(ShowsAResult());
        // Only a whole identify answer changes the emulation.
        EXPECT_EQ(CurrentEmulation.Emulation, c.identify ? "QZPL" : "QXPL");
        EXPECT_EQ(page_->ggProgress->value(), 0);
        EXPECT_TRUE(AllEnabled());
    }
}

// The dot test's result is its "Bad Dot" line: a printer that pauses right after "Bad Dot" still
// has the line shown whole before the test ends, on the network and on a serial line; one that
// falls quiet inside the line has it shown as it came. A line that never brings its count ("Bad
// Dot :" and silence, or its line end) is shown, said to have stopped short, and the test fails.
// A printer that closes inside it gets no end.
TEST_F(MedrixAnswers, TheDotTestShowsItsResultLineWhole)
{
    const std::string reply = "Dot 1 : 1150\r\nDot 2 : 1148\r\nBad Dot : 2\r\n";
    const Lines whole = {"Dot 1 : 1150", "Dot 2 : 1148", "Bad Dot : 2", "TPH DOT TEST End!!"};
    const Lines noCount = {"Dot 1 : 1150", "Bad Dot :", "TPH Dot Test : the reply stopped before it was complete",
                           "TPH DOT TEST Failure!!"};
    struct Case {
        const char* name;
        bool serial;
        std::string reply;
        std::vector<std::string> cutAfter;
        Lines lines;
    };
    const Case cases[] = {
        {"network, pause after Bad Dot", false, reply, {"Bad Dot"}, whole},
        {"network, pause inside the line end", false, reply, {"Bad Dot : 2\r"}, whole},
        {"network, quiet inside the line", false, "Dot 1 : 1150\r\nBad Dot : 2", {"Bad Dot"},
         {"Dot 1 : 1150", "Bad Dot : 2", "TPH DOT TEST End!!"}},
        {"serial, pause after Bad Dot", true, reply, {"Bad Dot"}, whole},
        {"network, no count", false, "Dot 1 : 1150\r\nBad Dot :", {"Bad Dot"}, noCount},
        {"serial, quiet inside the line", true, "Dot 1 : 1150\r\nBad Dot : 2", {"Bad Dot"},
         {"Dot 1 : 1150", "Bad Dot : 2", "TPH DOT TEST End!!"}},
        {"serial, no count", true, "Dot 1 : 1150\r\nBad Dot :", {"Bad Dot"}, noCount},
        {"serial, no count before the line end", true, "Dot 1 : 1150\r\nBad Dot :\r\n", {"Dot 1"}, noCount},
    };
    // The quiet that ends a line after "Bad Dot" is longer than the printer's pause.
    page_->Timings.resultLineQuietMs = 1500;
    // Long enough for the reply to start however busy the machine is.
    page_->Timings.dotTestTimeoutMs = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase(c.serial);
        printer_.SetReply("^XGET,TPHRESISTANCE", c.reply);
        sim::ReplyCuts cuts;
        cuts.after = c.cutAfter;
        cuts.pauseMs = 300;
        printer_.SetReplyCuts(cuts);
        page_->Btn_DotTest->click();
        EXPECT_EQ(printer_.LastReplyCuts().size(), 1u);
        EXPECT_EQ(page_->ReplyLines(), c.lines);
        EXPECT_TRUE(ReceivedExactly("\r\n^XGET,TPHRESISTANCE\r\n\r\n"));
        EXPECT_EQ(page_->ggProgress->value(), 0);
        EXPECT_TRUE(AllEnabled());
    }

    // Closed right after "Bad Dot": the count never came, so the test does not end as done.
    RememberTcp();
    page_->Btn_ClearClick();
    printer_.SetReplyCuts(sim::ReplyCuts{});
    printer_.SetReply("^XGET,TPHRESISTANCE", reply);
    sim::Fault drop;
    drop.kind = sim::FaultKind::DropMidReply;
    drop.dropAfter = reply.find(" : 2");
    printer_.SetFault(drop);
    page_->Btn_DotTest->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Dot 1 : 1150", "Dot 2 : 1148",
                                          "TPH Dot Test : the printer closed the connection before the reply was complete"}));
    EXPECT_TRUE(AllEnabled());
}

// A status answer whose last line the printer's silence ended is judged as it came (a bare code,
// a code of one character); only an answer that stopped at the query's echo (or its start) is said
// to have stopped short, and a printer that said nothing keeps the line of the empty code; on the
// network and on a serial line.
TEST_F(MedrixAnswers, AStatusAnswerEndedBySilenceIsJudgedAsItCame)
{
    const std::string cut = "Printer Status : the reply stopped before it was complete";
    struct Case {
        const char* reply;
        std::string line;
    };
    const Case cases[] = {
        {"02", "Paper Jam (02)"},
        {"\r\n00", "Ready (00)"},
        {"~S,CHECK\r\n04", "Door Open (04)"},
        {"\r\n0", "Unknown Status (0)"},
        {"~S,CHECK\r\n", cut},   // its echo, and then nothing
        {"\r\n~S", cut},
        {"\r\n\r\n", "Unknown Status ()"},
        {"\r\n01\r\n", "Paper Out (01)"},
    };
    for (bool serial : {false, true}) {
        if (serial) RememberPty();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(serial ? "serial " : "network ") + ::testing::PrintToString(c.reply));
            page_->Btn_ClearClick();
            printer_.SetReply("~S,CHECK", c.reply);
            page_->Btn_PrinterStatus->click();
            EXPECT_EQ(page_->ReplyLines(), Lines{c.line});
            EXPECT_TRUE(AllEnabled());
        }
    }
}

// The communication test judges an answer the printer ended by falling silent as it came: five
// bare codes are five OK queries, a code of one character is NG.
TEST_F(MedrixAnswers, ACommunicationTestJudgesAnswersEndedBySilence)
{
    struct Case {
        const char* reply;
        long long ok;
    };
    for (const Case& c : {Case{"\r\n00", 10}, Case{"00", 10}, Case{"\r\n0", 0}}) {
        SCOPED_TRACE(c.reply);
        page_->Btn_ClearClick();
        printer_.SetReply("~S,CHECK", c.reply);
        page_->Btn_CommTest->click();
        const Lines shown = page_->ReplyLines();
        auto count = [&shown](const char* verdict) {
            return std::count_if(shown.begin(), shown.end(),
                                 [verdict](const std::string& l) { return l.find(verdict) != std::string::npos; });
        };
        EXPECT_EQ(count("(OK)"), c.ok);
        EXPECT_EQ(count("(NG)"), 10 - c.ok);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Fail to test"), c.ok == 0 ? 2 : 0);
        EXPECT_TRUE(AllEnabled());
    }
}

// The mileage is the reply's lines; the printer's silence ends the last of them, which is shown
// with its line end or without. Only a printer that said nothing but blanks did not answer.
TEST_F(MedrixAnswers, AMileageReplyShowsItsLastLineEndedBySilence)
{
    struct Case {
        const char* reply;
        Lines lines;
    };
    const Case cases[] = {
        {"TPH Mileage : 123.4 km", {"TPH Mileage : 123.4 km"}},
        {"Print Head Mileage: 1.234 km\r\nCutter Cou", {"Print Head Mileage: 1.234 km", "Cutter Cou"}},
        {"Print Head Mileage: 1.234 km\r\n", {"Print Head Mileage: 1.234 km"}},
        {"Print Head Mileage: 1.234 km\rCutter Counter: 56\r", {"Print Head Mileage: 1.234 km", "Cutter Counter: 56"}},
        {"\r\n\r\n", {"", "", "TPH Mileage : the printer did not answer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        page_->Btn_ClearClick();
        printer_.SetReply("~X6", c.reply);
        page_->Btn_TphMileage->click();
        EXPECT_EQ(page_->ReplyLines(), c.lines);
        EXPECT_TRUE(AllEnabled());
    }
}

// Listings whose last line pauses, stops after its marker or ends by the printer's silence: the
// configuration report does not show a listing that stops right after "Code Page:" as whole, yet
// shows one ending at its value without a line end as whole; a sensing test reads the line to its
// end, so nothing of it is left on a serial line for the next test to show as its own.
TEST_F(MedrixAnswers, AListingsLastLineIsReadToItsEnd)
{
    const std::string listing = sim::DiagnosticsConfigListing();
    printer_.SetReply("^XGET,CONFIG", listing.substr(0, listing.find("Code Page:") + 10));
    page_->Btn_PrinterConfig->click();
    EXPECT_EQ(page_->ReplyLines().back(), "Printer Configuration : the reply stopped before it was complete");

    page_->Btn_ClearClick();
    printer_.SetReply("^XGET,CONFIG", listing.substr(0, listing.size() - 2));   // "Code Page: 850"
    page_->Btn_PrinterConfig->click();
    EXPECT_EQ(page_->ReplyLines(), Concat({""}, LinesOf(listing.substr(2))));

    RememberPty();
    printer_.SetReply("^XGET,CONFIG", listing);
    sim::ReplyCuts cuts;
    cuts.after = {"Code Page:"};
    cuts.pauseMs = 300;
    printer_.SetReplyCuts(cuts);
    page_->Timings.sensingTimeoutMs = 5000;
    page_->Timings.resultLineQuietMs = 1500;
    page_->Btn_ClearClick();
    page_->Btn_Reflect->click();
    const Lines media = page_->ReplyLines();
    ASSERT_EQ(media.size(), 6u);
    EXPECT_EQ(media[1], " Label With Gaps");
    EXPECT_EQ(media[5], "Reflective Sensing Mode");

    printer_.SetReplyCuts(sim::ReplyCuts{});
    page_->Timings.replyLinesMs = 1000;
    page_->Btn_ClearClick();
    page_->Btn_TphMileage->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Print Head Mileage: 1.234 km", "Cutter Counter: 56"}));
    EXPECT_TRUE(AllEnabled());
}

}  // namespace
