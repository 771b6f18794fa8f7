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

// Every scope's keys unique and none of them the menu bar's, and a caption without a key only
// where every letter and digit of it is taken already (in some scope).
std::string KeyFaults(QWidget* window)
{
    std::string fault;
    const QSet<QChar> menu = accesskeys::MenuBarKeys(window);
    // A control hidden now (a tab not in use, a page not shown) also keeps apart from the keys of
    // every page it would stand beside once shown: a letter any scope uses counts as taken for it.
    const QList<QStringList> scopes = accesskeys::WindowKeyScopes(window);
    QSet<QChar> used;
    for (const QStringList& scope : scopes)
        for (const QString& caption : scope)
            if (!accesskeys::AccessKey(caption).isNull()) used.insert(accesskeys::AccessKey(caption));
    for (const QStringList& scope : scopes) {
        QSet<QChar> keys;
        for (const QString& caption : scope) {
            const QChar key = accesskeys::AccessKey(caption);
            if (key.isNull()) continue;
            if (keys.contains(key)) fault += "repeated key: " + S8(caption) + "; ";
            if (menu.contains(key)) fault += "menu bar's key: " + S8(caption) + "; ";
            keys.insert(key);
        }
        for (const QString& caption : scope) {
            if (!accesskeys::AccessKey(caption).isNull()) continue;
            for (QChar c : accesskeys::PlainCaption(caption)) {
                const QChar folded = c.toCaseFolded();
                if (c.isLetterOrNumber() && !used.contains(folded) && !menu.contains(folded)) {
                    fault += "no key though '" + S8(QString(c)) + "' is free: " + S8(caption) + "; ";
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

// The captions of the window's keyed controls with their key marks.
std::map<ControlId, QString> KeyedCaptions(QWidget* window)
{
    std::map<ControlId, QString> out;
    for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window))
        for (const accesskeys::KeyedControl& c : reach) out[IdOf(c)] = c.caption;
    return out;
}

// Watches a window's keys over its life, look after look. Each look finds: a key twice among
// controls reached together, or the menu bar's; a control that lost its key though its caption
// still has that letter; a control with a key that another control reached together with it, or
// the menu bar, held at an earlier look (or holds now); a control without a key though a letter of
// its caption was never held by any control reached together with it nor by the menu bar.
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
        };
        std::map<ControlId, Now> now;
        for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window_)) {
            QSet<QChar> keys;
            for (const accesskeys::KeyedControl& c : reach) {
                now[IdOf(c)] = Now{NameOf(c), accesskeys::AccessKey(c.caption), c.caption};
                for (const accesskeys::KeyedControl& other : reach) together_.insert({IdOf(c), IdOf(other)});
                const QChar key = accesskeys::AccessKey(c.caption);
                if (key.isNull()) continue;
                if (keys.contains(key)) fault += "repeated key: " + NameOf(c) + "; ";
                if (menu.contains(key)) fault += "the menu bar's key: " + NameOf(c) + "; ";
                keys.insert(key);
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
        return qobject_cast<QAbstractButton*>(watched) != nullptr;
    }
};

// The window by keyboard alone: in every view of its tabs, Alt and the key of each control in
// view (enabled) reach that control and nothing else: a button gets the shortcut, a tab becomes
// current, a label's buddy takes the focus. Gives the faults found.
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
                if (tabs->currentIndex() == i) tabs->setCurrentIndex(i == 0 ? 1 : 0);
                press(key);
                const std::string name = "tab \"" + S8(accesskeys::PlainCaption(tabs->tabText(i))) + "\"";
                if (reached(tabs->tabBar(), name) && tabs->currentIndex() != i) fault += name + " not made current; ";
            }
            tryControlsInView();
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
        const std::map<ControlId, QString> keyed = KeyedCaptions(window.get());
        QSet<QChar> letters;
        for (char c = 'a'; c <= 'z'; ++c) letters.insert(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c) letters.insert(QLatin1Char(c));
        accesskeys::AssignWindowAccessKeys(window.get(), letters);
        EXPECT_EQ(ShownCaptions(window.get()), shown);
        accesskeys::AssignWindowAccessKeys(window.get());
        CheckWindow(window.get(), shown);
        EXPECT_TRUE(KeyedCaptions(window.get()) == keyed) << "every control has its own key back";
        window.reset();
    }
}

TEST_F(WindowAccessKeys, MedrixCaptionsReadAsBuiltIn)
{
    Make(ProgramKind::Medrix);
    TMedrixFrame& p = *window->MedrixPage;
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Send->text())), "Send");
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Dump->text())), "Dump Mode (OFF)");
    // The console's Send has a key once the console is shown.
    if (p.Btn_Send->isHidden()) p.Btn_CmdModeClick();
    ASSERT_FALSE(p.Btn_Send->isHidden());
    EXPECT_FALSE(accesskeys::AccessKey(p.Btn_Send->text()).isNull());
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.Btn_Send->text())), "Send");
    EXPECT_EQ(S8(accesskeys::PlainCaption(p.PgCtrl->tabText(p.PgCtrl->indexOf(p.Tab_Default)))), "Default");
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
    // Everything the window can show has its key: the console's buttons, the custom buttons (not
    // in use yet) and their tab.
    ASSERT_TRUE(p.Btn_Send->isHidden());
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(p.Btn_Send), static_cast<QAbstractButton*>(p.Btn_SendFile),
                               static_cast<QAbstractButton*>(p.Btn_CmdClear), static_cast<QAbstractButton*>(p.CustomButtons[0])})
        EXPECT_FALSE(accesskeys::AccessKey(b->text()).isNull()) << S8(b->objectName());
    EXPECT_FALSE(accesskeys::AccessKey(p.PgCtrl->tabText(p.PgCtrl->indexOf(p.Tab_Customize))).isNull());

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

    EXPECT_EQ(TryByKeyboard(window.get()), "");
    // Alt+S, whoever has it, never reaches Reset Printer.
    p.PgCtrl->setCurrentWidget(p.Tab_Default);
    ShortcutRecorder recorder;
    QTest::keyClick(window.get(), 's', Qt::AltModifier);
    for (const ShortcutRecorder::Hit& hit : recorder.hits) EXPECT_NE(hit.receiver, p.Btn_ResetPrinter);
    EXPECT_NE(accesskeys::AccessKey(p.Btn_ResetPrinter->text()), QLatin1Char('s'));
}

TEST_F(WindowAccessKeys, TavsetKeysStayPutWhileTheWindowIsUsed)
{
    FakeSystem::WriteFile(folder + "/a.lng", "[Main]\r\nName=English\r\n");
    FakeSystem::WriteFile(folder + "/b.lng", kGermanLanguage);
    Make(ProgramKind::Tavset);
    TTavsetFrame& p = *window->TavsetPage;
    KeyWatch watch(window.get());
    EXPECT_EQ(watch.Look(), "");
    // The Wi-Fi tab is not shown before a printer that has it answers, yet has its key.
    ASSERT_FALSE(p.IsTabSheetVisible(p.Tab_WiFi));
    EXPECT_FALSE(accesskeys::AccessKey(p.PageCtrl_IO->tabText(p.PageCtrl_IO->indexOf(p.Tab_WiFi))).isNull());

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
