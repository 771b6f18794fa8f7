/*
 * Wires the configuration page to a recording main host, scripted dialog answers and a simulated
 * printer for each test. SetUp resets link state, speeds up the link clock, routes message boxes
 * and file dialogs to the fixture's recorders and callbacks, makes the host the main form and
 * builds a fresh page. TearDown undoes this in reverse order, destroying the page first. The
 * remaining helpers point the remembered connection at the printer, wait for its received bytes,
 * and send key input to widgets.
 */
#include "support_config.h"

#include "common/support_link.h"
#include "common/support_qtapp.h"

#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/TavsetActions.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "tools/replies/ConfigReplies.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

const ::testing::Environment* const kAppEnvironment = RegisterTestApplication("config_tests");

}  // namespace

void TestHost::ApplyPortState(const std::string& reply)
{
    // The global qualifier calls the free two-argument function, not this override; nothing
    // happens while no page is attached.
    if (page) ::ApplyPortState(*page, reply);
}

void PageTest::SetUp()
{
    (void)kAppEnvironment;
    ResetLinkState();
    InstallLinkHooks();
    // Silences count four times as fast, so waits that end by silence stay short.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
    CurrentEmulation.Emulation.clear();
    dialogs::Hooks hooks;
    // Every message box is recorded, then onMessage runs, and the box always reports Ok.
    hooks.message = [this](const dialogs::MessageRequest& r) {
        messages.push_back(r.text.toStdString());
        if (onMessage) onMessage();
        return dialogs::Result::Ok;
    };
    // With no onFile set, every file dialog returns an empty name.
    hooks.file = [this](const dialogs::FileRequest& r) { return onFile ? onFile(r) : QString(); };
    dialogs::SetHooks(hooks);
    MainForm = &host;
    page = std::make_unique<TTavsetFrame>();
    page->FinishedText = "Finished!";
    host.page = page.get();
    sim::AddConfigReplies(printer);
}

void PageTest::TearDown()
{
    page.reset();
    MainForm = nullptr;
    dialogs::ResetHooks();
    printer.Stop();
    ResetLinkState();
}

void PageTest::ConnectTcp()
{
    // Port 0 lets the system choose a free port; a failed ASSERT returns from this helper before
    // anything is remembered.
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    RememberNetworkPort(port);
}

void PageTest::ConnectPty()
{
    const std::string path = printer.OpenPty();
    ASSERT_FALSE(path.empty());
    RememberComPort(path);
}

std::string PageTest::ExchangeControls() const
{
    const TTavsetFrame& p = *page;
    std::string s;
    for (QPushButton* b : {p.Btn_Get_Config, p.Btn_Set_Config, p.Btn_SelectAll, p.Btn_UnselectAll, p.Btn_Get_IO,
                           p.Btn_Set_IO})
        s += b->isEnabled() ? '1' : '0';
    // With every control enabled and the menu on, the result is "111111M".
    s += host.menuEnabled ? 'M' : 'm';
    return s;
}

void BothLinksPageTest::Connect()
{
    if (GetParam()) {
        ConnectPty();
    } else {
        ConnectTcp();
    }
}

std::string PageTest::ReceivedBytes(size_t count) const
{
    // The wait's outcome is not checked, so on timeout the shorter recording is returned for the
    // caller's comparison to catch.
    printer.WaitForReceived(count, kEventWaitMs);
    return printer.Received();
}

std::string PageTest::ReceivedOnceClosed(size_t connections) const
{
    // EXPECT rather than ASSERT, so the bytes are still returned after a timeout.
    EXPECT_TRUE(printer.WaitForConnectionsEnded(connections, kEventWaitMs)) << "a connection stayed open";
    return printer.Received();
}

void TypeAndEnter(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Characters are sent as text with key code 0; Enter alone carries Qt::Key_Return.
        // sendEvent delivers each event synchronously.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(widget, &release);
}
