// Access keys of the windows' controls: in every window of both programs (the main windows with
// each page and tab, the port dialog, the other dialogs) every shown button, tab and buddy label
// has a key of its own among what can be reached together, none of them the menu bar's, and the
// captions read as before. The keys stay with their controls while the windows are used (the
// console, custom buttons, Dump Mode's caption, language switches). Alt and the key reach the
// control.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/diagnostics/FrmCustomize.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/SelectID.h"
#include "pages/download/SelectTTF.h"
#include "pages/download/frmAsianFont.h"
#include "services/AccessKeys.h"
#include "services/Dialogs.h"
#include "shell/FrmMain.h"
#include "shell/FrmPortSetting.h"
#include "shell/frmVersion.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_window_access_keys");

std::string S8(const QString& s) { return s.toUtf8().toStdString(); }

// Every scope's keys unique and none of them the menu bar's; a control the user can bring into
// view shows its key in its caption, one that cannot (hidden, on a tab out of the row) shows none;
// and a control in view without a key only where every letter and digit of its caption is taken
// already (in some scope).
std::string KeyFaults(QWidget* window)
{
    std::string fault;
    const QSet<QChar> menu = accesskeys::MenuBarKeys(window);
    // A control hidden now (a tab not in use, a page not shown) also keeps apart from the keys of
    // every page it would stand beside once shown: a letter any scope uses counts as taken for it.
    const QList<QList<accesskeys::KeyedControl>> scopes = accesskeys::WindowKeyReach(window);
    QSet<QChar> used;
    for (const QList<accesskeys::KeyedControl>& scope : scopes)
        for (const accesskeys::KeyedControl& c : scope)
            if (!c.key.isNull()) used.insert(c.key);
    for (const QList<accesskeys::KeyedControl>& scope : scopes) {
        QSet<QChar> keys;
        for (const accesskeys::KeyedControl& c : scope) {
            const QChar shown = accesskeys::AccessKey(c.caption);
            if (shown != (c.shown ? c.key : QChar()))
                fault += (c.shown ? "key not shown: " : "hidden, yet shows a key: ") + S8(c.caption) + "; ";
            if (c.key.isNull()) continue;
            if (keys.contains(c.key)) fault += "repeated key: " + S8(c.caption) + "; ";
            if (menu.contains(c.key)) fault += "menu bar's key: " + S8(c.caption) + "; ";
            keys.insert(c.key);
        }
        for (const accesskeys::KeyedControl& c : scope) {
            if (!c.key.isNull() || !c.shown) continue;
            for (QChar ch : accesskeys::PlainCaption(c.caption)) {
                const QChar folded = ch.toCaseFolded();
                if (ch.isLetterOrNumber() && !used.contains(folded) && !menu.contains(folded)) {
                    fault += "no key though '" + S8(QString(ch)) + "' is free: " + S8(c.caption) + "; ";
                    break;
                }
            }
        }
    }
    return fault;
}

// The captions of the window's own controls, tabs included, as they are shown.
std::map<std::string, QString> ShownCaptions(QWidget* window)
{
    std::map<std::string, QString> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window) continue;
        const std::string name = S8(w->objectName()) + "@" + std::to_string(reinterpret_cast<quintptr>(w));
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out[name + "/tab" + std::to_string(i)] = accesskeys::PlainCaption(tabs->tabText(i));
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            out[name] = accesskeys::PlainCaption(b->text());
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
            out[name] = accesskeys::PlainCaption(l->text());
        }
    }
    return out;
}

// The letters and digits of a caption as shown, folded: those that can be its key.
QSet<QChar> KeyLetters(const QString& caption)
{
    QSet<QChar> out;
    for (QChar c : accesskeys::PlainCaption(caption))
        if (c.isLetterOrNumber()) out.insert(c.toCaseFolded());
    return out;
}

// A control as the keys know it: the widget, and for a tab its page.
using ControlId = std::pair<const QWidget*, const QWidget*>;

ControlId IdOf(const accesskeys::KeyedControl& c)
{
    if (c.tab >= 0) return {c.widget, static_cast<QTabWidget*>(c.widget)->widget(c.tab)};
    return {c.widget, nullptr};
}

std::string NameOf(const accesskeys::KeyedControl& c)
{
    const QWidget* named = c.tab >= 0 ? static_cast<QTabWidget*>(c.widget)->widget(c.tab) : c.widget;
    return S8(named->objectName()) + " \"" + S8(accesskeys::PlainCaption(c.caption)) + "\"";
}

// The keys the window's controls hold, shown or not.
std::map<ControlId, QChar> HeldKeys(QWidget* window)
{
    std::map<ControlId, QChar> out;
    for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window))
        for (const accesskeys::KeyedControl& c : reach) out[IdOf(c)] = c.key;
    return out;
}

// Watches a window's keys over its life, look after look. Each look finds: a caption that does not
// show its control's key, or shows one though the control cannot be brought into view; a key twice
// among controls reached together, or the menu bar's; a control that lost its key though its
// caption still has that letter (hidden meanwhile or not); a control with a key that another
// control reached together with it, or the menu bar, held at an earlier look (or holds now); a
// control in view without a key though a letter of its caption was never held by any control
// reached together with it nor by the menu bar.
class KeyWatch {
public:
    explicit KeyWatch(QWidget* window) : window_(window) {}

    std::string Look()
    {
        std::string fault;
        const QSet<QChar> menu = accesskeys::MenuBarKeys(window_);
        struct Now {
            std::string name;
            QChar key;
            QString caption;
            bool shown;
        };
        std::map<ControlId, Now> now;
        for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window_)) {
            QSet<QChar> keys;
            for (const accesskeys::KeyedControl& c : reach) {
                now[IdOf(c)] = Now{NameOf(c), c.key, c.caption, c.shown};
                for (const accesskeys::KeyedControl& other : reach) together_.insert({IdOf(c), IdOf(other)});
                if (accesskeys::AccessKey(c.caption) != (c.shown ? c.key : QChar()))
                    fault += NameOf(c) + (c.shown ? " does not show its key; " : " shows a key though hidden; ");
                if (c.key.isNull()) continue;
                if (keys.contains(c.key)) fault += "repeated key: " + NameOf(c) + "; ";
                if (menu.contains(c.key)) fault += "the menu bar's key: " + NameOf(c) + "; ";
                keys.insert(c.key);
            }
        }
        auto heldByOthers = [&](const ControlId& id, QChar key) -> std::string {
            for (const auto& [otherId, other] : seen_) {
                if (otherId != id && together_.count({id, otherId}) && other.held.contains(key)) return other.name;
            }
            for (const auto& [otherId, other] : now) {
                if (otherId != id && together_.count({id, otherId}) && other.key == key) return other.name;
            }
            return std::string();
        };
        for (const auto& [id, c] : now) {
            const auto before = seen_.find(id);
            const QSet<QChar> letters = KeyLetters(c.caption);
            if (before != seen_.end() && !before->second.key.isNull() && letters.contains(before->second.key) &&
                c.key != before->second.key) {
                fault += c.name + " lost its key '" + S8(QString(before->second.key)) + "'; ";
            }
            if (!c.key.isNull()) {
                const std::string holder = heldByOthers(id, c.key);
                if (!holder.empty()) fault += c.name + " took the key " + holder + " held; ";
                if (menuHeld_.contains(c.key)) fault += c.name + " took a key the menu bar held; ";
                continue;
            }
            if (!c.shown) continue;
            for (QChar letter : letters) {
                if (!menu.contains(letter) && !menuHeld_.contains(letter) && heldByOthers(id, letter).empty()) {
                    fault += c.name + " has no key though '" + S8(QString(letter)) + "' is free; ";
                    break;
                }
            }
        }
        for (auto& [id, c] : seen_) c.key = QChar();   // a control not captioned now has no key
        for (const auto& [id, c] : now) {
            Seen& seen = seen_[id];
            seen.name = c.name;
            seen.key = c.key;
            if (!c.key.isNull()) seen.held.insert(c.key);
        }
        menuHeld_.unite(menu);
        return fault;
    }

    // Every key the control held at the looks so far.
    QSet<QChar> HeldBy(const QWidget* w) const
    {
        const auto it = seen_.find({w, nullptr});
        return it == seen_.end() ? QSet<QChar>() : it->second.held;
    }

    // The controls reached together with this one that held one of its keys at some look.
    std::string SharingKeysWith(const QWidget* w) const
    {
        std::string out;
        const ControlId id{w, nullptr};
        for (const auto& [otherId, other] : seen_) {
            if (otherId == id || !together_.count({id, otherId})) continue;
            if (other.held.intersects(HeldBy(w))) out += other.name + "; ";
        }
        return out;
    }

private:
    struct Seen {
        std::string name;
        QChar key;
        QSet<QChar> held;
    };
    QWidget* window_;
    std::map<ControlId, Seen> seen_;
    std::set<std::pair<ControlId, ControlId>> together_;
    QSet<QChar> menuHeld_;
};

// Records the shortcut events the program's widgets get; a button's is held back, so Alt and a
// key reach the button without running what it does (a test, a reset).
class ShortcutRecorder : public QObject {
public:
    ShortcutRecorder() { qApp->installEventFilter(this); }
    ~ShortcutRecorder() override { qApp->removeEventFilter(this); }

    struct Hit {
        QObject* receiver;
        bool ambiguous;
    };
    std::vector<Hit> hits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut) return false;
        hits.push_back(Hit{watched, static_cast<QShortcutEvent*>(event)->isAmbiguous()});
        // A menu is not opened either.
        return qobject_cast<QAbstractButton*>(watched) != nullptr || qobject_cast<QMenuBar*>(watched) != nullptr;
    }
};

// The window by keyboard alone: in every view of its tabs, Alt and the key of each control in
// view (enabled) reach that control and nothing else: a button gets the shortcut, a tab becomes
// current, a label's buddy takes the focus. And Alt with any letter or digit reaches nothing out
// of view: no tab out of its row becomes current, nothing hidden gets the key. Gives the faults
// found.
std::string TryByKeyboard(QWidget* window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return "the window did not become active; ";
    std::string fault;
    ShortcutRecorder recorder;
    auto press = [&](QChar key) {
        recorder.hits.clear();
        QTest::keyClick(window, key.toLatin1(), Qt::AltModifier);
    };
    auto reached = [&](QObject* target, const std::string& name) {
        if (recorder.hits.size() != 1 || recorder.hits[0].receiver != target || recorder.hits[0].ambiguous) {
            fault += name + " not reached by its key (" + std::to_string(recorder.hits.size()) + " hits); ";
            return false;
        }
        return true;
    };
    auto inView = [](QWidget* w) { return w->isVisible() && w->isEnabled(); };
    const QList<QTabWidget*> allTabs = window->findChildren<QTabWidget*>();
    auto sweep = [&] {
        QList<int> current;
        for (QTabWidget* tabs : allTabs) current.push_back(tabs->currentIndex());
        for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
            press(QLatin1Char(c));
            for (const ShortcutRecorder::Hit& hit : recorder.hits) {
                auto* w = qobject_cast<QWidget*>(hit.receiver);
                if (!w || !w->isVisible()) fault += std::string("Alt+") + c + " reached a control out of view; ";
            }
            for (qsizetype i = 0; i < allTabs.size(); ++i) {
                QTabWidget* tabs = allTabs[i];
                if (tabs->count() > 0 && !tabs->isTabVisible(tabs->currentIndex()))
                    fault += std::string("Alt+") + c + " opened a tab out of the row; ";
                tabs->setCurrentIndex(current[i]);
            }
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->window() == window && !focus->isVisible())
                fault += std::string("Alt+") + c + " gave the focus to a control out of view; ";
        }
    };
    auto tryControlsInView = [&] {
        for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window)) {
            for (const accesskeys::KeyedControl& c : reach) {
                const QChar key = accesskeys::AccessKey(c.caption);
                if (c.tab >= 0 || key.isNull() || !inView(c.widget)) continue;
                auto* label = qobject_cast<QLabel*>(c.widget);
                if (label && !inView(label->buddy())) continue;
                press(key);
                if (reached(c.widget, NameOf(c)) && label && QApplication::focusWidget() != label->buddy())
                    fault += NameOf(c) + " did not give its buddy the focus; ";
            }
        }
    };
    tryControlsInView();
    sweep();
    // Each tab of each tab widget the window shows, its key pressed where it has one.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i)) continue;
            // The tab pages around it current, so it is in view.
            for (QWidget* p = tabs; p && p != window; p = p->parentWidget()) {
                auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget());
                auto* outer = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
                if (outer && outer->indexOf(p) >= 0) outer->setCurrentWidget(p);
            }
            if (!inView(tabs)) break;
            const QChar key = accesskeys::AccessKey(tabs->tabText(i));
            if (key.isNull()) {
                tabs->setCurrentIndex(i);
            } else {
                for (int other = 0; tabs->currentIndex() == i && other < tabs->count(); ++other)
                    if (other != i && tabs->isTabVisible(other)) tabs->setCurrentIndex(other);
                press(key);
                const std::string name = "tab \"" + S8(accesskeys::PlainCaption(tabs->tabText(i))) + "\"";
                if (reached(tabs->tabBar(), name) && tabs->currentIndex() != i) fault += name + " not made current; ";
            }
            tryControlsInView();
            sweep();
        }
    }
    return fault;
}

class WindowAccessKeys : public MainWindowTest {
protected:
    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
    }

    int ExecDialog(QDialog* dialog) override
    {
        if (onExec) onExec(dialog);
        return execAnswer;
    }

    // Checks a window whose keys are given; the captions read as in `before`.
    void CheckWindow(QWidget* w, const std::map<std::string, QString>& before)
    {
        EXPECT_EQ(KeyFaults(w), "");
        EXPECT_EQ(ShownCaptions(w), before);
    }

    std::function<void(QDialog*)> onExec;
    int execAnswer = QDialog::Rejected;
};

// ---- The main windows --------------------------------------------------------------------------

TEST_F(WindowAccessKeys, MainWindowsEveryPageAndTab)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        const std::map<std::string, QString> shown = ShownCaptions(window.get());
        CheckWindow(window.get(), shown);
        EXPECT_FALSE(accesskeys::MenuBarKeys(window.get()).isEmpty());

        // Every tab of every tab widget shown in turn: the scopes hold whatever tab is current.
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                EXPECT_EQ(KeyFaults(window.get()), "") << S8(tabs->objectName()) << " tab " << i;
            }
            tabs->setCurrentIndex(0);
        }

        // Keys taken away (every letter and digit reserved) leave the captions' texts as they
        // were, and come back to their controls.
        const std::map<ControlId, QChar> keyed = HeldKeys(window.get());
        QSet<QChar> letters;
        for (char c = 'a'; c <= 'z'; ++c) letters.insert(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c) letters.insert(QLatin1Char(c));
        accesskeys::AssignWindowAccessKeys(window.get(), letters);
        EXPECT_EQ(ShownCaptions(window.get()), shown);
        accesskeys::AssignWindowAccessKeys(window.get());
        CheckWindow(window.get(), shown);
        EXPECT_TRUE(HeldKeys(window.get()) == keyed) << "every control has its own key back";
        window.reset();
    }
}

TEST_F(WindowAccessKeys, MedrixCaptionsReadAsBuiltIn)
{
    Make(ProgramKind::Medrix);
    TMedrixFrame& p = *window->MedrixPage;
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Send->text())), "Send");
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Dump->text())), "Dump Mode (OFF)");
    if (p.Btn_Send->isHidden()) p.Btn_CmdModeClick();
    ASSERT_FALSE(p.Btn_Send->isHidden());
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Send->text())), "Send");
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.PgCtrl->tabText(p.PgCtrl->indexOf(p.Tab_Default)))), "Default");
}

// Medrix by keyboard alone: every test button, Communication Test and Printer Status included,
// has a key and Alt with it reaches the button, before anything hidden at start takes a letter.
// Opening the console (by its key) shows its buttons' keys where letters remain, none taken from
// another control; closing it takes them out of view again.
TEST_F(WindowAccessKeys, MedrixTestButtonsFirstThenTheConsole)
{
    Make(ProgramKind::Medrix);
    TMedrixFrame& p = *window->MedrixPage;
    const std::vector<QPushButton*> tests = {p.Btn_PrinterConfig, p.Btn_TphMileage, p.Btn_DotTest,  p.Btn_Buzzer,
                                             p.Btn_Cutter,        p.Btn_Dump,       p.Btn_CmdMode,  p.Btn_AutoCal,
                                             p.Btn_Reflect,       p.Btn_Transmissive, p.Btn_CommTest,
                                             p.Btn_PrinterStatus, p.Btn_FacDefault, p.Btn_ResetPrinter};
    for (QPushButton* b : tests) EXPECT_FALSE(accesskeys::AccessKey(b->text()).isNull()) << S8(b->text());
    KeyWatch watch(window.get());
    EXPECT_EQ(watch.Look(), "");
    EXPECT_EQ(KeyFaults(window.get()), "");

    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    {
        ShortcutRecorder recorder;
        for (QPushButton* b : {p.Btn_CommTest, p.Btn_PrinterStatus}) {
            recorder.hits.clear();
            QTest::keyClick(window.get(), accesskeys::AccessKey(b->text()).toLatin1(), Qt::AltModifier);
            ASSERT_EQ(recorder.hits.size(), 1u) << S8(b->text());
            EXPECT_EQ(recorder.hits[0].receiver, b);
            EXPECT_FALSE(recorder.hits[0].ambiguous);
        }
    }

    // Alt and Command Mode's key open the console.
    const std::vector<QPushButton*> console = {p.Btn_CmdClear, p.Btn_Send, p.Btn_SendFile};
    ASSERT_TRUE(p.Btn_Send->isHidden());
    QTest::keyClick(window.get(), accesskeys::AccessKey(p.Btn_CmdMode->text()).toLatin1(), Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Btn_Send->isVisible(); }, 5000));
    EXPECT_EQ(watch.Look(), "") << "the console's buttons take no other control's key";
    int keyed = 0;
    for (QPushButton* b : console) keyed += accesskeys::AccessKey(b->text()).isNull() ? 0 : 1;
    EXPECT_GE(keyed, 1) << "a letter remains for the console";
    for (QPushButton* b : tests) EXPECT_FALSE(accesskeys::AccessKey(b->text()).isNull()) << S8(b->text());
    EXPECT_EQ(TryByKeyboard(window.get()), "");

    QTest::keyClick(window.get(), accesskeys::AccessKey(p.Btn_CmdMode->text()).toLatin1(), Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Btn_Send->isHidden(); }, 5000));
    for (QPushButton* b : console) EXPECT_TRUE(accesskeys::AccessKey(b->text()).isNull()) << S8(b->text());
    EXPECT_EQ(watch.Look(), "");
}

// Tavset's setting check boxes by keyboard alone: each label names its check box, and Alt with the
// label's key ticks or clears the box and gives it the focus, wherever letters remain (the ten of
// the main group all have one); no key twice among what is reached together.
TEST_F(WindowAccessKeys, TavsetSettingCheckBoxesByTheirLabelsKeys)
{
    Make(ProgramKind::Tavset);
    TTavsetFrame& p = *window->TavsetPage;
    const std::vector<std::pair<QLabel*, QCheckBox*>> settings = {
        {p.Lbl_Darkness, p.Chk_Darkness},   {p.Lbl_Speed, p.Chk_Speed},
        {p.Lbl_Stripper, p.Chk_Stripper},   {p.Lbl_PerCut, p.Chk_PerCut},
        {p.Lbl_PrintingMode, p.Chk_PrintingMode}, {p.Lbl_StopPos, p.Chk_StopPos},
        {p.Lbl_AutoSensorMode, p.Chk_AutoSensorMode}, {p.Lbl_Codepage, p.Chk_Codepage},
        {p.Lbl_XOffset, p.Chk_XOffset},     {p.Lbl_YOffset, p.Chk_YOffset},
        {p.Lbl_LcdLang, p.Chk_LcdLang},     {p.Lbl_Keyboard, p.Chk_Keyboard},
        {p.Lbl_Buzzer, p.Chk_Buzzer},       {p.Lbl_SmartBack, p.Chk_SmartBack},
        {p.Lbl_TopOfForm, p.Chk_TopOfForm}, {p.Lbl_Simulation, p.Chk_Simulation},
        {p.Lbl_RTC, p.Chk_RTC}};
    EXPECT_EQ(KeyFaults(window.get()), "");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    p.PageCtrl_Main->setCurrentWidget(p.Tab_Config);
    for (size_t i = 0; i < settings.size(); ++i) {
        const auto& [label, box] = settings[i];
        SCOPED_TRACE(S8(accesskeys::PlainCaption(label->text())));
        EXPECT_EQ(label->buddy(), box);
        const QChar key = accesskeys::AccessKey(label->text());
        if (i < 10) {
            EXPECT_FALSE(key.isNull()) << "a setting of the main group";
        }
        if (key.isNull()) continue;
        for (bool expected : {!box->isChecked(), box->isChecked()}) {
            QTest::keyClick(window.get(), key.toLatin1(), Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked() == expected; }, 5000));
            EXPECT_EQ(QApplication::focusWidget(), box);
        }
    }
}

TEST_F(WindowAccessKeys, KeysStayUniqueAfterALanguageSwitch)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    FakeSystem::WriteFile(folder + "/b.lng",
                          "[Main]\r\nName=Deutsch\r\n[Common]\r\nPortSetting=Anschluss\r\n"
                          "[Medrix]\r\nBtn_Send=Senden\r\nBtn_SendFile=Senden Datei\r\nBtn_Clear=Leeren\r\n"
                          "Btn_CmdClear=Leeren\r\nTab_Default=Standard\r\n");
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        ASSERT_GE(window->LanguageMenuItems.size(), 2u);
        // A letter another control held before is not free (KeyWatch).
        KeyWatch watch(window.get());
        EXPECT_EQ(watch.Look(), "");
        for (size_t pick : {size_t{1}, size_t{0}, size_t{1}}) {
            SCOPED_TRACE(pick);
            window->LanguageMenuItems[pick]->trigger();
            EXPECT_EQ(watch.Look(), "");
        }
        EXPECT_EQ(S8(accesskeys::PlainCaption(window->mi_Port->text())), "Anschluss");
        if (kind == ProgramKind::Medrix) {
            TMedrixFrame& p = *window->MedrixPage;
            EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Send->text())), "Senden");
            EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_SendFile->text())), "Senden Datei");
            EXPECT_EQ(S8(accesskeys::PlainCaption(p.PgCtrl->tabText(p.PgCtrl->indexOf(p.Tab_Default)))), "Standard");
        }
        window.reset();
    }
}

// A language of both programs with texts of its own for the menus and the pages' controls.
const char* const kGermanLanguage =
    "[Main]\r\nName=Deutsch\r\n"
    "[Common]\r\nFile=Datei\r\nOpen=Oeffnen\r\nSave=Speichern\r\nPortSetting=Anschluss\r\nCustomize=Anpassen\r\n"
    "Language=Sprache\r\nHelp=Hilfe\r\nOK=OK\r\nCancel=Abbrechen\r\n"
    "[Medrix]\r\nBtn_PrinterConfig=Druckerkonfiguration\r\nBtn_TphMileage=Druckkopf-Laufleistung\r\n"
    "Btn_DotTest=Druckkopf-Punkttest\r\nBtn_Buzzer=Summertest\r\nBtn_Cutter=Schneidetest\r\nBtn_Dump=Dump-Modus\r\n"
    "Btn_CmdMode=Befehlsmodus\r\nBtn_AutoCal=Autokalibrierung\r\nBtn_Reflect=Reflexionssensor-Test\r\n"
    "Btn_Transmissive=Durchlichtsensor-Test\r\nBtn_CommTest=Kommunikationstest\r\nBtn_PrinterStatus=Druckerstatus\r\n"
    "Btn_FacDefault=Werkseinstellung\r\nBtn_ResetPrinter=Drucker neu starten\r\nBtn_Clear=Leeren\r\n"
    "Btn_Send=Senden\r\nBtn_SendFile=Datei senden\r\nBtn_CmdClear=Leeren\r\nTab_Default=Standard\r\n"
    "[Tavset]\r\nTab_Config=Druckerkonfiguration\r\nTab_IO=Drucker-E/A\r\nTab_Com=Seriell\r\nTab_Net=Ethernet\r\n"
    "Tab_WiFi=WLAN\r\nTab_BT=Bluetooth\r\nBtn_Get=Lesen\r\nBtn_Set=Schreiben\r\nRBtn_RtcByPC=PC-Zeit\r\n"
    "RBtn_RtcByUser=Eigene Angabe\r\nBtn_Default=Standard\r\nBtn_SelectAll=Alle waehlen\r\n"
    "Btn_UnselectAll=Keine waehlen\r\nRBtn_DHCP=IP vom DHCP-Server\r\nRBtn_StaticIP=Feste IP (eigene Angabe)\r\n"
    "Tab_PortActive=Aktive Anschluesse\r\nLbl_Darkness=Schwaerzung\r\nLbl_Speed=Geschwindigkeit\r\n";

// The keys stay with their controls while the window is used: everything the window can show has
// its key from the start, and steps that change what is shown or the captions keep them (KeyWatch
// after every step). The controls that change the printer at once never take a key another
// control held. Then the window by keyboard alone.
TEST_F(WindowAccessKeys, MedrixKeysStayPutWhileTheWindowIsUsed)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    FakeSystem::WriteFile(folder + "/b.lng", kGermanLanguage);
    sim::Printer printer;
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    Make(ProgramKind::Medrix);
    UpdateRememberedConnection([port](RememberedConnection& r) {
        r.Kind = 3;
        r.IpAddress = "127.0.0.1";
        r.NetPort = port;
    });
    TMedrixFrame& p = *window->MedrixPage;
    KeyWatch watch(window.get());
    EXPECT_EQ(watch.Look(), "");
    // What is hidden at start (the console, the custom buttons not in use and their tab) shows no
    // key.
    ASSERT_TRUE(p.Btn_Send->isHidden());
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(p.Btn_Send), static_cast<QAbstractButton*>(p.Btn_SendFile),
                               static_cast<QAbstractButton*>(p.Btn_CmdClear), static_cast<QAbstractButton*>(p.CustomButtons[0])})
        EXPECT_TRUE(accesskeys::AccessKey(b->text()).isNull()) << S8(b->objectName());
    EXPECT_TRUE(accesskeys::AccessKey(p.PgCtrl->tabText(p.PgCtrl->indexOf(p.Tab_Customize))).isNull());
    const QChar resetKey = accesskeys::AccessKey(p.Btn_ResetPrinter->text());
    EXPECT_FALSE(resetKey.isNull());

    // The custom-button editor answers OK with these buttons.
    auto editButtons = [&](const std::vector<const char*>& captions) {
        execAnswer = QDialog::Accepted;
        onExec = [&captions](QDialog* d) {
            auto* form = dynamic_cast<TCustomizeForm*>(d);
            ASSERT_NE(form, nullptr);
            form->Ed_BtnNo->setText(QString::number(captions.size()));
            for (size_t i = 0; i < captions.size(); ++i) form->Edit[i]->setText(QString::fromLatin1(captions[i]));
        };
        window->mi_Customize->trigger();
        onExec = nullptr;
        execAnswer = QDialog::Rejected;
    };
    auto language = [&](size_t index) { window->LanguageMenuItems[index]->trigger(); };
    ASSERT_GE(window->LanguageMenuItems.size(), 2u);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"console opened", [&] { p.Btn_CmdMode->click(); }},
        {"console closed", [&] { p.Btn_CmdMode->click(); }},
        {"console opened again", [&] { p.Btn_CmdMode->click(); }},
        {"console closed again", [&] { p.Btn_CmdMode->click(); }},
        {"three custom buttons", [&] { editButtons({"Feed", "Head Check", "Reprint"}); }},
        {"custom buttons renamed and added",
         [&] { editButtons({"Form Feed", "Calibrate Gap", "Print Again", "Label Count", "Zero Offset"}); }},
        {"Dump Mode on", [&] { p.Btn_Dump->click(); }},
        {"Dump Mode off", [&] { p.Btn_Dump->click(); }},
        {"German", [&] { language(1); }},
        {"console opened in German", [&] { p.Btn_CmdMode->click(); }},
        {"Dump Mode on in German", [&] { p.Btn_Dump->click(); }},
        {"Dump Mode off in German", [&] { p.Btn_Dump->click(); }},
        {"English", [&] { language(0); }},
        {"German again", [&] { language(1); }},
        {"English again", [&] { language(0); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(watch.Look(), "") << "after: " << name;
    }
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Dump->text())), "Dump Mode (OFF)");
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.CustomButtons[4]->text())), "Zero Offset");
    EXPECT_TRUE(messages.empty()) << messages.front();
    for (QWidget* risky : {static_cast<QWidget*>(p.Btn_ResetPrinter), static_cast<QWidget*>(p.Btn_FacDefault)})
        EXPECT_EQ(watch.SharingKeysWith(risky), "") << S8(risky->objectName()) << " took a key another control held";

    // Back in English, Reset Printer has the key it had at the start, and Alt with it reaches Reset
    // Printer alone.
    EXPECT_EQ(accesskeys::AccessKey(p.Btn_ResetPrinter->text()), resetKey);
    EXPECT_EQ(TryByKeyboard(window.get()), "");
}

TEST_F(WindowAccessKeys, TavsetKeysStayPutWhileTheWindowIsUsed)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    FakeSystem::WriteFile(folder + "/b.lng", kGermanLanguage);
    Make(ProgramKind::Tavset);
    TTavsetFrame& p = *window->TavsetPage;
    KeyWatch watch(window.get());
    EXPECT_EQ(watch.Look(), "");
    // The Wi-Fi tab is out of the row before a printer that has it answers: it shows no key.
    ASSERT_FALSE(p.IsTabSheetVisible(p.Tab_WiFi));
    EXPECT_TRUE(accesskeys::AccessKey(p.PageCtrl_IO->tabText(p.PageCtrl_IO->indexOf(p.Tab_WiFi))).isNull());

    auto language = [&](size_t index) { window->LanguageMenuItems[index]->trigger(); };
    ASSERT_GE(window->LanguageMenuItems.size(), 2u);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"Wi-Fi tab shown", [&] { p.SetTabSheetVisible(p.Tab_WiFi, true); }},
        {"German", [&] { language(1); }},
        {"English", [&] { language(0); }},
        {"German again", [&] { language(1); }},
        {"Wi-Fi tab hidden", [&] { p.SetTabSheetVisible(p.Tab_WiFi, false); }},
        {"English again", [&] { language(0); }},
        {"Wi-Fi tab shown again", [&] { p.SetTabSheetVisible(p.Tab_WiFi, true); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(watch.Look(), "") << "after: " << name;
    }
    EXPECT_FALSE(accesskeys::AccessKey(p.PageCtrl_IO->tabText(p.PageCtrl_IO->indexOf(p.Tab_WiFi))).isNull());
    EXPECT_EQ(TryByKeyboard(window.get()), "");
}

// ---- The dialogs -------------------------------------------------------------------------------

TEST_F(WindowAccessKeys, EveryDialogRunGetsKeys)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const std::vector<Case> cases = {
        {"port", [] { return std::make_unique<TPortSettingForm>(); }},
        {"version", [] { return std::make_unique<TForm_Version>(); }},
        {"customize", [] { return std::make_unique<TCustomizeForm>(); }},
        {"select TrueType font", [] { return std::make_unique<TfrmDownloadTTFSelect>(); }},
        {"select delimiter", [] { return std::make_unique<TSelectDelimiterForm>(); }},
        {"select id", [] { return std::make_unique<TfrmSelectID>(); }},
        {"select font type", [] { return std::make_unique<TSelectFontTypeForm>(); }},
        {"Asian font", [] { return std::make_unique<TDownLoadAsianFontForm>(); }},
        {"TrueType font name", [] { return std::make_unique<TfrmInputTTFontName>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        const std::map<std::string, QString> before = ShownCaptions(dialog.get());
        bool ran = false;
        onExec = [&](QDialog* d) {
            ran = true;
            EXPECT_EQ(d, dialog.get());
            CheckWindow(d, before);
        };
        dialogs::Exec(dialog.get());
        EXPECT_TRUE(ran);
        onExec = nullptr;
    }
}

TEST_F(WindowAccessKeys, PortDialogFromTheMenuAndAltWithTheKey)
{
    Make(ProgramKind::Medrix);
    bool ran = false;
    onExec = [&](QDialog* d) {
        auto* form = qobject_cast<TPortSettingForm*>(d);
        ASSERT_NE(form, nullptr);
        ran = true;
        EXPECT_EQ(KeyFaults(form), "");
        EXPECT_EQ(S8(accesskeys::PlainCaption(form->RBtn_NET->text())), "Network");

        // Alt and a radio button's key choose it; Alt and a push button's key press it.
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        const std::vector<QRadioButton*> order = form->RBtn_NET->isChecked()
                                                     ? std::vector<QRadioButton*>{form->RBtn_USB, form->RBtn_NET}
                                                     : std::vector<QRadioButton*>{form->RBtn_NET, form->RBtn_USB};
        for (QRadioButton* radio : order) {
            const QChar key = accesskeys::AccessKey(radio->text());
            ASSERT_FALSE(key.isNull()) << S8(radio->text());
            ASSERT_TRUE(radio->isEnabled());
            EXPECT_FALSE(radio->isChecked());
            QTest::keyClick(form, key.toLatin1(), Qt::AltModifier);
            // The key clicks the button as a click by the mouse would (shown pressed a moment).
            EXPECT_TRUE(QTest::qWaitFor([radio] { return radio->isChecked(); }, 2000)) << S8(radio->text());
        }
        const QChar cancel = accesskeys::AccessKey(form->Btn_Cancel->text());
        ASSERT_FALSE(cancel.isNull());
        int clicks = 0;
        QObject::connect(form->Btn_Cancel, &QPushButton::clicked, [&clicks] { ++clicks; });
        QTest::keyClick(form, cancel.toLatin1(), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 2000));
        form->hide();
    };
    window->mi_Port->trigger();
    EXPECT_TRUE(ran);
}

}  // namespace
