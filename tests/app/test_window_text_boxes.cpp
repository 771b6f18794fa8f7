// The text boxes of both programs' windows, with real key presses: the console's command goes to
// the printer as typed (Tab moves on, Alt chords that are no access key type nothing, the access
// keys and the menu bar's keys work from inside it), and no Alt chord that is no access key types
// into any text box of the main windows and the port dialog.
#include "app/support_mainwindow.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/diagnostics/FrmCustomize.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "services/AccessKeys.h"
#include "services/TextBoxKeys.h"
#include "shell/FrmMain.h"
#include "shell/FrmPortSetting.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_window_text_boxes");

std::string S8(const QString& s) { return s.toUtf8().toStdString(); }

bool IsTextBox(QWidget* w)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return !memo->isReadOnly();
    if (auto* memo = qobject_cast<QTextEdit*>(w)) return !memo->isReadOnly();
    // A spin box's or combo box's line edit is tried through its box.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return !edit->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<QComboBox*>(w->parentWidget());
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
}

// What a text box holds: its text, and a list's chosen item.
std::string Value(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) return S8(e->text());
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return S8(m->toPlainText());
    if (auto* m = qobject_cast<QTextEdit*>(w)) return S8(m->toPlainText());
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return S8(s->text());
    if (auto* c = qobject_cast<QComboBox*>(w)) return S8(c->currentText()) + "#" + std::to_string(c->currentIndex());
    return "?";
}

// The letters and digits that no control of the window and no menu of its menu bar shows as its
// key: Alt with one of them is no access key (a control out of view holds its key unshown).
std::string FreeKeys(QWidget* window)
{
    QSet<QChar> used = accesskeys::MenuBarKeys(window);
    for (const QList<accesskeys::KeyedControl>& scope : accesskeys::WindowKeyReach(window))
        for (const accesskeys::KeyedControl& c : scope)
            if (!accesskeys::AccessKey(c.caption).isNull()) used.insert(accesskeys::AccessKey(c.caption));
    std::string free;
    for (char c : std::string("0123456789abcdefghijklmnopqrstuvwxyz"))
        if (!used.contains(QLatin1Char(c))) free += c;
    return free;
}

// Every text box of the window in view: Alt with each free key, alone and with Shift, leaves it
// as it was and keeps the focus there. Gives the faults found.
std::string AltChordFaults(QWidget* window, const std::string& free, std::set<QWidget*>* tried)
{
    std::string fault;
    for (QWidget* box : window->findChildren<QWidget*>()) {
        if (box->window() != window || !IsTextBox(box) || !box->isVisible() || !box->isEnabled()) continue;
        if (tried && !tried->insert(box).second) continue;
        box->setFocus();
        QWidget* focus = QApplication::focusWidget();
        const std::string name = S8(box->objectName()) + " (" + box->metaObject()->className() + ")";
        if (!focus || (focus != box && !box->isAncestorOf(focus))) {
            fault += name + " takes no focus; ";
            continue;
        }
        const std::string before = Value(box);
        for (char c : free) {
            for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
                QTest::keyClick(focus, c, m);
                if (Value(box) != before) {
                    fault += name + ": Alt+" + c + " typed \"" + Value(box) + "\"; ";
                    return fault;
                }
                if (QApplication::focusWidget() != focus) {
                    fault += name + ": Alt+" + c + " moved the focus; ";
                    return fault;
                }
            }
        }
    }
    return fault;
}

class WindowTextBoxes : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    int ExecDialog(QDialog* dialog) override
    {
        ranDialogs.push_back(dynamic_cast<TCustomizeForm*>(dialog) ? "Customize" : dialog->metaObject()->className());
        if (onExec) onExec(dialog);
        return QDialog::Rejected;
    }

    void Show(QWidget* w)
    {
        w->show();
        w->activateWindow();
        // A dialog counts as active while its owner is: wait until it has the keys itself.
        ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 5000));
    }

    std::vector<std::string> ranDialogs;
    std::function<void(QDialog*)> onExec;
};

// The console by keyboard: what is typed goes to the printer as typed. Tab and Shift+Tab move on
// from the command box and come back; Ctrl+Tab, Ctrl+Shift+Tab and Alt chords that are no access
// key (Alt+4, Alt+Q) type nothing; from inside the box the console's own key still presses its
// button and the menu bar's key still runs its item. Send gives the printer the command with no
// tab and nothing else.
TEST_F(WindowTextBoxes, MedrixConsoleCommandGoesAsTyped)
{
    sim::Printer printer;
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    Make(ProgramKind::Medrix);
    EXPECT_TRUE(accesskeys::TextBoxKeysInstalled()) << "the main window installs the text boxes' keys";
    UpdateRememberedConnection([port](RememberedConnection& r) {
        r.Kind = 3;
        r.IpAddress = "127.0.0.1";
        r.NetPort = port;
    });
    TMedrixFrame& p = *window->MedrixPage;
    Show(window.get());
    if (p.Memo_Cmd->isHidden()) p.Btn_CmdModeClick();
    ASSERT_TRUE(p.Memo_Cmd->isVisible());
    const std::string free = FreeKeys(window.get());
    ASSERT_NE(free.find('4'), std::string::npos) << "Alt+4 is no access key in Medrix";
    ASSERT_NE(free.find('q'), std::string::npos) << "Alt+Q is no access key in Medrix";

    QPlainTextEdit* memo = p.Memo_Cmd;
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, "~S,");

    // The console's key of its own, pressed inside the box, presses its button.
    QPushButton* keyed = nullptr;
    for (QPushButton* b : {p.Btn_CmdClear, p.Btn_Send, p.Btn_SendFile})
        if (!keyed && !accesskeys::AccessKey(b->text()).isNull()) keyed = b;
    ASSERT_NE(keyed, nullptr) << "a console button has a key";
    int presses = 0;
    QObject::connect(keyed, &QPushButton::pressed, [&presses] { ++presses; });
    const QChar consoleKey = accesskeys::AccessKey(keyed->text());
    if (keyed == p.Btn_CmdClear) {
        QTest::keyClick(memo, consoleKey.toLatin1(), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().isEmpty(); }, 5000)) << "Clear cleared the box";
        EXPECT_EQ(presses, 1);
    }
    memo->setFocus();
    memo->clear();
    QTest::keyClicks(memo, "~S,CHECK");

    // The menu bar's key, pressed inside the box, runs its item: the Customize editor opens.
    const QChar menuKey = accesskeys::AccessKey(window->mi_Customize->text());
    ASSERT_FALSE(menuKey.isNull());
    QTest::keyClick(memo, menuKey.toLatin1(), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ranDialogs.empty(); }, 5000));
    EXPECT_EQ(ranDialogs, std::vector<std::string>{"Customize"});
    Show(window.get());
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);

    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& k : {Key{"Alt+4", Qt::Key_4, Qt::AltModifier}, Key{"Alt+Q", Qt::Key_Q, Qt::AltModifier},
                         Key{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                         Key{"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                         Key{"Alt+Tab", Qt::Key_Tab, Qt::AltModifier}}) {
        QTest::keyClick(memo, k.key, k.modifiers);
        EXPECT_EQ(S8(memo->toPlainText()), "~S,CHECK") << k.name;
        memo->setFocus();
    }
    QTest::keyClick(memo, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    EXPECT_NE(next, memo) << "Tab moves on";
    EXPECT_TRUE(next && next->isVisible() && next->window() == window.get());
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), memo) << "Shift+Tab comes back";
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* previous = QApplication::focusWidget();
    EXPECT_NE(previous, memo) << "Shift+Tab moves on";
    QTest::keyClick(previous, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), memo) << "Tab comes back";
    EXPECT_EQ(S8(memo->toPlainText()), "~S,CHECK");
    EXPECT_EQ(presses, keyed == p.Btn_CmdClear ? 1 : 0) << "no Alt chord pressed the console's button";

    printer.ClearReceived();
    p.Btn_Send->click();
    EXPECT_TRUE(printer.WaitForReceived(1, kEventWaitMs));
    EXPECT_EQ(printer.Received(), "~S,CHECK\r\n");
    EXPECT_EQ(printer.Lines(), std::vector<std::string>{"~S,CHECK"});
    EXPECT_TRUE(messages.empty());
}

// In both programs' main windows, on every tab, and in their port dialog, no Alt chord that is no
// access key types into a line edit, a spin box, a combo box or a memo, nor chooses a list's item.
TEST_F(WindowTextBoxes, NoAltChordTypesIntoAnyTextBoxOfEitherProgram)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        Show(window.get());
        if (kind == ProgramKind::Medrix && window->MedrixPage->Memo_Cmd->isHidden()) window->MedrixPage->Btn_CmdModeClick();
        const std::string free = FreeKeys(window.get());
        ASSERT_FALSE(free.empty());
        std::set<QWidget*> tried;
        EXPECT_EQ(AltChordFaults(window.get(), free, &tried), "");
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i)) continue;
                tabs->setCurrentIndex(i);
                EXPECT_EQ(AltChordFaults(window.get(), free, &tried), "") << S8(tabs->objectName()) << " tab " << i;
            }
        }
        EXPECT_GE(tried.size(), kind == ProgramKind::Tavset ? 10u : 1u) << "text boxes were tried";

        bool ran = false;
        onExec = [&](QDialog* d) {
            auto* form = qobject_cast<TPortSettingForm*>(d);
            ASSERT_NE(form, nullptr);
            ran = true;
            Show(form);
            std::set<QWidget*> inDialog;
            EXPECT_EQ(AltChordFaults(form, FreeKeys(form), &inDialog), "");
            EXPECT_GE(inDialog.size(), 2u) << "the port dialog's text boxes were tried";
            form->hide();
        };
        window->mi_Port->trigger();
        EXPECT_TRUE(ran);
        onExec = nullptr;
        window.reset();
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab go round the tabs in the row, from whatever control of a page has
// the focus, and never show a tab out of it: Medrix's Customize tab without custom buttons,
// Tavset's WiFi and Bluetooth tabs before a printer that has them.
TEST_F(WindowTextBoxes, CtrlTabShowsOnlyTheTabsInTheRow)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        Show(window.get());
        const QList<QTabWidget*> all = window->findChildren<QTabWidget*>();
        int hidden = 0;
        for (QTabWidget* tabs : all)
            for (int i = 0; i < tabs->count(); ++i) hidden += tabs->isTabVisible(i) ? 0 : 1;
        EXPECT_GE(hidden, 1) << "a tab is out of the row at the start";
        for (QTabWidget* tabs : all) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isVisible()) continue;
                for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
                    tabs->setCurrentIndex(i);
                    QWidget* focus = tabs->tabBar();
                    for (QWidget* w : tabs->widget(i)->findChildren<QWidget*>())
                        if (focus == tabs->tabBar() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) focus = w;
                    focus->setFocus();
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
                    for (QTabWidget* t : all)
                        EXPECT_TRUE(t->isTabVisible(t->currentIndex()))
                            << S8(t->objectName()) << " shows a tab out of the row after a Ctrl+Tab from "
                            << S8(tabs->objectName()) << " tab " << i;
                }
            }
        }
        window.reset();
    }
}

}  // namespace
