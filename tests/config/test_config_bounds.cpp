// The configuration page against printers that misbehave: a listing that never ends, a printer
// that closes mid-listing, and the program closing during a Get. The page says what went wrong,
// applies nothing from a reply cut short, and comes back.
#include "support_config.h"

#include "common/support_link.h"

#include "link/LinkState.h"
#include "tools/replies/ConfigReplies.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int> Shown(const TTavsetFrame& p)
{
    return {p.Cbo_Darkness->currentIndex(), p.Cbo_Speed->currentIndex(), p.Cbo_Stripper->currentIndex(),
            p.SpinEd_StopPos->value(),      p.SpinEd_XOffset->value(),   p.SpinEd_YOffset->value(),
            p.Cbo_Codepage->currentIndex(), p.Cbo_Buzzer->currentIndex()};
}

class ConfigBounds : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ConnectTcp();
    }
    // The time bound of every reply, short where a printer that never ends its reply meets it.
    static void ReplyTimeBound(int ms)
    {
        UpdateLinkSettings([ms](LinkSettings& s) { s.replyTotalLimitMs = ms; });
    }
};

TEST_F(ConfigBounds, GetWithAReplyCutShortSaysSoAndAppliesNothing)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* message;
    };
    sim::Fault trickle;
    trickle.kind = sim::FaultKind::Trickle;
    trickle.trickleDelayMs = 20;
    sim::Fault drop;
    drop.kind = sim::FaultKind::DropMidReply;
    drop.dropAfter = sim::DefaultConfigListing().size() / 2;
    const Case cases[] = {
        {"listing never ends", trickle, "Get : the reply did not end in time"},
        {"printer closes mid-listing", drop,
         "Get : the printer closed the connection before the reply was complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::vector<int> before = Shown(*page);
        printer.SetFault(c.fault);
        ReplyTimeBound(c.fault.kind == sim::FaultKind::Trickle ? 400 : kReplyTotalLimitMs);
        page->Btn_Get_Config->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(Shown(*page), before) << "nothing of a reply cut short is applied";
        EXPECT_FALSE(page->IsBusy());
        EXPECT_TRUE(host.menuEnabled);
        printer.SetFault(sim::Fault{});
    }
    // A whole listing still fills the page without a message.
    messages.clear();
    page->Btn_Get_Config->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(Shown(*page), Shown(TTavsetFrame()));
}

TEST_F(ConfigBounds, SetAfterAnIdentifyReplyThatNeverEndsSendsNothing)
{
    sim::Fault trickle;
    trickle.kind = sim::FaultKind::Trickle;
    trickle.trickleDelayMs = 20;
    printer.SetFault(trickle);
    ReplyTimeBound(400);
    page->Btn_UnselectAllClick();
    page->Btn_Set_Config->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Set : the reply did not end in time"});
    EXPECT_EQ(printer.Lines(), std::vector<std::string>{"~B"});
    EXPECT_FALSE(page->IsBusy());
}

TEST_F(ConfigBounds, InterfaceGetCutShortSaysSo)
{
    struct Case {
        const char* name;
        QWidget* TTavsetFrame::*tab;
    };
    const Case cases[] = {
        {"serial line", &TTavsetFrame::Tab_Com},
        {"network", &TTavsetFrame::Tab_Net},
        {"wireless", &TTavsetFrame::Tab_WiFi},
        {"port states", &TTavsetFrame::Tab_PortActive},
    };
    // The network and wireless queries take each reply from a single read.
    UpdateLinkSettings([](LinkSettings& s) { s.tcpReceiveTimeoutMs = kSingleReadWaitMs; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        page->PageCtrl_IO->setCurrentWidget(page.get()->*c.tab);
        sim::Fault drop;
        drop.kind = sim::FaultKind::DropMidReply;
        drop.dropAfter = 0;   // the connection closes at the first reply
        printer.SetFault(drop);
        page->Btn_Get_IO->click();
        EXPECT_EQ(messages,
                  std::vector<std::string>{"Get : the printer closed the connection before the reply was complete"});
        EXPECT_FALSE(page->IsBusy());
        printer.SetFault(sim::Fault{});
        // A printer that answers gives no message.
        messages.clear();
        page->Btn_Get_IO->click();
        EXPECT_TRUE(messages.empty());
    }
}

// The controls the configuration listing alone fills.
std::vector<int> ListingShown(const TTavsetFrame& p)
{
    return {p.Cbo_Darkness->currentIndex(), p.Cbo_Speed->currentIndex(),       p.Cbo_Stripper->currentIndex(),
            p.SpinEd_StopPos->value(),      p.SpinEd_PerCut->value(),          p.Cbo_PrintingMode->currentIndex(),
            p.Cbo_Simulation->currentIndex()};
}

// A listing that ends by the printer falling silent before its last item, with the connection
// still open: nothing of it is applied, the other queries go out as always, and one message says
// so once Get is done. A listing whose last line the silence ends is whole.
TEST_F(ConfigBounds, GetWithAListingThatStopsOrNeverComesSaysSoOnceAndAppliesNothingOfIt)
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.replyTotalLimitMs = kReplyTotalLimitMs;
        s.clockMs = FastClock(4);
    });
    const std::string listing = sim::DefaultConfigListing();
    struct Case {
        const char* name;
        bool silent;
        std::string listing;   // what the printer sends of its listing
        const char* message;   // null: the listing is applied without one
    };
    const Case cases[] = {
        {"silent printer", true, "", "Get : the printer did not answer"},
        {"listing stops before its last item", false, listing.substr(0, listing.find("Code Page:")),
         "Get : the reply stopped before it was complete"},
        {"listing stops mid-line", false, listing.substr(0, listing.find("^S4") + 2),
         "Get : the reply stopped before it was complete"},
        {"listing stops inside its last item's marker", false, listing.substr(0, listing.find("Code Page:") + 7),
         "Get : the reply stopped before it was complete"},
        {"listing stops inside its last line", false, listing.substr(0, listing.find("Code Page:") + 12), nullptr},
    };
    const std::vector<int> before = ListingShown(*page);
    const std::vector<int> whole = {10, 2, 0, 12, 0, 1, 1};
    std::vector<std::vector<std::string>> sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        printer.ClearReceived();
        page->SpinEd_XOffset->setValue(7);
        if (c.silent) {
            sim::Fault silence;
            silence.kind = sim::FaultKind::Silence;
            printer.SetFault(silence);
        } else {
            printer.SetReply("^XGET,CONFIG", c.listing);
        }
        page->Btn_Get_Config->click();
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(ListingShown(*page), before) << "nothing of an unfinished listing is applied";
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(ListingShown(*page), whole);
        }
        // The queries after the listing were still answered and applied.
        EXPECT_EQ(page->SpinEd_XOffset->value(), c.silent ? 7 : 0);
        EXPECT_FALSE(page->IsBusy());
        EXPECT_TRUE(host.menuEnabled);
        sent.push_back(printer.Lines());
        printer.SetFault(sim::Fault{});
        printer.SetReply("^XGET,CONFIG", listing);
    }
    // A whole listing is applied without a message, after the very same queries.
    messages.clear();
    printer.ClearReceived();
    page = std::make_unique<TTavsetFrame>();
    host.page = page.get();
    page->Btn_Get_Config->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ListingShown(*page), whole);
    for (const auto& lines : sent) EXPECT_EQ(lines, printer.Lines());
}

// The interface Get of each tab: a printer that says nothing, or whose main reply stops before
// its marker, is reported, and nothing of that reply reaches the controls.
TEST_F(ConfigBounds, InterfaceGetWithoutAWholeReplySaysSoAndAppliesNothing)
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.replyTotalLimitMs = kReplyTotalLimitMs;
        s.clockMs = FastClock(4);
    });
    const std::string listing = sim::DefaultConfigListing();
    auto shown = [this] {
        const TTavsetFrame& p = *page;
        return std::vector<std::string>{std::to_string(p.Cbo_Baudrate->currentIndex()),
                                        std::to_string(p.Cbo_Parity->currentIndex()),
                                        std::to_string(p.Cbo_LPT->currentIndex()),
                                        std::to_string(p.Cbo_Bluetooth->currentIndex()),
                                        p.Ed_IP->text().toStdString(),
                                        p.Ed_SSID->text().toStdString(),
                                        std::to_string(p.Cbo_Security->count())};
    };
    struct Case {
        const char* name;
        QWidget* TTavsetFrame::*tab;
        const char* line;   // the query whose reply is cut, "" for a silent printer
        std::string reply;
        const char* message;
    };
    const Case cases[] = {
        {"serial line, silent", &TTavsetFrame::Tab_Com, "", "", "Get : the printer did not answer"},
        {"serial line, stops before it", &TTavsetFrame::Tab_Com, "^XGET,CONFIG",
         listing.substr(0, listing.find("Serial port:")), "Get : the reply stopped before it was complete"},
        {"serial line, stops inside its marker", &TTavsetFrame::Tab_Com, "^XGET,CONFIG",
         listing.substr(0, listing.find("Serial port:") + 8), "Get : the reply stopped before it was complete"},
        {"network, silent", &TTavsetFrame::Tab_Net, "", "", "Get : the printer did not answer"},
        {"network, no address reply", &TTavsetFrame::Tab_Net, "^NS", "",
         "Get : the reply stopped before it was complete"},
        {"wireless, silent", &TTavsetFrame::Tab_WiFi, "", "", "Get : the printer did not answer"},
        {"port states, silent", &TTavsetFrame::Tab_PortActive, "", "", "Get : the printer did not answer"},
        {"port states, listing stops", &TTavsetFrame::Tab_PortActive, "^XGET,CONFIG",
         listing.substr(0, listing.find("Code Page:")), "Get : the reply stopped before it was complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTavsetFrame& p = *page;
        p.Cbo_Baudrate->setCurrentIndex(5);
        p.Cbo_Parity->setCurrentIndex(2);
        p.Cbo_LPT->setCurrentIndex(0);
        p.Cbo_Bluetooth->setCurrentIndex(1);
        p.Ed_Alias->setText(QStringLiteral("kept"));
        p.Ed_IP->setText(QStringLiteral("10.0.0.9"));
        p.Ed_SSID->setText(QStringLiteral("KeptNet"));
        const std::vector<std::string> before = shown();
        messages.clear();
        p.PageCtrl_IO->setCurrentWidget(p.*c.tab);
        // The network and wireless queries take each reply from a single read; reads of a silent
        // printer come back empty however long they wait.
        UpdateLinkSettings([&c](LinkSettings& s) {
            s.tcpReceiveTimeoutMs = *c.line ? kSingleReadWaitMs : kTcpReceiveTimeoutMs;
        });
        if (*c.line) {
            printer.SetReply(c.line, c.reply);
        } else {
            sim::Fault silence;
            silence.kind = sim::FaultKind::Silence;
            printer.SetFault(silence);
        }
        p.Btn_Get_IO->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(shown(), before);
        if (!*c.line) {
            EXPECT_EQ(p.Ed_Alias->text(), "kept") << "a silent printer empties no field";
        }
        printer.SetFault(sim::Fault{});
        sim::AddConfigReplies(printer);
        UpdateLinkSettings([](LinkSettings& s) { s.tcpReceiveTimeoutMs = kSingleReadWaitMs; });
        // The printer answering again fills the tab without a message.
        messages.clear();
        p.Btn_Get_IO->click();
        EXPECT_TRUE(messages.empty());
        EXPECT_NE(shown(), before);
    }
}

TEST_F(ConfigBounds, ClosingTheProgramDuringGetEndsItSilently)
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.replyTotalLimitMs = kReplyTotalLimitMs;
        s.clockMs = nullptr;   // the program's own inactivity time-outs
    });
    sim::Fault trickle;
    trickle.kind = sim::FaultKind::Trickle;
    printer.SetFault(trickle);
    QTimer::singleShot(200, [] { SetLinkShuttingDown(true); });
    const auto start = Clock::now();
    page->Btn_Get_Config->click();
    // The trickle would hold the Get for minutes.
    EXPECT_LT(MsSince(start), 30000);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(page->IsBusy());
    // Set asks nothing and sends nothing either.
    printer.SetFault(sim::Fault{});
    printer.ClearReceived();
    page->Btn_UnselectAllClick();
    page->Btn_Set_Config->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(printer.Received(), "");
    SetLinkShuttingDown(false);
}

}  // namespace
