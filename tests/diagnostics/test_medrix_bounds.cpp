// The diagnostics page against printers that misbehave: replies that never end, floods,
// connections closed mid-reply, printers that stop reading a file, and the program closing
// during an exchange. Every exchange ends, the page comes back and says what went wrong.
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "link/LinkState.h"
#include "services/AccessKeys.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Longer than any bound the tests set: an exchange that waits this long has not ended by its bound.
constexpr int kLongMs = 60000;

class MedrixBounds : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        UpdateLinkSettings([](LinkSettings& s) {
            s.replyTotalLimitMs = 500;
            s.replySizeLimit = 256 * 1024;
        });
        // Only a close or a bound can end the waits under test.
        page_->Timings.configWaitMs = kLongMs;
        page_->Timings.replyLinesMs = kLongMs;
        page_->Timings.dotTestTimeoutMs = kLongMs;
        page_->Timings.sensingTimeoutMs = kLongMs;
    }

    void Fault(sim::FaultKind kind, size_t dropAfter = 0)
    {
        sim::Fault f;
        f.kind = kind;
        f.trickleDelayMs = 20;
        f.dropAfter = dropAfter;
        printer_.SetFault(f);
    }

    std::string LastLine() const
    {
        const Lines lines = page_->ReplyLines();
        return lines.empty() ? std::string() : lines.back();
    }
};

TEST_F(MedrixBounds, CutShortRepliesAreReportedNamingTheExchange)
{
    const std::string listing = sim::DiagnosticsConfigListing();
    struct Case {
        const char* name;
        sim::FaultKind fault;
        size_t dropAfter;
        QPushButton* TMedrixFrame::*button;
        const char* line;
    };
    const Case cases[] = {
        {"config trickles", sim::FaultKind::Trickle, 0, &TMedrixFrame::Btn_PrinterConfig,
         "Printer Configuration : the reply did not end in time"},
        {"config closes", sim::FaultKind::DropMidReply, 40, &TMedrixFrame::Btn_PrinterConfig,
         "Printer Configuration : the printer closed the connection before the reply was complete"},
        {"mileage floods", sim::FaultKind::Flood, 0, &TMedrixFrame::Btn_TphMileage,
         "TPH Mileage : the reply was too large"},
        {"mileage closes", sim::FaultKind::DropMidReply, 0, &TMedrixFrame::Btn_TphMileage,
         "TPH Mileage : the printer closed the connection before the reply was complete"},
        {"dot test closes", sim::FaultKind::DropMidReply, 0, &TMedrixFrame::Btn_DotTest,
         "TPH Dot Test : the printer closed the connection before the reply was complete"},
        {"dot test trickles", sim::FaultKind::Trickle, 0, &TMedrixFrame::Btn_DotTest,
         "TPH Dot Test : the reply did not end in time"},
        {"sensing closes", sim::FaultKind::DropMidReply, 0, &TMedrixFrame::Btn_Reflect,
         "Reflective Sensing Test : the printer closed the connection before the reply was complete"},
        {"status trickles", sim::FaultKind::Trickle, 0, &TMedrixFrame::Btn_PrinterStatus,
         "Printer Status : the reply did not end in time"},
        {"status closes", sim::FaultKind::DropMidReply, 3, &TMedrixFrame::Btn_PrinterStatus,
         "Printer Status : the printer closed the connection before the reply was complete"},
        {"communication test closes", sim::FaultKind::DropMidReply, 3, &TMedrixFrame::Btn_CommTest,
         "Communication Test : the printer closed the connection before the reply was complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_->Btn_ClearClick();
        host_.calls.clear();
        Fault(c.fault, c.dropAfter);
        // Only a printer that trickles on meets the short time bound; the others must meet their own
        // end (the close, the size bound) however busy the machine is.
        UpdateLinkSettings([&c](LinkSettings& s) { s.replyTotalLimitMs = c.fault == sim::FaultKind::Trickle ? 500 : kLongMs; });
        const auto start = Clock::now();
        (page_.get()->*c.button)->click();
        EXPECT_LT(MsSince(start), kLongMs / 2);
        const Lines shown = page_->ReplyLines();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.line), shown.end()) << LastLine();
        EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
        EXPECT_TRUE(AllEnabled());
        EXPECT_FALSE(page_->Printer.IsOpen());
        EXPECT_EQ(page_->ggProgress->value(), 0);
    }
    // The listing cut short is shown as far as it came, never as the whole.
    page_->Btn_ClearClick();
    Fault(sim::FaultKind::DropMidReply, 40);
    page_->Btn_PrinterConfig->click();
    const Lines shown = page_->ReplyLines();
    ASSERT_GE(shown.size(), 2u);
    std::string text;
    for (size_t i = 0; i + 1 < shown.size(); ++i) text += shown[i] + (i + 2 < shown.size() ? "\r\n" : "");
    EXPECT_EQ(text, listing.substr(0, 40));
}

TEST_F(MedrixBounds, AListingThePrinterStopsSendingIsNotShownAsWhole)
{
    // A printer that stops sending without closing: the listing's own time-out ends the wait, long
    // before the time bound of every reply could.
    page_->Timings.configWaitMs = 1500;
    UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = kLongMs; });
    const std::string listing = sim::DiagnosticsConfigListing();
    printer_.SetReply("^XGET,CONFIG", listing.substr(0, 40));
    const std::string exchange = accesskeys::PlainCaption(page_->Btn_PrinterConfig->text()).toStdString();
    page_->Btn_PrinterConfig->click();
    Lines shown = page_->ReplyLines();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), exchange + " : the reply stopped before it was complete");
    // Above it, the listing as far as it came.
    std::string text;
    for (size_t i = 0; i + 1 < shown.size(); ++i) text += shown[i] + (i + 2 < shown.size() ? "\r\n" : "");
    EXPECT_EQ(text, listing.substr(0, 40));

    page_->Btn_ClearClick();
    Fault(sim::FaultKind::Silence);
    page_->Btn_PrinterConfig->click();
    EXPECT_EQ(LastLine(), exchange + " : the printer did not answer");
    EXPECT_TRUE(AllEnabled());
    EXPECT_FALSE(page_->Printer.IsOpen());
}

TEST_F(MedrixBounds, TheReplyMemoKeepsOnlyTheNewestText)
{
    page_->ReplyMemoLimit = 20000;
    UpdateLinkSettings([](LinkSettings& s) {
        s.replySizeLimit = 1024 * 1024;
        s.replyTotalLimitMs = kLongMs;
    });
    Fault(sim::FaultKind::Flood);
    page_->Btn_TphMileage->click();
    EXPECT_LE(page_->Memo_Reply->document()->characterCount(), 20000);
    EXPECT_GT(page_->Memo_Reply->document()->characterCount(), 20000 / 2);
    EXPECT_EQ(LastLine(), "TPH Mileage : the reply was too large");
    // Whole lines go: every line kept is a flood line but the last.
    const Lines shown = page_->ReplyLines();
    for (size_t i = 0; i + 1 < shown.size(); ++i) ASSERT_EQ(shown[i], std::string(78, 'F')) << i;

    // Text added to a memo at its limit drops the oldest first.
    page_->Btn_ClearClick();
    page_->ReplyMemoLimit = 100;
    for (int i = 0; i < 30; ++i) page_->AppendReply("line " + std::to_string(i));
    EXPECT_LE(page_->Memo_Reply->document()->characterCount(), 100);
    EXPECT_EQ(LastLine(), "line 29");
    // A single line beyond the limit keeps its newest part.
    page_->AppendReply(std::string(150, 'a') + "END");
    EXPECT_LE(page_->Memo_Reply->document()->characterCount(), 100);
    const std::string last = LastLine();
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 3), "END");
}

TEST_F(MedrixBounds, SendFileThatFailsStopsAndSaysHowMuchWentOut)
{
    UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = 300; });
    const std::string data(8 * 1024 * 1024 + 7, 'S');
    const std::string name = dir_.File("big.prn", data);
    fileAnswer_ = QString::fromStdString(name);
    struct Case {
        const char* name;
        sim::Fault fault;
    };
    sim::Fault stall;
    stall.kind = sim::FaultKind::StallReader;
    sim::Fault reset;
    reset.kind = sim::FaultKind::DropMidReply;
    reset.dropAfterReceived = 64 * 1024;
    for (const Case& c : {Case{"printer stops reading", stall}, Case{"printer resets", reset}}) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        host_.calls.clear();
        printer_.SetFault(c.fault);
        page_->Btn_SendFile->click();
        ASSERT_EQ(messages_.size(), 1u);
        const std::string text = messages_[0].text.toStdString();
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_NE(text.find("bytes went out"), std::string::npos) << text;
        EXPECT_NE(text.find("of " + std::to_string(data.size())), std::string::npos) << text;
        EXPECT_EQ(text.find(std::to_string(data.size()) + " of"), std::string::npos) << "not all went out";
        EXPECT_EQ(messages_[0].icon, dialogs::Icon::Error);
        EXPECT_EQ(page_->ggProgress->value(), 0);
        EXPECT_FALSE(page_->Printer.IsOpen());
        EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
        EXPECT_TRUE(AllEnabled());
        printer_.SetFault(sim::Fault{});
    }
    // A file that goes out whole shows nothing. The stalled connection still drains its buffered
    // bytes into the simulator now that it reads again, so look at the newest connection only.
    messages_.clear();
    const size_t before = printer_.ConnectionCount();
    fileAnswer_ = QString::fromStdString(dir_.File("small.prn", "^XA^XZ\r\n"));
    page_->Btn_SendFile->click();
    ASSERT_TRUE(printer_.WaitForConnections(before + 1, kEventWaitMs));
    std::string last;
    for (int i = 0; i < kEventWaitMs / 10 && last.size() < 8; ++i) {
        const auto all = printer_.ReceivedPerConnection();
        last = all.empty() ? std::string() : all.back();
        if (last.size() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(last, "^XA^XZ\r\n");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MedrixBounds, ClosingTheProgramEndsAnExchangeWithoutAskingAnything)
{
    struct Case {
        const char* name;
        sim::FaultKind fault;
        QPushButton* TMedrixFrame::*button;
    };
    const Case cases[] = {
        {"dot test on a silent printer", sim::FaultKind::Silence, &TMedrixFrame::Btn_DotTest},
        {"sensing on a silent printer", sim::FaultKind::Silence, &TMedrixFrame::Btn_AutoCal},
        {"configuration from a trickling printer", sim::FaultKind::Trickle, &TMedrixFrame::Btn_PrinterConfig},
        {"cutter test on a silent printer", sim::FaultKind::Silence, &TMedrixFrame::Btn_Cutter},
        {"communication test on a silent printer", sim::FaultKind::Silence, &TMedrixFrame::Btn_CommTest},
    };
    UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = kReplyTotalLimitMs; });
    page_->Timings = MedrixTimings();   // the program's own waits
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLinkShuttingDown(false);
        Fault(c.fault);
        // What the main window does when it is closed.
        QTimer::singleShot(200, [] { SetLinkShuttingDown(true); });
        const auto start = Clock::now();
        (page_.get()->*c.button)->click();
        EXPECT_LT(MsSince(start), 5000);
        EXPECT_FALSE(page_->Printer.IsOpen());
        EXPECT_TRUE(messages_.empty());
        EXPECT_TRUE(AllEnabled());
    }
    // Nothing new starts while the program closes.
    const size_t connections = printer_.ConnectionCount();
    page_->Btn_Buzzer->click();
    EXPECT_EQ(printer_.ConnectionCount(), connections);
    SetLinkShuttingDown(false);
}

}  // namespace
