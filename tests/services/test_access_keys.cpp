// Access keys of menu captions: each caption of a level gets a key unique on that level, its
// own key when that one is free, the captions' shown texts never change, and a second pass
// keeps the keys it gave. A window's controls get keys unique per tab page, apart from the
// window level's and the menu bar's.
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

TEST(WindowAccessKeys, UniquePerTabPageApartFromTheMenuBarAndTheWindowLevel)
{
    SmallWindow w;
    EXPECT_EQ(accesskeys::MenuBarKeys(&w.window), (QSet<QChar>{QLatin1Char('f'), QLatin1Char('p')}));
    accesskeys::AssignWindowAccessKeys(&w.window);
    // The tabs choose first, then the shown controls, then the hidden ones.
    EXPECT_EQ(S(w.tabs->tabText(0)), "&General");
    EXPECT_EQ(S(w.tabs->tabText(1)), "&Sound");
    EXPECT_EQ(S(w.send->text()), "S&end");
    EXPECT_EQ(S(w.save->text()), "S&ave && Print") << "the escaped '&' stays shown as one";
    EXPECT_EQ(S(w.hidden->text()), "S&leep") << "a hidden control has its key as well";
    // Each page's controls: free of the window level's keys and the tabs', the same letter on
    // both pages.
    EXPECT_EQ(S(w.pageOneBox->text()), "&Options");
    EXPECT_EQ(S(w.pageTwoRadio->text()), "&Options");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "&Tone");
    EXPECT_EQ(S(w.empty->text()), "");
    EXPECT_EQ(S(w.dialogButton->text()), "Open") << "another window's controls are its own";
    EXPECT_EQ(S(w.unusedPageButton->text()), "Update") << "a page the window does not show takes no letter";

    // A second pass keeps every key; a new caption keeps the key while it has the letter.
    accesskeys::AssignWindowAccessKeys(&w.window);
    EXPECT_EQ(S(w.save->text()), "S&ave && Print");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "&Tone");
    w.send->setText(QStringLiteral("Go"));
    w.pageTwoRadio->setText(QStringLiteral("&Tone"));
    accesskeys::AssignWindowAccessKeys(&w.window, {QLatin1Char('g')});
    EXPECT_EQ(S(w.send->text()), "Go") << "a reserved key is never given: 'o' is the pages'";
    EXPECT_EQ(S(w.tabs->tabText(0)), "G&eneral") << "its own key reserved, the tab takes another";
    EXPECT_EQ(S(w.pageTwoRadio->text()), "T&one") << "its key kept, though the caption marks another";
    EXPECT_EQ(S(w.pageTwoLabel->text()), "&Tone");
    EXPECT_EQ(S(w.pageOneBox->text()), "&Options");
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
    w.tabs->setTabText(1, QStringLiteral("Ton"));
    assign();
    EXPECT_EQ(S(w.send->text()), "S&end now") << "its letter is still in the caption";
    EXPECT_EQ(S(w.save->text()), "P&rint") << "'p' the menu bar's, 't' the page's label's";
    EXPECT_EQ(S(w.tabs->tabText(1)), "To&n") << "'t' and 'o' are the pages'";

    // Keys that others gave up go to nobody else: 'a' was the save button's, 's' the tab's.
    auto* alarm = new QPushButton(QStringLiteral("Alarms"), w.client);
    w.client->layout()->addWidget(alarm);
    w.hidden->setText(QStringLiteral("Restart"));
    assign();
    EXPECT_EQ(S(alarm->text()), "Alar&ms");
    EXPECT_EQ(S(w.hidden->text()), "Restart") << "every letter of it held by another now or before";

    // A caption that has its former key again takes it back once the key it took meanwhile is
    // gone; the one taken meanwhile stays its own.
    w.save->setText(QStringLiteral("Save"));
    w.tabs->setTabText(1, QStringLiteral("Sound"));
    assign();
    EXPECT_EQ(S(w.save->text()), "S&ave");
    EXPECT_EQ(S(w.tabs->tabText(1)), "Sou&nd") << "its key now still in the caption";
    EXPECT_EQ(S(w.hidden->text()), "Restart") << "'r' stays the save button's";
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
    EXPECT_EQ(S(w.pageTwoLabel->text()), "&Tone");
    EXPECT_EQ(S(w.send->text()), "S&end now");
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
    EXPECT_EQ(S(w.port->text()), "Too&ls") << "'t' the label's, 'o' the pages'";
    EXPECT_EQ(S(w.pageTwoLabel->text()), "&Tone");
    EXPECT_EQ(S(w.pageOneBox->text()), "&Options");
    w.hidden->setText(QStringLiteral("Pause"));
    assign();
    EXPECT_EQ(S(w.hidden->text()), "Pa&use") << "'p' was the menu bar's";
}

}  // namespace
