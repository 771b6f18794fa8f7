// Access keys of the windows' controls: in every window of both programs (the main windows with
// each page and tab, the port dialog, the other dialogs) every shown button, tab and buddy label
// has a key of its own among what can be reached together, none of them the menu bar's, and the
// captions read as before. The keys stay with their controls while the windows are used (the
// console, custom buttons, Dump Mode's caption, language switches). Alt and the key reach the
// control.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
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
