// Keys in text boxes, pressed for real on real widgets: an Alt chord that is no access key types
// nothing into any kind of text box (line edit, memo, spin box, combo box), while the access keys,
// the menu bar's keys and AltGr's characters work as before; a memo that takes no tabs lets Tab,
// Shift+Tab and Ctrl+Tab go on and never gets a tab character, while a memo that takes tabs
// still does.
#include "common/support_qtapp.h"
#include "services/TextBoxKeys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_text_box_keys");

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// A window with every kind of text box on the first of two tabs, a button and a menu bar item
// with access keys.
struct Form {
    Form()
    {
        QMenuBar* bar = window.menuBar();
        port = bar->addAction(QStringLiteral("&Port"));
        QObject::connect(port, &QAction::triggered, [this] { ++portRuns; });
        auto* central = new QWidget;
        window.setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        tabs = new QTabWidget;
        layout->addWidget(tabs);
        go = new QPushButton(QStringLiteral("&Go"));
        layout->addWidget(go);
        QObject::connect(go, &QPushButton::clicked, [this] { ++goClicks; });

        auto* first = new QWidget;
        auto* second = new QWidget;
        tabs->addTab(first, QStringLiteral("First"));
        // A tab out of the row (a page the window does not offer now) between the two.
        tabs->addTab(new QWidget, QStringLiteral("Hidden"));
        tabs->setTabVisible(1, false);
        tabs->addTab(second, QStringLiteral("Second"));
        auto* fields = new QVBoxLayout(first);
        line = new QLineEdit;
        command = new QPlainTextEdit;
        command->setTabChangesFocus(true);
        notes = new QTextEdit;
        count = new QSpinBox;
        count->setRange(0, 999);
        rate = new QDoubleSpinBox;
        when = new QDateTimeEdit(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        typed = new QComboBox;
        typed->setEditable(true);
        typed->addItems({QStringLiteral("4"), QStringLiteral("q")});
        typed->setEditText(QString());
        chosen = new QComboBox;
        chosen->addItems({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("Q")});
        for (QWidget* w : std::vector<QWidget*>{line, command, notes, count, rate, when, typed, chosen})
            fields->addWidget(w);
        second->setLayout(new QVBoxLayout);
        second->layout()->addWidget(new QLineEdit);

        window.show();
        window.activateWindow();
    }

    QWidget* FocusIn(QWidget* w)
    {
        tabs->setCurrentIndex(0);
        w->setFocus();
        return QApplication::focusWidget();
    }

    // What the text box holds: its text, and a list's chosen item.
    static std::string Value(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return S(m->toPlainText());
        if (auto* m = qobject_cast<QTextEdit*>(w)) return S(m->toPlainText());
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return S(s->text());
        if (auto* c = qobject_cast<QComboBox*>(w)) return S(c->currentText()) + "#" + std::to_string(c->currentIndex());
        return "?";
    }

    std::vector<QWidget*> TextBoxes() const { return {line, command, notes, count, rate, when, typed, chosen}; }

    QMainWindow window;
    QAction* port = nullptr;
    QTabWidget* tabs = nullptr;
    QPushButton* go = nullptr;
    QLineEdit* line = nullptr;
    QPlainTextEdit* command = nullptr;
    QTextEdit* notes = nullptr;
    QSpinBox* count = nullptr;
    QDoubleSpinBox* rate = nullptr;
    QDateTimeEdit* when = nullptr;
    QComboBox* typed = nullptr;
    QComboBox* chosen = nullptr;
    int portRuns = 0;
    int goClicks = 0;
};

class TextBoxKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kApp;
        accesskeys::InstallTextBoxKeys();
        accesskeys::InstallTextBoxKeys();   // once is enough; again changes nothing
        ASSERT_TRUE(accesskeys::TextBoxKeysInstalled());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    }

    Form form;
};

// Alt with a letter, a digit, a space, a tab or Enter, with or without Shift or Ctrl, types
// nothing into any text box (nor chooses a list's item by its first letter). The same keys
// without Alt, and AltGr's characters (which X11 reports without Alt), type.
TEST_F(TextBoxKeys, AltChordsTypeNothingWhileAltGrCharactersType)
{
    struct Chord {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    const std::vector<Chord> refused = {
        {"Alt+4", Qt::Key_4, Qt::AltModifier, "4"},
        {"Alt+Q", Qt::Key_Q, Qt::AltModifier, "q"},
        {"Alt+Shift+Q", Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier, "Q"},
        {"Ctrl+Alt+4", Qt::Key_4, Qt::AltModifier | Qt::ControlModifier, "4"},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, " "},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, "\t"},
        {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, "\r"},
        {"Alt+Keypad 4", Qt::Key_4, Qt::AltModifier | Qt::KeypadModifier, "4"},
    };
    for (QWidget* box : form.TextBoxes()) {
        SCOPED_TRACE(box->metaObject()->className());
        QWidget* focus = form.FocusIn(box);
        ASSERT_NE(focus, nullptr);
        const std::string before = Form::Value(box);
        for (const Chord& c : refused) {
            QTest::sendKeyEvent(QTest::Click, focus, c.key, QString::fromUtf8(c.text), c.modifiers);
            EXPECT_EQ(Form::Value(box), before) << c.name;
            EXPECT_EQ(QApplication::focusWidget(), focus) << c.name;
        }
    }
    EXPECT_EQ(form.goClicks, 0);
    EXPECT_EQ(form.portRuns, 0);

    // Typing itself is untouched: plain keys, AltGr's characters, and Alt+Backspace, which edits.
    for (QWidget* box : std::vector<QWidget*>{form.line, form.command, form.notes, form.typed}) {
        SCOPED_TRACE(box->metaObject()->className());
        QWidget* focus = form.FocusIn(box);
        QTest::keyClicks(focus, "4q");
        QTest::keyClick(focus, '@', Qt::GroupSwitchModifier);
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_E, QStringLiteral("\u20ac"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_Q, QStringLiteral("@"), Qt::NoModifier);
        EXPECT_EQ(Form::Value(box).rfind("4q@\u20ac@", 0), 0u) << Form::Value(box);
    }
    QWidget* spin = form.FocusIn(form.count);
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, "42");
    EXPECT_EQ(form.count->value(), 42);
}

// From inside a text box the access keys and the menu bar's keys work as before: Alt+G presses
// Go, Alt+P runs Port, and neither types its letter.
TEST_F(TextBoxKeys, AccessKeysAndMenuKeysWorkFromATextBox)
{
    int runs = 0;
    for (QWidget* box : form.TextBoxes()) {
        SCOPED_TRACE(box->metaObject()->className());
        QWidget* focus = form.FocusIn(box);
        const std::string before = Form::Value(box);
        QTest::keyClick(focus, 'g', Qt::AltModifier);
        ++runs;
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.goClicks == runs; }, 5000)) << "Go pressed by Alt+G";
        QTest::keyClick(focus, 'p', Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.portRuns == runs; }, 5000)) << "Port run by Alt+P";
        EXPECT_EQ(Form::Value(box), before);
    }
}

// A memo that takes no tabs: Tab and Shift+Tab move on to the next and the previous control,
// Ctrl+Tab and Ctrl+Shift+Tab switch the tab widget around it, through the tabs in its row only;
// no tab character comes in by any of them. A memo that takes tabs keeps them.
TEST_F(TextBoxKeys, AMemoThatTakesNoTabsLetsTabGoOn)
{
    QWidget* memo = form.FocusIn(form.command);
    ASSERT_EQ(memo, form.command);
    QTest::keyClicks(memo, "~S,CHECK");
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.notes) << "Tab goes to the next control";
    form.FocusIn(form.command);
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.line) << "Shift+Tab goes to the previous control";

    struct Switch {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Switch& k : {Switch{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                            Switch{"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                            Switch{"Ctrl+Shift+Tab (Tab)", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}}) {
        form.FocusIn(form.command);
        QTest::keyClick(memo, k.key, k.modifiers);
        EXPECT_EQ(form.tabs->currentIndex(), 2) << k.name << " shows the other tab in the row, not the hidden one";
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_EQ(form.tabs->currentIndex(), 0) << k.name << " and back";
    }
    EXPECT_EQ(S(form.command->toPlainText()), "~S,CHECK");

    QWidget* notes = form.FocusIn(form.notes);
    QTest::keyClicks(notes, "a");
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.notes);
    EXPECT_EQ(S(form.notes->toPlainText()), "a\t");
}

}  // namespace
