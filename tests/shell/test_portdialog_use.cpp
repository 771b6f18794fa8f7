// The port dialog as a user meets it, offscreen: the keyboard moves out of the printer grid and
// Return chooses OK; the status line says what OK is doing while it greys the dialog; OK tells
// whether the chosen port opened; and every control stays reachable on a screen smaller than the
// dialog.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "services/Adapters.h"
#include "services/BusyCursor.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "shell/FrmPortSetting.h"
#include "tools/Simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kAppEnvironment = RegisterTestApplication("test_portdialog_use");

class NoAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override { return {}; }
};

std::string S(const QString& q) { return q.toLatin1().toStdString(); }

// Sends a key to the widget that has the focus, as the keyboard does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
    QApplication::processEvents();
}

class PortDialogUse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1); }

    void SetUp() override
    {
        (void)kAppEnvironment;
        ResetLinkState();
        InstallLinkHooks();
        fake.Install();
        UpdateLinkSettings([](LinkSettings& s) {
            s.clockMs = FastClock(4);
            s.listLoopbackPrinters = false;
            s.connectTimeoutMs = 2000;
        });
        RalvoPrinter& p = PortSettingPrinter();
        p.RememberConnection = true;
        p.PortKind.clear();
        p.PortLabel.clear();
        p.IdentifyText.clear();
        SetAdapterSource(&adapters);
        dialogs::Hooks hooks;
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages.push_back(S(r.text));
            return dialogs::Result::Ok;
        };
        hooks.exec = [this](QDialog* d) {
            if (onExec) onExec(static_cast<TPortSettingForm*>(d));
            return d->result();
        };
        dialogs::SetHooks(hooks);
        options.programFolder = fake.AddProgramFolder({{"PX-4", "300"}});
        options.modelFolder = options.programFolder;
    }
    void TearDown() override
    {
        dialogs::ResetHooks();
        SetAdapterSource(nullptr);
        ResetLinkState();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    // Runs the Port command with the user's part; whether OK's open succeeded (-1: no OK).
    int Run(std::function<void(TPortSettingForm*)> user)
    {
        onExec = std::move(user);
        int opened = -1;
        RunPortDialog(nullptr, options, [&opened](RalvoPrinter&, bool portOpened) { opened = portOpened ? 1 : 0; });
        onExec = nullptr;
        return opened;
    }

    FakeSystem fake;
    NoAdapters adapters;
    PortDialogOptions options;
    std::function<void(TPortSettingForm*)> onExec;
    std::vector<std::string> messages;
};

TEST_F(PortDialogUse, TabLeavesTheGridAndReturnChoosesOk)
{
    TPortSettingForm dialog(nullptr, options);
    dialog.FormShow();
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &dialog);
    EXPECT_TRUE(dialog.Btn_OK->isDefault()) << "OK is the dialog's default button";

    dialog.Grid_Printer->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), dialog.Grid_Printer);
    Press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), dialog.Grid_Printer) << "Tab stayed in the grid";
    EXPECT_EQ(QApplication::focusWidget(), dialog.RBtn_USB) << "the interface is next";
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Grid_Printer) << "Shift+Tab goes back to the grid";

    // Tab reaches OK and Cancel; every enabled control on the way takes the focus in order.
    std::vector<QWidget*> visited;
    for (int i = 0; i < 30 && QApplication::focusWidget() != dialog.Btn_Cancel; ++i) {
        Press(Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(QApplication::focusWidget(), dialog.Btn_Cancel);
    EXPECT_NE(std::find(visited.begin(), visited.end(), dialog.Btn_OK), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), dialog.Btn_Search), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), dialog.Cbo_SearchInterface), visited.end());

    // Return from the grid presses OK.
    dialog.Grid_Printer->setFocus();
    QApplication::processEvents();
    Press(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "Return did not choose OK";
    EXPECT_TRUE(dialog.isHidden());
}

TEST_F(PortDialogUse, ReturnOnAFoundRowTakesItAndChoosesOk)
{
    sim::Printer printer;
    printer.SetIdentity({false, "PX-4", "G1.001"});
    fake.AddUsbPrinter(0, printer.OpenPty(), FakeSystem::PrinterDeviceId("PX-4"), "", "S1");
    bool accepted = false;
    const int opened = Run([&](TPortSettingForm* f) {
        ASSERT_EQ(f->GridRowCount(), 2);
        f->RBtn_NET->setChecked(true);   // the user had looked at another interface
        f->RBtn_InterfaceClick();
        f->show();
        f->activateWindow();
        f->Grid_Printer->setFocus();
        QApplication::processEvents();
        f->Grid_Printer->setCurrentCell(0, 1);
        Press(Qt::Key_Return);
        accepted = f->result() == QDialog::Accepted;
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(opened, 1);
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(r.Kind, 4) << "the row's USB printer is the choice";
    EXPECT_EQ(r.Name, "PX-4#S1");
    EXPECT_EQ(PortSettingPrinter().IdentifyText, "PX-4 G1.001");
}

TEST_F(PortDialogUse, OkSaysWhatItDoesWhileTheDialogIsGrey)
{
    sim::Printer printer;
    printer.SetIdentity({false, "PX-4", "G1.001"});
    printer.SetReplyDelayMs(400);
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    // Silences at their real length: the answer comes after 400 ms.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    // What the status line says each time the window is served while OK greys the dialog.
    std::vector<std::vector<std::string>> seen;
    bool waitCursor = false;
    const int opened = Run([&](TPortSettingForm* f) {
        EXPECT_EQ(S(f->StatusPanelText(0)), "    Search completed");
        f->RBtn_NET->setChecked(true);
        f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
        f->SpinEd_NetPort->setValue(port);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, f, [&seen, &waitCursor, f] {
            if (!f->Btn_OK->isEnabled() && !f->Grp_Communication->isEnabled()) {
                seen.push_back({S(f->StatusPanelText(0)), S(f->StatusPanelText(1))});
                waitCursor = waitCursor || busy::CursorShown();
            }
        });
        watch.start(10);
        const auto start = std::chrono::steady_clock::now();
        f->Btn_OK->click();
        // The answer holds no "F/W": the wait ends at the whole answer, not at its 5 s of silence.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    });
    EXPECT_EQ(opened, 1);
    ASSERT_FALSE(seen.empty()) << "the window was not served while OK waited";
    const std::vector<std::string> identifying = {"    Identifying printer", "    127.0.0.1 : " + std::to_string(port)};
    EXPECT_NE(std::find(seen.begin(), seen.end(), identifying), seen.end());
    for (const auto& s : seen) EXPECT_NE(s[0], "    Search completed") << "the greyed dialog said nothing new";
    // The wait cursor shows while the dialog is grey, and goes with it.
    EXPECT_TRUE(waitCursor);
    EXPECT_FALSE(busy::CursorShown());
    EXPECT_EQ(PortSettingPrinter().IdentifyText, "PX-4 G1.001");
}

// OK tells whether the chosen port opened; the choice is remembered either way.
TEST_F(PortDialogUse, OkTellsWhetherThePortOpened)
{
    sim::Printer silent;
    sim::Fault quiet;
    quiet.kind = sim::FaultKind::Silence;
    silent.SetFault(quiet);
    const uint16_t listening = silent.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(listening, 0);
    const uint16_t closed = FreeTcpPort();
    ASSERT_NE(closed, 0);
    fake.AddParallelPort(0, silent.OpenPty());

    struct Case {
        const char* what;
        std::function<void(TPortSettingForm*)> choose;
        int opened;
        int kind;
    };
    auto network = [](uint16_t port) {
        return [port](TPortSettingForm* f) {
            f->RBtn_NET->setChecked(true);
            f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
            f->SpinEd_NetPort->setValue(port);
        };
    };
    const Case cases[] = {
        {"a refused connect", network(closed), 0, 3},
        {"a USB printer that is not there", [](TPortSettingForm* f) { f->RBtn_USB->setChecked(true); }, 0, 4},
        {"a serial port that is not there",
         [](TPortSettingForm* f) {
             f->RBtn_COM->setChecked(true);
             f->Cbo_COM->setCurrentIndex(0);
         },
         0, 2},
        {"a spooler queue that does not exist",
         [](TPortSettingForm* f) {
             f->RBtn_Driver->setChecked(true);
             f->Cbo_Driver->addItem(QStringLiteral("RaLVO-Missing"));
             f->Cbo_Driver->setCurrentIndex(0);
         },
         0, 2},
        {"a silent network printer", network(listening), 1, 3},
        {"a parallel port, which never answers",
         [](TPortSettingForm* f) {
             f->RBtn_LPT->setChecked(true);
             f->Cbo_LPT->setCurrentIndex(0);
         },
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Silences at their real length where nothing may be waited for: a port that did not open.
        UpdateLinkSettings([&c](LinkSettings& s) { s.clockMs = c.opened ? FastClock(4) : nullptr; });
        const auto start = std::chrono::steady_clock::now();
        const int opened = Run([&](TPortSettingForm* f) {
            c.choose(f);
            f->Btn_OK->click();
        });
        if (!c.opened) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000))
                << "OK waited for an answer from a port that did not open";
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(GetRememberedConnection().Kind, c.kind) << "the choice is remembered either way";
        EXPECT_EQ(PortSettingPrinter().IdentifyText, "");
    }
}

// The offscreen screen (800 x 600) is smaller than the dialog's designed size: the dialog fits
// within it and every control can be scrolled into view.
TEST_F(PortDialogUse, EveryControlIsReachableOnASmallScreen)
{
    TPortSettingForm dialog(nullptr, options);
    dialog.FormShow();
    dialog.show();
    QApplication::processEvents();
    const QRect room = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), room.width());
    EXPECT_LE(dialog.height(), room.height());
    EXPECT_LE(dialog.minimumSizeHint().height(), 300) << "the dialog needs more room than a small screen has";
    EXPECT_LE(dialog.minimumSizeHint().width(), 400);

    // Down to its smallest size, OK and Cancel stay in view and the rest scrolls.
    dialog.resize(dialog.minimumSizeHint());
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(dialog.Btn_OK), static_cast<QWidget*>(dialog.Btn_Cancel)}) {
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dialog.rect().contains(r)) << S(w->objectName());
    }
    auto* scroller = dialog.findChild<QScrollArea*>(QStringLiteral("PortSettingScroller"));
    ASSERT_NE(scroller, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{
             dialog.Grid_Printer, dialog.RBtn_USB, dialog.Cbo_USB, dialog.Cbo_BaudRate, dialog.Chk_AutoBaudRate,
             dialog.RBtn_NET, dialog.Ed_IP, dialog.SpinEd_NetPort, dialog.Cbo_SearchInterface, dialog.CbbNetAdapter,
             dialog.Btn_Search}) {
        scroller->ensureWidgetVisible(w, 0, 0);
        QApplication::processEvents();
        const QRect inView(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(scroller->viewport()->rect().intersects(inView)) << S(w->objectName()) << " cannot be reached";
    }
    dialog.reject();
}

}  // namespace
