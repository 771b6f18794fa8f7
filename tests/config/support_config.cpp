#include "support_config.h"

#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/TavsetActions.h"
#include "shell/GlobalData.h"
#include "shell/LinkHooks.h"
#include "tools/replies/ConfigReplies.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>

#include <chrono>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "config_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

const ::testing::Environment* const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void TestHost::ApplyPortState(const std::string& reply)
{
    if (page) ::ApplyPortState(*page, reply);
}

void PageTest::SetUp()
{
    (void)kAppEnvironment;
    ResetLinkState();
    InstallLinkHooks();
    // Silences count four times as fast, so waits that end by silence stay short.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = [] { return SteadyMs() * 4; }; });
    CurrentEmulation.Emulation.clear();
    dialogs::Hooks hooks;
    hooks.message = [this](const dialogs::MessageRequest& r) {
        messages.push_back(r.text.toStdString());
        if (onMessage) onMessage();
        return dialogs::Result::Ok;
    };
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
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    UpdateRememberedConnection([port](RememberedConnection& r) {
        r.Kind = 3;
        r.IpAddress = "127.0.0.1";
        r.NetPort = port;
    });
}

void PageTest::ConnectPty()
{
    const std::string path = printer.OpenPty();
    ASSERT_FALSE(path.empty());
    UpdateLinkSettings([path](LinkSettings& s) {
        s.useComTable = true;
        platform::SerialPortInfo info;
        info.name = "ttyS0";
        info.devicePath = path;
        s.comTable = {info};
    });
    UpdateRememberedConnection([](RememberedConnection& r) {
        r.Kind = 2;
        r.Name = "COM1";
        r.BaudRate = 9600;
    });
}

std::string PageTest::ReceivedBytes(size_t count) const
{
    printer.WaitForReceived(count, 5000);
    return printer.Received();
}

void TypeAndEnter(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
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
