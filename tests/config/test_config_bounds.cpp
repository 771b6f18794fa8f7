// The configuration page against printers that misbehave: a listing that never ends, a printer
// that closes mid-listing, and the program closing during a Get. The page says what went wrong,
// applies nothing from a reply cut short, and comes back.
#include "support_config.h"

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

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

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
        UpdateLinkSettings([](LinkSettings& s) { s.replyTotalLimitMs = 400; });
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
    EXPECT_LT(MsSince(start), 5000);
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
