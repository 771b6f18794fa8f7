// Long status texts on a 1024 x 600 screen (the offscreen platform given that screen): a USB
// printer the user may not open is named with the group that grants access, and that text
// neither widens the port dialog (OK and Cancel stay on the screen) nor the main windows; it is
// cut where its panel ends with the group still in view, and its tool tip holds it whole. A
// diagnostics test on that printer names the group in its one box and stops there.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "platform/OpenFailure.h"
#include "services/LinkHooks.h"
#include "services/StatusLabel.h"
#include "shell/FrmMain.h"
#include "shell/FrmPortSetting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The offscreen platform shows this program one screen of 1024 x 600.
const bool kSmallScreen = [] {
    static std::string path;
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ralvo-screen-1024x600-" + std::to_string(::getpid()) + ".json";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": true, \"screens\": "
                   "[{\"name\": \"Small\", \"x\": 0, \"y\": 0, \"width\": 1024, \"height\": 600, "
                   "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
                   f);
        std::fclose(f);
    }
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    std::atexit([] { std::remove(path.c_str()); });
    return true;
}();

const ::testing::Environment* const kApp = RegisterTestApplication("test_status_fit");

constexpr int kScreenWidth = 1024;

// Whether the label shows its text's start up to and including this part.
::testing::AssertionResult ShowsUpTo(const QLabel* label, const QString& part)
{
    const int at = label->text().indexOf(part);
    if (at < 0) return ::testing::AssertionFailure() << "no \"" << part.toStdString() << "\" in the text";
    const int needed = label->fontMetrics().horizontalAdvance(label->text().left(at + part.size()));
    if (needed > label->contentsRect().width())
        return ::testing::AssertionFailure() << "needs " << needed << " px, the panel has " << label->contentsRect().width();
    return ::testing::AssertionSuccess();
}

class StatusFit : public MainWindowTest {
protected:
    static void SetUpTestSuite() { ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1); }

    void SetUp() override
    {
        (void)kApp;
        (void)kSmallScreen;
        MainWindowTest::SetUp();
        UpdateLinkSettings([](LinkSettings& s) { s.clockMs = FastClock(4); });
        // A USB printer node of group lp that the group may use; opens of it are refused as for a
        // user outside the group (the tests run as root). Its path is long, as deep device paths are.
        const std::string node = fake.Root() + "/printer-node-of-a-usb-printing-device-standing-in";
        RememberStandInDevice(node, "lp", 0660);
        fake.AddUsbPrinter(0, node, FakeSystem::PrinterDeviceId("RL4"), "RL4", "S123456789");
        device = fake.DevRoot() + "/usb/lp0";
        platform::SetDeviceOpenFault([this](const std::string& path) { return path == device ? EACCES : 0; });
    }
    void TearDown() override
    {
        platform::SetDeviceOpenFault(nullptr);
        MainWindowTest::TearDown();
    }

    int ExecDialog(QDialog* dialog) override
    {
        if (auto* f = dynamic_cast<TPortSettingForm*>(dialog)) {
            if (onDialog) onDialog(f);
        }
        return 0;
    }

    std::string device;
    std::function<void(TPortSettingForm*)> onDialog;
};

TEST_F(StatusFit, APermissionTextWidensNoWindowAndIsReadWhole)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 600));
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        window->show();
        QApplication::processEvents();
        const int designed = window->width();
        window->StartPrinterWork();
        QApplication::processEvents();

        // The main window: the start-up probe names the group first.
        const auto* panel = window->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
        ASSERT_NE(panel, nullptr);
        const QString line = panel->text().trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("Group lp is needed: sudo usermod -aG lp $USER")))
            << S(line);
        EXPECT_TRUE(line.contains(QString::fromStdString(device))) << S(line);
        EXPECT_EQ(window->width(), designed) << "the text widened the window";
        EXPECT_LE(window->minimumSizeHint().width(), kScreenWidth);
        EXPECT_TRUE(ShowsUpTo(panel, QStringLiteral("Group lp")));
        EXPECT_EQ(panel->toolTip(), line) << "the tool tip does not hold the whole text";
        // The panels stand side by side, the last one taking the rest of the bar.
        int right = 0;
        for (int i = 0; i < 4; ++i) {
            const auto* p = window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
            ASSERT_NE(p, nullptr);
            EXPECT_GE(p->x(), right) << "panel " << i << " overlaps the one before";
            EXPECT_GT(p->width(), 0);
            right = p->x() + p->width();
            EXPECT_LE(right, p->parentWidget()->width()) << "panel " << i << " runs past the bar";
        }

        // The port dialog's search finds the printer it may not open and says so in its status line.
        bool seen = false;
        onDialog = [&](TPortSettingForm* f) {
            f->show();
            QApplication::processEvents();
            seen = true;
            const auto* status = f->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->toolTip(), line) << "the tool tip does not hold the whole text";
            EXPECT_TRUE(ShowsUpTo(status, QStringLiteral("Group lp")));
            const auto* first = f->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
            ASSERT_NE(first, nullptr);
            EXPECT_GE(status->x(), first->x() + first->width()) << "the status panels overlap";
            const QRect screen = f->screen()->availableGeometry();
            EXPECT_LE(f->frameGeometry().width(), screen.width()) << "the dialog is wider than the screen";
            EXPECT_LE(f->minimumSizeHint().width(), screen.width());
            EXPECT_TRUE(screen.contains(f->frameGeometry())) << "the dialog runs off the screen";
            for (QPushButton* b : {f->Btn_OK, f->Btn_Cancel}) {
                const QRect at(b->mapTo(f, QPoint(0, 0)), b->size());
                EXPECT_TRUE(f->rect().contains(at)) << S(b->text()) << " is outside the dialog";
                EXPECT_TRUE(b->isVisibleTo(f));
            }
            f->reject();
        };
        window->mi_PortClick();
        onDialog = nullptr;
        EXPECT_TRUE(seen);

        if (kind == ProgramKind::Medrix) {
            // A test on the printer it may not open: one box says so with the group; the test
            // stops there, the memo stays empty and the window is usable again at once.
            TMedrixFrame* page = window->MedrixPage;
            for (QPushButton* b : {page->Btn_Buzzer, page->Btn_Cutter}) {
                SCOPED_TRACE(S(b->objectName()));
                messages.clear();
                b->click();
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0].rfind("Unable to open the printer port.\nGroup lp is needed", 0), 0u) << messages[0];
                EXPECT_NE(messages[0].find(device), std::string::npos) << messages[0];
                EXPECT_TRUE(page->Memo_Reply->document()->isEmpty()) << S(page->Memo_Reply->toPlainText());
                EXPECT_EQ(page->ggProgress->value(), 0);
                EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
                EXPECT_TRUE(window->mi_Port->isEnabled());
                EXPECT_TRUE(page->Btn_Cutter->isEnabled());
                EXPECT_EQ(window->width(), designed);
            }
        }
        window.reset();
    }
}

}  // namespace
