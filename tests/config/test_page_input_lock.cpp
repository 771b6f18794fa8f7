// While an exchange fills the configuration page, the page takes no input: its fields, check
// boxes and tabs are disabled with the buttons, clicks and keys change nothing, and afterwards
// the page is enabled again showing what the printer said, with the focus back where it was.
#include "support_config.h"

#include "link/LinkState.h"
#include "link/RalvoPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

class PageInputLock : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }

    // Every control a user could change on either tab, with its name.
    std::vector<QWidget*> Inputs() const
    {
        TTavsetFrame& p = *page;
        return {p.Chk_Darkness, p.Cbo_Darkness, p.Chk_Buzzer,  p.Cbo_Buzzer,     p.SpinEd_PerCut,
                p.Chk_Simulation, p.Cbo_Simulation, p.RBtn_RtcByUser, p.Ed_Alias, p.Cbo_Baudrate,
                p.PageCtrl_Main->tabBar(), p.PageCtrl_IO->tabBar()};
    }

    // Tries what a user would do with the mouse and the keyboard; gives the names of the
    // controls that took input.
    std::vector<std::string> TryToEdit()
    {
        TTavsetFrame& p = *page;
        std::vector<std::string> changed;
        auto note = [&](bool didChange, const char* name) {
            if (didChange) changed.push_back(name);
        };
        const bool buzzer = p.Chk_Buzzer->isChecked();
        QTest::mouseClick(p.Chk_Buzzer, Qt::LeftButton);
        QTest::keyClick(p.Chk_Buzzer, Qt::Key_Space);
        note(p.Chk_Buzzer->isChecked() != buzzer, "Chk_Buzzer");

        const int simulation = p.Cbo_Simulation->currentIndex();
        QTest::keyClick(p.Cbo_Simulation, Qt::Key_Down);
        QTest::keyClick(p.Cbo_Simulation, Qt::Key_Delete);
        note(p.Cbo_Simulation->currentIndex() != simulation, "Cbo_Simulation");

        const int perCut = p.SpinEd_PerCut->value();
        QTest::keyClick(p.SpinEd_PerCut, Qt::Key_Up);
        note(p.SpinEd_PerCut->value() != perCut, "SpinEd_PerCut");

        const bool byUser = p.RBtn_RtcByUser->isChecked();
        QTest::mouseClick(p.RBtn_RtcByUser, Qt::LeftButton);
        note(p.RBtn_RtcByUser->isChecked() != byUser, "RBtn_RtcByUser");

        const QString stopPos = p.SpinEd_StopPos->text();
        QTest::keyClicks(p.SpinEd_StopPos, QStringLiteral("7"));
        note(p.SpinEd_StopPos->text() != stopPos, "SpinEd_StopPos");

        QTabBar* tabs = p.PageCtrl_Main->tabBar();
        const int tab = tabs->currentIndex();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1 - tab).center());
        note(tabs->currentIndex() != tab, "PageCtrl_Main");
        return changed;
    }
};

TEST_F(PageInputLock, DuringGetNothingOnThePageTakesInput)
{
    ConnectTcp();
    printer.SetReplyDelayMs(100);   // the page is served while it waits
    TTavsetFrame& p = *page;
    p.Btn_UnselectAllClick();
    p.Btn_Get_Config->setFocus();
    ASSERT_EQ(p.focusWidget(), p.Btn_Get_Config);

    int looks = 0;
    std::vector<std::string> enabledDuring;
    std::vector<std::string> changedDuring;
    UpdateLinkSettings([&](LinkSettings& s) {
        s.pump = [&] {
            if (!p.IsBusy()) return;
            ++looks;
            for (QWidget* w : Inputs()) {
                if (w->isEnabled()) enabledDuring.push_back(w->objectName().toStdString());
            }
            for (const std::string& name : TryToEdit()) changedDuring.push_back(name);
        };
    });
    p.Btn_Get_Config->click();
    UpdateLinkSettings([](LinkSettings& s) { s.pump = nullptr; });

    ASSERT_GT(looks, 0);
    EXPECT_TRUE(enabledDuring.empty()) << enabledDuring.front();
    EXPECT_TRUE(changedDuring.empty()) << changedDuring.front();
    // Afterwards: enabled, the printer's values shown, the ticks as the user left them.
    for (QWidget* w : Inputs()) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 10);
    EXPECT_EQ(p.Cbo_Simulation->currentIndex(), 1);
    EXPECT_FALSE(p.Chk_Buzzer->isChecked());
    EXPECT_EQ(p.PageCtrl_Main->currentWidget(), p.Tab_Config);
    EXPECT_EQ(p.focusWidget(), p.Btn_Get_Config) << "the focus goes back to the button";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The controls that the connected printer disables keep that state through an exchange, and
// the focus goes back to a field that had it.
TEST_F(PageInputLock, ControlsTheProgramDisabledStayDisabledAndTheFocusComesBack)
{
    ConnectTcp();
    printer.SetReplyDelayMs(50);
    TTavsetFrame& p = *page;
    p.Cbo_LcdLang->setEnabled(false);
    p.Lbl_LcdLang->setEnabled(false);
    p.Cbo_Speed->setFocus();
    bool lcdEnabledDuring = true;
    UpdateLinkSettings([&](LinkSettings& s) {
        s.pump = [&] {
            // The program may enable or disable a control while the page is busy (as a probe's
            // result does); the page's state decides only until the exchange ends.
            if (p.IsBusy()) {
                p.Cbo_Keyboard->setEnabled(false);
                lcdEnabledDuring = lcdEnabledDuring && p.Cbo_LcdLang->isEnabled();
            }
        };
    });
    p.Btn_Get_Config->click();
    UpdateLinkSettings([](LinkSettings& s) { s.pump = nullptr; });
    EXPECT_FALSE(lcdEnabledDuring);
    EXPECT_FALSE(p.Cbo_LcdLang->isEnabled());
    EXPECT_FALSE(p.Cbo_Keyboard->isEnabled());
    EXPECT_TRUE(p.Cbo_Speed->isEnabled());
    EXPECT_EQ(p.focusWidget(), p.Cbo_Speed);

    // A port that does not open: the box comes while the page is locked, then it is usable.
    UpdateRememberedConnection([](RememberedConnection& r) { r = RememberedConnection(); });
    messages.clear();
    bool lockedAtTheBox = false;
    onMessage = [&] { lockedAtTheBox = !p.Cbo_Darkness->isEnabled() && !p.Chk_Darkness->isEnabled(); };
    p.PageCtrl_Main->setCurrentWidget(p.Tab_IO);
    p.Btn_Get_IO->setFocus();
    p.Btn_Get_IO->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open the printer port."});
    EXPECT_TRUE(lockedAtTheBox);
    EXPECT_TRUE(p.Cbo_Darkness->isEnabled());
    EXPECT_EQ(p.focusWidget(), p.Btn_Get_IO);
}

}  // namespace
