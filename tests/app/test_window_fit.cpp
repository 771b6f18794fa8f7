// Windows on small screens, built offscreen: a main window made smaller than its pages scrolls them
// instead of squeezing them, so every control of the shown page can still be brought into view
// whole; the main windows and the about box stand in the centre of the screen; and every dialog
// of the programs fits a 1024 x 600 screen.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/SettingsRecord.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/diagnostics/FrmCustomize.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/SelectID.h"
#include "pages/download/SelectTTF.h"
#include "pages/download/frmAsianFont.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/ScreenPlacement.h"
#include "shell/FrmMain.h"
#include "shell/frmVersion.h"
#include "variant/TavsetMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QScrollBar>

#include <memory>
#include <unistd.h>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_window_fit");

class WindowFit : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    std::vector<std::pair<std::string, std::string>> Models() const override { return {{"RL4", "300"}}; }

    int ExecDialog(QDialog* dialog) override
    {
        execPositions.push_back(dialog->pos());
        return 0;
    }

    void Start(ProgramKind kind)
    {
        Make(kind);
        window->show();
        QApplication::processEvents();
    }

    // Scrolls the control into view, and says whether it is then seen whole: inside every widget
    // that holds it, the scroll area's visible part included unless the control is larger than
    // that part (a page control, a memo), which then shows as much of it as fits.
    ::testing::AssertionResult SeenWhole(QWidget* control)
    {
        auto* scroller = window->findChild<QScrollArea*>(QStringLiteral("ClientScroller"));
        if (!scroller) return ::testing::AssertionFailure() << "no scroll area";
        const QRect inContent(control->mapTo(scroller->widget(), QPoint(0, 0)), control->size());
        scroller->ensureVisible(inContent.center().x(), inContent.center().y(), control->width() / 2 + 1,
                                control->height() / 2 + 1);
        QApplication::processEvents();
        const QSize view = scroller->viewport()->size();
        const bool larger = control->width() > view.width() || control->height() > view.height();
        QRect r = control->rect();
        for (QWidget* w = control; w != scroller->viewport(); w = w->parentWidget()) {
            if (!w->parentWidget()) return ::testing::AssertionFailure() << "not inside the scroll area";
            r.translate(w->pos());
            const QWidget* holder = w->parentWidget();
            const bool cut = holder == scroller->viewport() && larger ? !holder->rect().intersects(r)
                                                                      : !holder->rect().contains(r);
            if (cut) {
                return ::testing::AssertionFailure()
                       << S(control->objectName()) << " is cut off by " << S(holder->objectName()) << " at " << r.x()
                       << "," << r.y() << " " << r.width() << "x" << r.height() << " in " << holder->width() << "x"
                       << holder->height();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Every control of the page the user can reach with the keyboard, on the tabs now shown.
    std::vector<QWidget*> Controls(QWidget* page) const
    {
        std::vector<QWidget*> out;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(window.get()) && !w->objectName().isEmpty() &&
                !w->objectName().startsWith(QLatin1String("qt_")))
                out.push_back(w);
        }
        return out;
    }

    std::vector<QPoint> execPositions;
};

TEST_F(WindowFit, EveryControlOfASmallMainWindowCanBeBroughtIntoView)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        Start(kind);
        QWidget* page = kind == ProgramKind::Medrix ? static_cast<QWidget*>(window->MedrixPage)
                                                    : static_cast<QWidget*>(window->TavsetPage);
        // With its console shown, the diagnostics page has all its controls out.
        if (kind == ProgramKind::Medrix) window->MedrixPage->Btn_CmdMode->click();
        // A quarter of a 1280 x 800 screen shown at twice the size, less a panel: 640 x 400.
        window->resize(600, 340);
        QApplication::processEvents();
        ASSERT_LE(window->minimumWidth(), 600);
        ASSERT_LE(window->minimumHeight(), 340);
        const QList<QTabWidget*> tabs = page->findChildren<QTabWidget*>();
        // Each tab of each page control in turn (the first page control's tabs hold the others).
        size_t checked = 0;
        for (QTabWidget* outer : tabs) {
            for (int i = 0; i < outer->count(); ++i) {
                if (!outer->isTabVisible(i)) continue;
                outer->setCurrentIndex(i);
                // The tab sheets that hold this page control are shown too.
                for (QWidget* p = outer; p && p != page; p = p->parentWidget()) {
                    QWidget* stack = p->parentWidget();
                    auto* holder = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
                    if (holder && holder->indexOf(p) >= 0) holder->setCurrentWidget(p);
                }
                QApplication::processEvents();
                for (QWidget* control : Controls(page)) {
                    EXPECT_TRUE(SeenWhole(control)) << S(window->windowTitle()) << ", tab " << S(outer->tabText(i));
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 15u);
        window.reset();
    }
}

TEST_F(WindowFit, AtTheDesignedSizeNothingScrolls)
{
    // The offscreen screen (800 x 600) has room for both designed sizes.
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        Start(kind);
        auto* scroller = window->findChild<QScrollArea*>(QStringLiteral("ClientScroller"));
        ASSERT_NE(scroller, nullptr);
        EXPECT_EQ(window->width(), kind == ProgramKind::Medrix ? 784 : 760);
        EXPECT_FALSE(scroller->verticalScrollBar()->isVisible()) << S(window->windowTitle());
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << S(window->windowTitle());
        window.reset();
    }
}

TEST_F(WindowFit, MainWindowsAndTheAboutBoxStandInTheCentreOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        Start(kind);
        // The frame is not known before the first showing: the window stands within that margin
        // of the centre.
        const QRect frame = window->frameGeometry();
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), kFrameAllowance.left() + kFrameAllowance.right())
            << S(window->windowTitle()) << " at " << frame.x() << "," << frame.y();
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), kFrameAllowance.top() + kFrameAllowance.bottom())
            << S(window->windowTitle()) << " at " << frame.x() << "," << frame.y();
        EXPECT_TRUE(screen.contains(window->geometry()));

        // The about box, wherever the main window stands.
        window->move(screen.topLeft());
        execPositions.clear();
        window->mi_HelpClick();
        ASSERT_EQ(execPositions.size(), 1u);
        const QSize box = window->VersionForm->size();
        const QPoint centre = execPositions[0] + QPoint(box.width() / 2, box.height() / 2);
        EXPECT_LE(std::abs(centre.x() - screen.center().x()), kFrameAllowance.left() + kFrameAllowance.right());
        EXPECT_LE(std::abs(centre.y() - screen.center().y()), kFrameAllowance.top() + kFrameAllowance.bottom());
        window.reset();
    }
}

TEST_F(WindowFit, EveryDialogFitsASmallScreen)
{
    // 1024 x 600 less a panel and the dialog's frame.
    const QSize room(1024 - kFrameAllowance.left() - kFrameAllowance.right(),
                     600 - 32 - kFrameAllowance.top() - kFrameAllowance.bottom());
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.emplace_back(new TForm_Version());
    dialogs.emplace_back(new TCustomizeForm(nullptr, MedrixCustomizeMetrics()));
    dialogs.emplace_back(new TCustomizeForm(nullptr, TavsetCustomizeMetrics()));
    dialogs.emplace_back(new TfrmInputTTFontName());
    dialogs.emplace_back(new TDownLoadAsianFontForm());
    dialogs.emplace_back(new TSelectFontTypeForm());
    dialogs.emplace_back(new TfrmSelectID());
    dialogs.emplace_back(new TfrmDownloadTTFSelect());
    dialogs.emplace_back(new TSelectDelimiterForm());
    for (const auto& d : dialogs) {
        const QSize minimum = d->minimumSizeHint().expandedTo(d->minimumSize());
        EXPECT_LE(d->width(), room.width()) << S(d->objectName());
        EXPECT_LE(d->height(), room.height()) << S(d->objectName());
        EXPECT_LE(minimum.width(), room.width()) << S(d->objectName());
        EXPECT_LE(minimum.height(), room.height()) << S(d->objectName());
    }
}

}  // namespace
