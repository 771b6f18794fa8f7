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
// dialog of the window, and a tab widget whose two pages hold controls of the same captions.
struct SmallWindow {
    QMainWindow window;
    QMenu* file = nullptr;
    QPushButton* send = nullptr;
    QPushButton* save = nullptr;
    QPushButton* hidden = nullptr;
    QTabWidget* tabs = nullptr;
    QCheckBox* pageOneBox = nullptr;
    QRadioButton* pageTwoRadio = nullptr;
    QLabel* pageTwoLabel = nullptr;
    QPushButton* empty = nullptr;
    QPushButton* dialogButton = nullptr;

    SmallWindow()
    {
        file = window.menuBar()->addMenu(QStringLiteral("File"));
        window.menuBar()->addAction(QStringLiteral("Port"));
        accesskeys::AssignAccessKeys(window.menuBar());
        auto* client = new QWidget(&window);
        auto* layout = new QVBoxLayout(client);
        window.setCentralWidget(client);
        send = new QPushButton(QStringLiteral("Send"), client);   // 's' is free of the menu bar's
        save = new QPushButton(QStringLiteral("Save && Print"), client);
        hidden = new QPushButton(QStringLiteral("Sleep"), client);
        hidden->hide();
        empty = new QPushButton(client);
        tabs = new QTabWidget(client);
        for (QWidget* w : std::initializer_list<QWidget*>{send, save, hidden, empty, tabs}) layout->addWidget(w);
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
    EXPECT_EQ(S(w.send->text()), "&Send");
    EXPECT_EQ(S(w.save->text()), "S&ave && Print") << "the escaped '&' stays shown as one";
    EXPECT_EQ(S(w.hidden->text()), "S&leep") << "a hidden control takes a letter the shown ones left";
    EXPECT_EQ(S(w.tabs->tabText(0)), "&General");
    EXPECT_EQ(S(w.tabs->tabText(1)), "S&ound");
    // Each page's controls: free of the window level's keys and the tabs', the same letter on
    // both pages.
    EXPECT_EQ(S(w.pageOneBox->text()), "Op&tions");
    EXPECT_EQ(S(w.pageTwoRadio->text()), "Op&tions");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.empty->text()), "");
    EXPECT_EQ(S(w.dialogButton->text()), "Open") << "another window's controls are its own";

    // A second pass keeps every key; new captions get keys again.
    accesskeys::AssignWindowAccessKeys(&w.window);
    EXPECT_EQ(S(w.save->text()), "S&ave && Print");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    w.send->setText(QStringLiteral("Go"));
    w.pageTwoRadio->setText(QStringLiteral("&Tone"));   // the label's key taken elsewhere: its own kept
    accesskeys::AssignWindowAccessKeys(&w.window, {QLatin1Char('g')});
    EXPECT_EQ(S(w.send->text()), "Go") << "a reserved key is never given: 'o' is the tab's";
    EXPECT_EQ(S(w.tabs->tabText(0)), "G&eneral") << "its own key reserved, the tab takes another";
    EXPECT_EQ(S(w.pageTwoRadio->text()), "&Tone");
    EXPECT_EQ(S(w.pageTwoLabel->text()), "To&ne");
    EXPECT_EQ(S(w.pageOneBox->text()), "Op&tions");
}

}  // namespace
