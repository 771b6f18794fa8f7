// What a user meets in the main windows: the configuration page takes no input while the
// start's probe and profile load fill it, and every menu and menu item has an access key of its
// own (Alt and the key open it) while its caption reads as before.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/config/Cglobalinfo.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/SettingsRecord.h"
#include "services/AccessKeys.h"
#include "shell/FrmMain.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_menus_and_start_lock");

class MainWindowInput : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    int ExecDialog(QDialog*) override { return QDialog::Rejected; }

    void ShowActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

// ---- The start fills the configuration page --------------------------------------------------

TEST_F(MainWindowInput, TheStartsProfileLoadAndProbeTakeNoInputOnThePage)
{
    // The profile ticks the buzzer and the darkness and chooses their values.
    stDataInfo profile;
    profile.PrinterConfig.Darkness = {true, 5};
    profile.PrinterConfig.Buzzer = {true, 1};
    cGlobalInfo(folder + "/" + Variant(ProgramKind::Tavset).word).SaveRecipe("", profile);

    sim::Printer printer;
    printer.SetReplyDelayMs(300);   // the probe takes a while: the window is served meanwhile
    printer.SetIdentity({true, "RL4", "G1.001"});
    fake.AddUsbPrinter(0, printer.OpenPty(), "MDL:RL4;", "", "S1");
    Make(ProgramKind::Tavset);
    ShowActive();
    TTavsetFrame& p = *window->TavsetPage;

    int looks = 0;
    std::vector<std::string> problems;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (window->PrinterWorkDone()) return;
        ++looks;
        for (QWidget* w : std::initializer_list<QWidget*>{p.Chk_Buzzer, p.Chk_Darkness, p.Cbo_Darkness, p.Cbo_Buzzer,
                                                          p.PageCtrl_Main->tabBar(), p.SpinEd_StopPos})
            if (w->isEnabled()) problems.push_back(w->objectName().toStdString() + " enabled");
        // What the user did at 1 s into the start: untick two boxes, pick another value, go to
        // the other tab.
        QTest::mouseClick(p.Chk_Buzzer, Qt::LeftButton);
        QTest::keyClick(p.Chk_Darkness, Qt::Key_Space);
        QTest::keyClick(p.Cbo_Buzzer, Qt::Key_Up);
        QTabBar* tabs = p.PageCtrl_Main->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
        if (tabs->currentIndex() != 0) problems.push_back("tab changed");
    });
    watcher.start(50);
    QWidget* focusedBefore = window->focusWidget();
    window->StartPrinterWork();
    watcher.stop();

    ASSERT_GT(looks, 3) << "the window was not served during the start";
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The profile's values, as the start set them, and a usable page.
    EXPECT_TRUE(p.Chk_Buzzer->isChecked());
    EXPECT_TRUE(p.Chk_Darkness->isChecked());
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 5);
    EXPECT_EQ(p.Cbo_Buzzer->currentIndex(), 1);
    for (QWidget* w : std::initializer_list<QWidget*>{p.Chk_Buzzer, p.Cbo_Darkness, p.PageCtrl_Main, p.Btn_Get_Config,
                                                      p.Cbo_Simulation, p.Ed_Alias})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(window->mi_Port->isEnabled());
    // The focus is where the window had it when the start's work began.
    EXPECT_EQ(window->focusWidget(), focusedBefore);
    if (focusedBefore) {
        EXPECT_TRUE(focusedBefore->isEnabled()) << focusedBefore->objectName().toStdString();
    }
}

// ---- Access keys -------------------------------------------------------------------------------

// The captions of one level as shown, and whether each shown one has a key unique on the level
// (a hidden one has none).
std::vector<std::string> ShownCaptions(const QList<QAction*>& level, std::string* fault)
{
    std::vector<std::string> shown;
    QSet<QChar> keys;
    for (QAction* a : level) {
        if (a->isSeparator()) continue;
        shown.push_back(accesskeys::PlainCaption(a->text()).toStdString());
        const QChar key = accesskeys::AccessKey(a->text());
        if (!a->isVisible()) {
            if (!key.isNull()) *fault += "hidden with a key: " + a->text().toStdString() + "; ";
            continue;
        }
        if (key.isNull()) *fault += "no key: " + a->text().toStdString() + "; ";
        else if (keys.contains(key)) *fault += "repeated key: " + a->text().toStdString() + "; ";
        keys.insert(key);
    }
    return shown;
}

TEST_F(MainWindowInput, EveryMenuAndItemHasItsOwnAccessKeyAndItsCaption)
{
    for (bool languages : {false, true}) {
        if (languages) {
            FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
            FakeSystem::WriteFile(folder + "/b.lng", "[Main]\r\nName=Espa\xF1ol\r\n[Common]\r\nPortSetting=Puerto\r\n");
            FakeSystem::WriteFile(folder + "/c.lng", "[Main]\r\nName=Eesti\r\n");
        }
        for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
            SCOPED_TRACE(std::string(kind == ProgramKind::Tavset ? "Tavset" : "Medrix") +
                         (languages ? " with language files" : ""));
            Make(kind);
            std::string fault;
            EXPECT_EQ(ShownCaptions(window->MyMainMenu->actions(), &fault),
                      (std::vector<std::string>{"File", "Port", "Customize", "Language", "Help", "Legal Notice"}));
            EXPECT_EQ(ShownCaptions(window->mi_File->actions(), &fault), (std::vector<std::string>{"Open", "Save"}));
            const std::vector<std::string> names = ShownCaptions(window->mi_Lang->actions(), &fault);
            if (languages) {
                EXPECT_EQ(names, (std::vector<std::string>{"English", "Espa\xC3\xB1ol", "Eesti"}));
                // Another language's texts: the keys follow the new captions.
                window->LanguageMenuItems[1]->trigger();
                EXPECT_EQ(ShownCaptions(window->MyMainMenu->actions(), &fault),
                          (std::vector<std::string>{"File", "Puerto", "Customize", "Language", "Help", "Legal Notice"}));
                EXPECT_TRUE(window->LanguageMenuItems[1]->isChecked());
                EXPECT_FALSE(window->LanguageMenuItems[0]->isChecked());
            }
            EXPECT_EQ(fault, "");
            window.reset();
        }
    }
}

TEST_F(MainWindowInput, AltAndTheKeyOpenTheMenu)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        ShowActive();
        window->StartPrinterWork();
        ASSERT_EQ(accesskeys::AccessKey(window->mi_Port->text()), QLatin1Char('p'));
        int portClicks = 0;
        QObject::connect(window->mi_Port, &QAction::triggered, [&portClicks] { ++portClicks; });
        QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(portClicks, 1) << "Alt+P opens the port dialog";

        // A menu with items opens on its key.
        QMenu* menu = kind == ProgramKind::Tavset ? window->mi_File : window->mi_Lang;
        const QChar key = accesskeys::AccessKey(menu->title());
        ASSERT_FALSE(key.isNull());
        QTest::keyClick(window.get(), key.toLatin1(), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << menu->objectName().toStdString();
        menu->hide();
        window.reset();
    }
}

}  // namespace
