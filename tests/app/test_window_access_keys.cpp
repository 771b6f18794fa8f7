// Access keys of the windows' controls: in every window of both programs (the main windows with
// each page and tab, the port dialog, the other dialogs) every shown button, tab and buddy label
// has a key of its own among what can be reached together, none of them the menu bar's, and the
// captions read as before. Alt and the key reach the control.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_qtapp.h"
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

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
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
        return QDialog::Rejected;
    }

    // Checks a window whose keys are given; the captions read as in `before`.
    void CheckWindow(QWidget* w, const std::map<std::string, QString>& before)
    {
        EXPECT_EQ(KeyFaults(w), "");
        EXPECT_EQ(ShownCaptions(w), before);
    }

    std::function<void(QDialog*)> onExec;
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

        // Keys given anew (every letter reserved) leave the captions' texts as they were.
        QSet<QChar> letters;
        for (char c = 'a'; c <= 'z'; ++c) letters.insert(QLatin1Char(c));
        accesskeys::AssignWindowAccessKeys(window.get(), letters);
        EXPECT_EQ(ShownCaptions(window.get()), shown);
        accesskeys::AssignWindowAccessKeys(window.get());
        CheckWindow(window.get(), shown);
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
        for (size_t pick : {size_t{1}, size_t{0}, size_t{1}}) {
            SCOPED_TRACE(pick);
            window->LanguageMenuItems[pick]->trigger();
            EXPECT_EQ(KeyFaults(window.get()), "");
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
