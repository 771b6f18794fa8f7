// The diagnostics page's replies over every link: with the same simulated printer as a USB printing
// device, as serial port COM1 and on TCP, TPH Mileage and the console's Send show the reply and end
// when its silence has lasted, as quickly on one link as on another, with the window served while
// the printer is silent.
#include "diagnostics/support_medrix.h"

#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "link/LinkState.h"
#include "services/GlobalData.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The silence that ends the replies, as the program has it.
constexpr int kSilenceMs = 1000;
// How long after its silence an exchange may end on a loaded machine, the port's open and close
// included (generous: the speed itself is measured by bench_link). Reads that each wait most of a
// second for data end about three seconds later.
constexpr int kLateMs = 1700;
// The window's timer ticks every this many milliseconds; it must have ticked at least kLeastTicks
// times during one exchange (about a hundred when the window is served between short reads).
constexpr int kTickMs = 10;
constexpr int kLeastTicks = 15;

class MedrixLinks : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        fake_.Install();
        fake_.AddUsbPrinter(0, printer_.OpenPty(), FakeSystem::PrinterDeviceId("RL4"), "RL4", "S1");
        page_->Timings.replyLinesMs = kSilenceMs;
        CurrentEmulation.Emulation = "Auto";
    }

    struct Link {
        const char* name;
        std::function<void()> remember;
    };
    std::vector<Link> Links()
    {
        return {{"USB",
                 [] {
                     UpdateRememberedConnection([](RememberedConnection& r) {
                         r.Kind = 4;
                         r.Name = "RL4#S1";
                     });
                 }},
                {"serial", [this] { RememberPty(); }},
                {"TCP", [this] { RememberTcp(); }}};
    }

    FakeSystem fake_;
};

TEST_F(MedrixLinks, MileageAndConsoleEndWhenTheReplysSilenceHasLastedOnEveryLink)
{
    struct Exchange {
        const char* name;
        std::function<void(TMedrixFrame&)> run;
    };
    const Exchange exchanges[] = {
        {"TPH Mileage", [](TMedrixFrame& page) { page.Btn_TphMileage->click(); }},
        {"console Send",
         [](TMedrixFrame& page) {
             page.Memo_Cmd->setPlainText(QStringLiteral("~X6"));
             page.Btn_Send->click();
         }},
    };
    int ticks = 0;
    QTimer window;
    window.setInterval(kTickMs);
    QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
    window.start();
    for (const Link& link : Links()) {
        link.remember();
        for (const Exchange& exchange : exchanges) {
            SCOPED_TRACE(std::string(link.name) + ", " + exchange.name);
            page_->Btn_ClearClick();
            ticks = 0;
            const auto start = Clock::now();
            exchange.run(*page_);
            const long long took = MsSince(start);
            EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply()));
            // The page's silence timer is a coarse one, which may fire up to 5 % early.
            EXPECT_GE(took, kSilenceMs * 9 / 10) << "the exchange ends by the reply's silence";
            EXPECT_LT(took, kSilenceMs + kLateMs) << "the silence was seen late";
            EXPECT_GE(ticks, kLeastTicks) << "the window was not served while the printer was silent";
            EXPECT_TRUE(AllEnabled());
        }
    }
}

}  // namespace
