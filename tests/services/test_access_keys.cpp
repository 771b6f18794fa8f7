// Access keys of menu captions: each caption of a level gets a key unique on that level, its
// own key when that one is free, the captions' shown texts never change, and a second pass
// keeps the keys it gave. A window's controls get keys unique per tab page, apart from the
// window level's and the menu bar's, the shown push buttons first; only what can be shown shows
// its key.
#include "common/support_qtapp.h"
#include "services/AccessKeys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_access_keys");

using accesskeys::AccessKey;
using accesskeys::PlainCaption;
using accesskeys::WithAccessKey;

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

TEST(AccessKeys, CaptionsTakeTheirFirstFreeLetter)
{
    (void)kApp;
    struct Case {
        const char* caption;
        const char* taken;      // keys already given on the level
        const char* expected;
    } cases[] = {
        {"Port", "", "&Port"},
        {"Port", "p", "P&ort"},
        {"Print", "p", "P&rint"},
        {"Help", "hel", "Hel&p"},
        {"&File", "", "&File"},                      // its own key, free
        {"&File", "f", "F&ile"},                     // its own key taken: the next free letter
        {"Save && Exit", "s", "S&ave && Exit"},      // an escaped '&' is text, never a key
        {"&& 1", "", "&& &1"},                       // digits may be keys
        {"A & B", "", "&A  B"},                      // a '&' before a blank marks the blank, no key
        {"1.2", "12", "1.2"},                        // nothing free: no key
        {"...", "", "..."},
        {"", "", ""},
        {"Fran\xC3\xA7" "ais", "fr", "Fr&an\xC3\xA7" "ais"},
        {"\xC4\x8C" "e\xC5\xA1tina", "", "&\xC4\x8C" "e\xC5\xA1tina"},
        {"Legal Notice", "fpclh", "L&egal Notice"},
    };
    for (const Case& c : cases) {
        QSet<QChar> taken;
        for (const char* k = c.taken; *k; ++k) taken.insert(QLatin1Char(*k));
        const QString caption = QString::fromUtf8(c.caption);
        const QString result = WithAccessKey(caption, &taken);
        EXPECT_EQ(S(result), c.expected) << c.caption;
        EXPECT_EQ(PlainCaption(result), PlainCaption(caption)) << c.caption << ": the shown text is kept";
        const QChar key = AccessKey(result);
        if (!key.isNull()) {
            EXPECT_TRUE(taken.contains(key)) << c.caption << ": the key given is taken from now on";
        }
    }
}

TEST(AccessKeys, PlainCaptionIsTheTextShown)
{
    EXPECT_EQ(S(PlainCaption(QStringLiteral("&File"))), "File");
    EXPECT_EQ(S(PlainCaption(QStringLiteral("Save && Exit"))), "Save & Exit");
    EXPECT_EQ(S(PlainCaption(QStringLiteral("&&&A"))), "&A");
    EXPECT_EQ(S(PlainCaption(QStringLiteral("Tail&"))), "Tail");
    EXPECT_TRUE(AccessKey(QStringLiteral("Save && Exit")).isNull());
    EXPECT_EQ(AccessKey(QStringLiteral("P&ORT")), QLatin1Char('o'));
}

// Every shown menu and item of a tree ends with a key unique on its level, hidden ones with none,
// and the captions' texts unchanged, also after the texts are replaced and the keys given again.
TEST(AccessKeys, EveryLevelOfAMenuTreeHasUniqueKeys)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open"));
    file->addSeparator();
    file->addAction(QStringLiteral("Save"));
    file->addAction(QStringLiteral("Save as"));
    bar.addAction(QStringLiteral("Port"));
    bar.addAction(QStringLiteral("Printer"));   // the same first letter as its neighbour
    QMenu* lang = bar.addMenu(QStringLiteral("Language"));
    lang->addAction(QStringLiteral("English"));
    lang->addAction(QStringLiteral("English"));   // two languages of one name
    lang->addAction(QStringLiteral("Deutsch"));
    QAction* hidden = bar.addAction(QStringLiteral("&Legal Notice"));
    hidden->setVisible(false);

    auto captions = [](const QList<QAction*>& actions) {
        std::vector<std::string> out;
        for (QAction* a : actions) {
            if (!a->isSeparator()) out.push_back(S(a->text()));
        }
        return out;
    };
    auto check = [&](const char* when) {
        for (const QList<QAction*>& level : {bar.actions(), file->actions(), lang->actions()}) {
            QSet<QChar> keys;
            for (QAction* a : level) {
                if (a->isSeparator()) continue;
                if (!a->isVisible()) {
                    EXPECT_TRUE(AccessKey(a->text()).isNull()) << when << ": hidden " << S(a->text());
                    continue;
                }
                const QChar key = AccessKey(a->text());
                EXPECT_FALSE(key.isNull()) << when << ": " << S(a->text());
                EXPECT_FALSE(keys.contains(key)) << when << ": " << S(a->text()) << " repeats a key";
                keys.insert(key);
            }
        }
    };

    accesskeys::AssignAccessKeys(&bar);
    check("first pass");
    EXPECT_EQ(captions(bar.actions()),
              (std::vector<std::string>{"&File", "&Port", "P&rinter", "&Language", "Legal Notice"}));
    EXPECT_EQ(captions(file->actions()), (std::vector<std::string>{"&Open", "&Save", "S&ave as"}));
    EXPECT_EQ(captions(lang->actions()), (std::vector<std::string>{"&English", "E&nglish", "&Deutsch"}));

    // A second pass changes nothing.
    accesskeys::AssignAccessKeys(&bar);
    EXPECT_EQ(captions(bar.actions()),
              (std::vector<std::string>{"&File", "&Port", "P&rinter", "&Language", "Legal Notice"}));

    // New texts, as a language switch sets them: the keys follow the new texts.
    bar.actions()[1]->setText(QStringLiteral("Anschluss"));
    file->menuAction()->setText(QStringLiteral("Datei"));
    lang->menuAction()->setText(QStringLiteral("Sprache"));
    accesskeys::AssignAccessKeys(&bar);
    check("after new texts");
    EXPECT_EQ(captions(bar.actions()),
              (std::vector<std::string>{"&Datei", "&Anschluss", "P&rinter", "&Sprache", "Legal Notice"}))
        << "keys that stay unique are kept";
}

// ---- The controls of a window ----------------------------------------------------------------

// A main window with a menu, two buttons outside the tabs, a hidden button, a button owned by a
// dialog of the window, a page the window never shows, and a tab widget whose two pages hold
// controls of the same captions.
struct SmallWindow {
    QMainWindow window;
    QMenu* file = nullptr;
    QAction* port = nullptr;
    QPushButton* send = nullptr;
    QPushButton* save = nullptr;
    QPushButton* hidden = nullptr;
    QTabWidget* tabs = nullptr;
    QCheckBox* pageOneBox = nullptr;
    QRadioButton* pageTwoRadio = nullptr;
    QLabel* pageTwoLabel = nullptr;
    QPushButton* empty = nullptr;
    QPushButton* dialogButton = nullptr;
    QPushButton* unusedPageButton = nullptr;
    QWidget* client = nullptr;

    SmallWindow()
    {
        file = window.menuBar()->addMenu(QStringLiteral("File"));
        port = window.menuBar()->addAction(QStringLiteral("Port"));
        accesskeys::AssignAccessKeys(window.menuBar());
        client = new QWidget(&window);
        auto* layout = new QVBoxLayout(client);
        window.setCentralWidget(client);
        send = new QPushButton(QStringLiteral("Send"), client);
        save = new QPushButton(QStringLiteral("Save && Print"), client);
        hidden = new QPushButton(QStringLiteral("Sleep"), client);
        hidden->hide();
        empty = new QPushButton(client);
        tabs = new QTabWidget(client);
        auto* unusedPage = new QWidget(client);
        unusedPageButton = new QPushButton(QStringLiteral("Update"), unusedPage);
        unusedPage->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{send, save, hidden, empty, tabs, unusedPage}) layout->addWidget(w);
        auto* one = new QWidget;
        auto* oneLayout = new QVBoxLayout(one);
        pageOneBox = new QCheckBox(QStringLiteral("Options"), one);
        oneLayout->addWidget(pageOneBox);
        auto* two = new QWidget;
        auto* twoLayout = new QVBoxLayout(two);
        pageTwoRadio = new QRadioButton(QStringLiteral("Options"), two);
        pageTwoLabel = new QLabel(QStringLiteral("Tone"), two);
        auto* edit = new QLineEdit(two);
        pageTwoLabel->setBuddy(edit);
        for (QWidget* w : std::initializer_list<QWidget*>{pageTwoRadio, pageTwoLabel, edit}) twoLayout->addWidget(w);
        tabs->addTab(one, QStringLiteral("General"));
        tabs->addTab(two, QStringLiteral("Sound"));
        auto* dialog = new QWidget(&window, Qt::Dialog);
        dialogButton = new QPushButton(QStringLiteral("Open"), dialog);
    }
};

// The key the window's keys give a control (or a tab), shown in its caption or not.
QChar KeyOf(QWidget* window, const QWidget* widget, int tab = -1)
{
    for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(window))
        for (const accesskeys::KeyedControl& c : reach)
            if (c.widget == widget && c.tab == tab) return c.key;
    return QChar();
}

TEST(WindowAccessKeys, UniquePerTabPageApartFromTheMenuBarAndTheWindowLevel)
{
    SmallWindow w;
    EXPECT_EQ(accesskeys::MenuBarKeys(&w.window), (QSet<QChar>{QLatin1Char('f'), QLatin1Char('p')}));
    accesskeys::AssignWindowAccessKeys(&w.window);
    // The push buttons choose first, then the tabs, then the other controls, then the hidden ones.
    EXPECT_EQ(S(w.send->text()), "&Send");
    EXPECT_EQ(S(w.save->text()), "S&ave && Print") << "the escaped '&' stays shown as one";
    EXPECT_EQ(S(w.tabs->tabText(0)), "&General");
    EXPECT_EQ(S(w.tabs->tabText(1)), "S&ound");
    EXPECT_EQ(S(w.hidden->text()), "Sleep") << "a hidden control shows no key";
    EXPECT_EQ(KeyOf(&w.window, w.hidden), QLatin1Char('l')) << "yet holds one for when it shows";
    // Each page's controls: free of the window level's keys and the tabs', the same letter on
    // both pages.
    EXPECT_EQ(S(w.pageOneBox->text()), "Op&tions");
    EXPECT_EQ(S(w.pageTwoRadio->text()), "Op&tions");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.empty->text()), "");
    EXPECT_EQ(S(w.dialogButton->text()), "Open") << "another window's controls are its own";
    EXPECT_EQ(S(w.unusedPageButton->text()), "Update") << "a page the window does not show takes no letter";

    // Before the keys are settled each pass hands them out afresh for the window as it is then:
    // a mark an earlier pass left is no claim, one the program gives a caption is.
    w.send->setText(QStringLiteral("Go"));
    w.pageTwoRadio->setText(QStringLiteral("&Tone"));
    accesskeys::AssignWindowAccessKeys(&w.window, {QLatin1Char('g')});
    EXPECT_EQ(S(w.send->text()), "G&o") << "a reserved key is never given";
    EXPECT_EQ(S(w.save->text()), "&Save && Print") << "'s' is free now";
    EXPECT_EQ(S(w.tabs->tabText(0)), "G&eneral") << "its first letter reserved, the tab takes another";
    EXPECT_EQ(S(w.tabs->tabText(1)), "So&und");
    EXPECT_EQ(S(w.pageTwoRadio->text()), "&Tone") << "the key its caption marks";
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.pageOneBox->text()), "Op&tions");
}

// A tab taken out of its row, everything on its page and a hidden control show no key: no key
// reaches them or opens a page the window does not offer. They hold their keys meanwhile, where
// the letters allow after everything shown, and show them once shown.
TEST(WindowAccessKeys, OnlyWhatCanBeShownShowsItsKey)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    auto* console = new QPushButton(QStringLiteral("Send"), &window);
    console->hide();
    layout->addWidget(tabs);
    layout->addWidget(console);
    QCheckBox* boxes[3] = {};
    QLabel* labels[3] = {};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        boxes[i] = new QCheckBox(page);
        labels[i] = new QLabel(QStringLiteral("Speed"), page);
        labels[i]->setBuddy(boxes[i]);
        pageLayout->addWidget(boxes[i]);
        pageLayout->addWidget(labels[i]);
        tabs->addTab(page, QStringLiteral("Tab %1").arg(i + 1));
    }
    auto* done = new QPushButton(QStringLiteral("Done"), &window);
    layout->addWidget(done);
    tabs->setTabVisible(2, false);
    accesskeys::AssignWindowAccessKeys(&window);
    accesskeys::SettleWindowAccessKeys(&window);

    // The shown ones choose first: the hidden ones take what is left.
    EXPECT_EQ(S(done->text()), "&Done");
    EXPECT_EQ(S(tabs->tabText(0)), "&Tab 1");
    EXPECT_EQ(S(tabs->tabText(1)), "T&ab 2");
    EXPECT_EQ(S(tabs->tabText(2)), "Tab 3") << "a tab out of its row shows no key";
    EXPECT_EQ(S(labels[2]->text()), "Speed") << "nor does anything on its page";
    EXPECT_EQ(S(console->text()), "Send");
    EXPECT_EQ(S(labels[0]->text()), "&Speed");
    EXPECT_EQ(KeyOf(&window, tabs, 2), QLatin1Char('b'));
    EXPECT_EQ(KeyOf(&window, console, -1), QLatin1Char('e')) << "the shown labels had 's' first";
    for (const QList<accesskeys::KeyedControl>& reach : accesskeys::WindowKeyReach(&window)) {
        for (const accesskeys::KeyedControl& c : reach) {
            const bool hidden = c.widget == console || (c.widget == tabs && c.tab == 2) || c.widget == labels[2];
            EXPECT_EQ(c.shown, !hidden) << S(c.caption);
        }
    }

    // Shown, they show the keys they held; hidden again, they show none and keep them.
    tabs->setTabVisible(2, true);
    console->show();
    accesskeys::RefreshWindowAccessKeys(&window);
    EXPECT_EQ(S(tabs->tabText(2)), "Ta&b 3");
    EXPECT_EQ(S(labels[2]->text()), "&Speed");
    EXPECT_EQ(S(console->text()), "S&end");
    tabs->setTabVisible(2, false);
    accesskeys::RefreshWindowAccessKeys(&window);
    EXPECT_EQ(S(tabs->tabText(2)), "Tab 3");
    EXPECT_EQ(S(labels[2]->text()), "Speed");
    EXPECT_EQ(KeyOf(&window, tabs, 2), QLatin1Char('b'));
    EXPECT_EQ(S(console->text()), "S&end");

    // A window whose keys were never handed out is left to its owner.
    QWidget building;
    auto* button = new QPushButton(QStringLiteral("Go"), &building);
    accesskeys::RefreshWindowAccessKeys(&building);
    EXPECT_EQ(S(button->text()), "Go");
}

// Where the letters run short the window's commands keep their keys: a control the user can bring
// into view before a hidden one, a push button before a tab, a tab before a check box; and a key
// the program marks in a caption stays with it.
TEST(WindowAccessKeys, ThePushButtonsShownChooseFirst)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hidden = new QPushButton(QStringLiteral("Go"), &window);
    hidden->hide();
    auto* box = new QCheckBox(QStringLiteral("Go"), &window);
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget, QStringLiteral("Go"));
    auto* button = new QPushButton(QStringLiteral("G&o"), &window);
    auto* marked = new QPushButton(QStringLiteral("A&2"), &window);
    auto* two = new QCheckBox(QStringLiteral("2"), &window);
    for (QWidget* w : std::initializer_list<QWidget*>{hidden, box, tabs, button, marked, two}) layout->addWidget(w);
    accesskeys::AssignWindowAccessKeys(&window);
    EXPECT_EQ(S(button->text()), "G&o") << "the key its caption marks";
    EXPECT_EQ(S(tabs->tabText(0)), "&Go");
    EXPECT_EQ(S(box->text()), "Go") << "both letters taken";
    EXPECT_EQ(KeyOf(&window, hidden), QChar());
    EXPECT_EQ(S(marked->text()), "A&2") << "not moved to 'a' for the check box";
    EXPECT_EQ(S(two->text()), "2");
}

// Where the letters run short, a control that could take only a letter an earlier one took gets
// it, the earlier one moving to another of its letters.
TEST(WindowAccessKeys, AsManyKeysAsTheLettersAllow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<QPushButton*> buttons;
    for (const char* caption : {"Stop", "St", "S", "Top"}) {
        buttons.push_back(new QPushButton(QString::fromLatin1(caption), &window));
        layout->addWidget(buttons.back());
    }
    accesskeys::AssignWindowAccessKeys(&window);
    std::vector<std::string> captions;
    for (QPushButton* b : buttons) captions.push_back(S(b->text()));
    EXPECT_EQ(captions, (std::vector<std::string>{"St&op", "S&t", "&S", "To&p"}));
}

// Once settled, a key stays with its control for the window's life: kept while the caption has its
// letter, never handed to another control that can be reached with it, given back to the control
// when its caption has the letter again.
TEST(WindowAccessKeys, SettledKeysStayWithTheirControls)
{
    SmallWindow w;
    accesskeys::AssignWindowAccessKeys(&w.window);
    accesskeys::SettleWindowAccessKeys(&w.window);
    auto assign = [&w](const QSet<QChar>& reserved = {}) { accesskeys::AssignWindowAccessKeys(&w.window, reserved); };

    w.send->setText(QStringLiteral("Send now"));
    w.save->setText(QStringLiteral("Print"));
    w.tabs->setTabText(1, QStringLiteral("Dune"));
    assign();
    EXPECT_EQ(S(w.send->text()), "&Send now") << "its letter is still in the caption";
    EXPECT_EQ(S(w.save->text()), "P&rint") << "'p' the menu bar's";
    EXPECT_EQ(S(w.tabs->tabText(1)), "&Dune");

    // Keys that others gave up go to nobody else: 'a' was the save button's, 'l' the hidden one's.
    auto* alarm = new QPushButton(QStringLiteral("Alarms"), w.client);
    w.client->layout()->addWidget(alarm);
    w.hidden->setText(QStringLiteral("Tags"));
    assign();
    EXPECT_EQ(S(alarm->text()), "Alar&ms");
    EXPECT_EQ(KeyOf(&w.window, w.hidden), QChar()) << "every letter of it held by another now or before";

    // A caption that has its former key again takes it back once the key it took meanwhile is
    // gone; the one taken meanwhile stays its own.
    w.save->setText(QStringLiteral("Save"));
    w.tabs->setTabText(1, QStringLiteral("Sound"));
    assign();
    EXPECT_EQ(S(w.save->text()), "S&ave");
    EXPECT_EQ(S(w.tabs->tabText(1)), "Soun&d") << "its key now still in the caption";
    w.save->setText(QStringLiteral("Save && Print"));
    assign();
    EXPECT_EQ(S(w.save->text()), "S&ave && Print");

    // Keys taken away by reserved ones come back to their controls.
    QSet<QChar> all;
    for (char c = 'a'; c <= 'z'; ++c) all.insert(QLatin1Char(c));
    assign(all);
    EXPECT_EQ(S(w.save->text()), "Save && Print");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "Tone");
    assign();
    EXPECT_EQ(S(w.save->text()), "S&ave && Print");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.send->text()), "&Send now");
    EXPECT_EQ(S(alarm->text()), "Alar&ms");

    // A control that is gone gives its keys up.
    delete alarm;
    auto* mix = new QPushButton(QStringLiteral("Mix"), w.client);
    w.client->layout()->addWidget(mix);
    assign();
    EXPECT_EQ(S(mix->text()), "&Mix");

    // The menu bar's new caption leaves the controls' keys to them, and its old key goes to no
    // control.
    w.port->setText(QStringLiteral("Tools"));
    accesskeys::AssignMainWindowAccessKeys(&w.window);
    EXPECT_EQ(S(w.port->text()), "T&ools") << "'t' the pages' check box's and radio button's";
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.pageOneBox->text()), "Op&tions");
    w.hidden->setText(QStringLiteral("Pause"));
    assign();
    EXPECT_EQ(S(w.hidden->text()), "Pause") << "hidden, it shows no key";
    EXPECT_EQ(KeyOf(&w.window, w.hidden), QLatin1Char('u')) << "'p' was the menu bar's, 'a' the save button's";
    w.hidden->show();
    accesskeys::RefreshWindowAccessKeys(&w.window);
    EXPECT_EQ(S(w.hidden->text()), "Pa&use");
}

}  // namespace
