/*
 * Shared fixture for the diagnostics page tests. SetUp resets the link state and starts a
 * simulated printer that answers diagnostics queries on a loopback TCP port. It routes message and
 * file dialogs into recorded lists that return answers preset by the test, and builds the page
 * with short timings. NextCase moves a test between the TCP connection and a pseudo-terminal and
 * clears both the page and the bytes received. ReceivedAtLeast and ReceivedExactly wait for the
 * simulator before reading what it got, and TearDown destroys the page before the hooks and
 * printer it relies on go away.
 */
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "common/support_qtapp.h"

#include "link/LinkState.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

MedrixTimings FastTimings()
{
    // Waits that end as soon as the answer is in keep long bounds, so a simulator slowed by a busy
    // machine is still waited for. The console's silence is the only end of its replies: it costs
    // its length on every exchange, and is still long enough for a slowed simulator to start.
    MedrixTimings t;
    t.configWaitMs = 3000;
    t.configTailWaitMs = 500;
    t.replyLinesMs = 2000;
    t.dotTestTimeoutMs = 3000;
    t.dotTestProgressMs = 1000;
    t.identifyWaitMs = 5000;
    t.identifyTailWaitMs = 500;
    t.cutterStatusWaitMs = 5000;
    // Steps and pauses of 0 to 2 ms make paced sequences run almost at once, while the waits that
    // end on an answer keep the long bounds.
    t.cutterCutStepMs = 1;
    t.cutterTailStepMs = 0;
    t.cutterEndPauseMs = 0;
    t.sensingTimeoutMs = 5000;
    t.sensingPollMs = 2;
    t.finishProgressStepMs = 0;
    t.networkPauseStepMs = 2;
    return t;
}

// Only CRLF-terminated lines are returned; text after the last CRLF is dropped. For example,
// a\r\nb gives just a, and an empty text gives no lines.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

namespace {

// Registered during static initialisation, so the test application exists before any fixture
// builds a widget.
const ::testing::Environment* const kQtEnvironment = RegisterTestApplication("medrix-tests", "Medrix");

}  // namespace

void MedrixFixture::SetUpTestSuite() {}

void MedrixFixture::SetUp()
{
    (void)kQtEnvironment;
    ResetLinkState();
    InstallLinkHooks();
    CurrentEmulation.Emulation.clear();
    sim::AddDiagnosticsReplies(printer_);
    // Port 0 lets the system pick a free port; a return of 0 means listening failed.
    port_ = printer_.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port_, 0);
    RememberTcp();

    dialogs::Hooks hooks;
    hooks.message = [this](const dialogs::MessageRequest& r) {
        messages_.push_back(r);
        return messageAnswer_;
    };
    hooks.file = [this](const dialogs::FileRequest& r) {
        fileRequests_.push_back(r);
        return fileAnswer_;
    };
    // Modal dialogs return 0 at once instead of blocking the test.
    hooks.exec = [](QDialog*) { return 0; };
    dialogs::SetHooks(hooks);

    // Set before the page is built and cleared only after it is destroyed in TearDown, so the page
    // never runs with it null.
    MainForm = &host_;
    page_ = std::make_unique<TMedrixFrame>(nullptr, folder_);
    page_->Timings = FastTimings();
    page_->show();
}

void MedrixFixture::TearDown()
{
    // The page goes first, while the hooks, MainForm and the simulator still exist for anything
    // its destruction does.
    page_.reset();
    MainForm = nullptr;
    dialogs::ResetHooks();
    printer_.Stop();
    ResetLinkState();
    CurrentEmulation.Emulation.clear();
}

void MedrixFixture::RememberTcp() { RememberNetworkPort(port_); }

void MedrixFixture::RememberPty()
{
    const std::string slave = printer_.OpenPty();
    ASSERT_FALSE(slave.empty());
    RememberComPort(slave);
}

void MedrixFixture::NextCase(bool serial)
{
    // A pseudo-terminal is opened only on the first serial case after a TCP one; later serial
    // cases keep using it.
    if (serial && !onPty_) RememberPty();
    onPty_ = serial;
    page_->Btn_ClearClick();
    printer_.ClearReceived();
}

std::string MedrixFixture::ReceivedAtLeast(size_t bytes)
{
    printer_.WaitForReceived(bytes, kEventWaitMs);
    return printer_.Received();
}

::testing::AssertionResult MedrixFixture::ReceivedExactly(const std::string& expected)
{
    printer_.WaitForReceived(expected.size(), kEventWaitMs);
    size_t last = printer_.Received().size();
    // Polls every 10 ms, at most 20 times, and stops once the size is unchanged after at least six
    // polls (60 ms). Bytes that arrive after the expected count are therefore still caught and
    // make the comparison fail.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        size_t now = printer_.Received().size();
        if (now == last && i >= 5) break;
        last = now;
    }
    // Connection by connection in the order they were opened: the simulator serves each on a
    // thread of its own, so the bytes of two exchanges may be recorded interleaved.
    std::string received;
    for (const std::string& connection : printer_.ReceivedPerConnection()) received += connection;
    if (received == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the printer received " << ::testing::PrintToString(received)
                                         << "\n  where it should have received " << ::testing::PrintToString(expected);
}

// True only when every listed control and every custom button is enabled. One disabled widget
// makes it false.
bool MedrixFixture::AllEnabled() const
{
    const TMedrixFrame& p = *page_;
    for (QWidget* w : {static_cast<QWidget*>(p.Btn_PrinterConfig), static_cast<QWidget*>(p.Btn_TphMileage),
                       static_cast<QWidget*>(p.Btn_DotTest), static_cast<QWidget*>(p.Btn_Buzzer),
                       static_cast<QWidget*>(p.Btn_Cutter), static_cast<QWidget*>(p.Btn_Dump),
                       static_cast<QWidget*>(p.Btn_CmdMode), static_cast<QWidget*>(p.Btn_AutoCal),
                       static_cast<QWidget*>(p.Btn_Reflect), static_cast<QWidget*>(p.Btn_Transmissive),
                       static_cast<QWidget*>(p.Btn_CommTest), static_cast<QWidget*>(p.Btn_PrinterStatus),
                       static_cast<QWidget*>(p.Btn_FacDefault), static_cast<QWidget*>(p.Btn_ResetPrinter),
                       static_cast<QWidget*>(p.Btn_Send), static_cast<QWidget*>(p.Btn_SendFile),
                       static_cast<QWidget*>(p.Btn_Clear), static_cast<QWidget*>(p.Btn_CmdClear),
                       static_cast<QWidget*>(p.Memo_Cmd)}) {
        if (!w->isEnabled()) return false;
    }
    for (QPushButton* b : p.CustomButtons) {
        if (!b->isEnabled()) return false;
    }
    return true;
}
