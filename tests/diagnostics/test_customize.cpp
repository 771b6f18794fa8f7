// The custom command buttons: "Customize.ini" loaded into the page, the editor TCustomizeForm
// writing it, and a button's command reaching the simulated printer.
#include "diagnostics/support_medrix.h"

#include "pages/diagnostics/CustomButtons.h"
#include "pages/diagnostics/FrmCustomize.h"
#include "services/AccessKeys.h"
#include "services/TextBoxKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

class Customize : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        // The keys of the text boxes as the programs' main window sets them up.
        accesskeys::InstallTextBoxKeys();
    }

    std::string IniPath() const { return folder_ + "/Customize.ini"; }

    void WriteIni(const std::string& bytes) { WriteFile(IniPath(), bytes); }

    std::string ReadIni() const { return FileExists(IniPath()) ? ReadFile(IniPath()) : "(missing)"; }

    CustomizeOptions Options() const
    {
        CustomizeOptions o;
        o.programFolder = folder_;
        return o;
    }

    // Runs the editor; edit fills it in and gives the result (accepted or not).
    void Edit(const std::function<int(TCustomizeForm&)>& edit, CustomizeOptions options)
    {
        dialogs::Hooks hooks;
        hooks.exec = [&](QDialog* d) {
            auto* form = dynamic_cast<TCustomizeForm*>(d);
            EXPECT_NE(form, nullptr);
            ++editorRuns_;
            return form ? edit(*form) : 0;
        };
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages_.push_back(r);
            return dialogs::Result::Ok;
        };
        dialogs::SetHooks(hooks);
        mi_CustomizeClick(*page_, options);
    }

    bool TabShown() const { return page_->PgCtrl->isTabVisible(page_->PgCtrl->indexOf(page_->Tab_Customize)); }

    int editorRuns_ = 0;
};

std::vector<bool> ShownTabs(const TCustomizeForm& f)
{
    std::vector<bool> shown;
    for (int i = 0; i < 14; ++i) shown.push_back(f.PgCtrl->isTabVisible(i));
    return shown;
}

std::vector<bool> FirstShown(int n)
{
    std::vector<bool> v(14, false);
    for (int i = 0; i < n && i < 14; ++i) v[static_cast<size_t>(i)] = true;
    return v;
}

TEST_F(Customize, HandWrittenFileWithOddCaseShowsItsButtons)
{
    WriteIni("[main]\r\nbtnno=3\r\n[BUTTON_1]\r\ntext=Status\r\nCOMMAND=~S,CHECKm(>o<)m~B\r\n"
             "[Button_5]\r\nText=Hidden\r\nCommand=~X6\r\n");
    LoadCustomButtons(*page_, 0, Options());
    EXPECT_TRUE(TabShown());
    for (int i = 0; i < 14; ++i) EXPECT_EQ(page_->CustomButtons[static_cast<size_t>(i)]->isHidden(), i >= 3) << i;
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[0]->text()), "Status");
    // Hidden buttons still get their captions and commands.
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[4]->text()), "Hidden");
    ASSERT_EQ(page_->CustomCommands.size(), 14u);
    EXPECT_EQ(page_->CustomCommands[0], "~S,CHECK\r\n~B");
    EXPECT_EQ(page_->CustomCommands[4], "~X6");

    // The click sends the command, CR LF, and the final CR LF of the send.
    page_->CustomButtons[0]->click();
    EXPECT_TRUE(ReceivedExactly("~S,CHECK\r\n~B\r\n\r\n"));
    EXPECT_EQ(page_->ReplyLines(), (Lines{"", "00", "RL4 G1.001"}));
    EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(AllEnabled());
}

TEST_F(Customize, CountsOutsideTheRangeShowEveryButton)
{
    for (const char* count : {"20", "-1"}) {
        WriteIni(std::string("[Main]\r\nBtnNo=") + count + "\r\n");
        for (QPushButton* b : page_->CustomButtons) b->hide();
        LoadCustomButtons(*page_, 0, Options());
        EXPECT_TRUE(TabShown()) << count;
        for (QPushButton* b : page_->CustomButtons) EXPECT_FALSE(b->isHidden()) << count;
    }
}

TEST_F(Customize, MissingFileOrZeroCountHidesTheTab)
{
    LoadCustomButtons(*page_, 0, Options());
    EXPECT_FALSE(TabShown());
    EXPECT_EQ(page_->CustomCommands, Lines(14));

    // With a count of 0 the sections are not read, and captions and visibility stay as they were.
    WriteIni("[Main]\r\nBtnNo=2\r\n[Button_1]\r\nText=One\r\nCommand=~B\r\n");
    LoadCustomButtons(*page_, 0, Options());
    WriteIni("[Main]\r\nBtnNo=0\r\n[Button_1]\r\nText=Changed\r\nCommand=~X6\r\n");
    LoadCustomButtons(*page_, 0, Options());
    EXPECT_FALSE(TabShown());
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[0]->text()), "One");
    EXPECT_FALSE(page_->CustomButtons[0]->isHidden());
    EXPECT_EQ(page_->CustomCommands, Lines(14));
    EXPECT_NE(ReadIni().find("Changed"), std::string::npos);
}

TEST_F(Customize, EditorWritesTheFileAndThePageReadsItBack)
{
    WriteIni("; kept\r\n[Main]\r\nBtnNo=1\r\n[Button_1]\r\nText=Old\r\nCommand=~B\r\n");
    Edit(
        [](TCustomizeForm& f) {
            EXPECT_EQ(f.Ed_BtnNo->text(), "1");
            EXPECT_EQ(ShownTabs(f), FirstShown(1));
            EXPECT_EQ(f.Edit[0]->text(), "Old");
            EXPECT_EQ(f.Memo[0]->toPlainText(), "~B");
            f.Ed_BtnNo->setText("2");
            EXPECT_EQ(ShownTabs(f), FirstShown(2));
            f.Edit[1]->setText("Two lines");
            f.Memo[1]->setPlainText("~S,CHECK\n~B");
            return static_cast<int>(QDialog::Accepted);
        },
        Options());
    EXPECT_EQ(editorRuns_, 1);
    const std::string file = ReadIni();
    EXPECT_NE(file.find("; kept\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("BtnNo=2\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[Button_2]\r\nText=Two lines\r\nCommand=~S,CHECKm(>o<)m~B\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[Button_14]\r\nText=\r\nCommand=\r\n"), std::string::npos) << file;
    // Loaded again from the file.
    EXPECT_TRUE(TabShown());
    EXPECT_FALSE(page_->CustomButtons[1]->isHidden());
    EXPECT_TRUE(page_->CustomButtons[2]->isHidden());
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[1]->text()), "Two lines");
    EXPECT_EQ(page_->CustomCommands[1], "~S,CHECK\r\n~B");

    page_->CustomButtons[1]->click();
    EXPECT_TRUE(ReceivedExactly("~S,CHECK\r\n~B\r\n\r\n"));
}

TEST_F(Customize, EditorShowsTheCorrectedCountAndOkWritesIt)
{
    struct Case {
        const char* count;
        const char* shown;
        const char* written;
    };
    for (const Case& c : {Case{"20", "14", "BtnNo=14\r\n"}, Case{"-1", "0", "BtnNo=0\r\n"}}) {
        WriteIni(std::string("[Main]\r\nBtnNo=") + c.count + "\r\n[Button_3]\r\nText=Three\r\n");
        Edit(
            [&](TCustomizeForm& f) {
                EXPECT_EQ(f.Ed_BtnNo->text().toStdString(), c.shown);
                EXPECT_EQ(f.Edit[2]->text(), "Three");
                return static_cast<int>(QDialog::Accepted);
            },
            Options());
        EXPECT_NE(ReadIni().find(c.written), std::string::npos) << ReadIni();
    }
}

TEST_F(Customize, ZeroCountOpensEmptyAndOkOverwritesTheSections)
{
    WriteIni("[Main]\r\nBtnNo=0\r\n[Button_1]\r\nText=One\r\nCommand=~B\r\n");
    Edit(
        [](TCustomizeForm& f) {
            EXPECT_EQ(f.Edit[0]->text(), "");
            EXPECT_EQ(f.Memo[0]->toPlainText(), "");
            EXPECT_EQ(ShownTabs(f), FirstShown(0));
            return static_cast<int>(QDialog::Accepted);
        },
        Options());
    const std::string file = ReadIni();
    EXPECT_NE(file.find("[Button_1]\r\nText=\r\nCommand=\r\n"), std::string::npos) << file;
}

TEST_F(Customize, CancelLeavesTheFileButReloadsThePage)
{
    WriteIni("[Main]\r\nBtnNo=1\r\n[Button_1]\r\nText=One\r\n");
    const std::string changed = "[Main]\r\nBtnNo=2\r\n[Button_2]\r\nText=Two\r\n";
    Edit(
        [&](TCustomizeForm& f) {
            f.Ed_BtnNo->setText("5");
            f.Edit[0]->setText("Lost");
            WriteIni(changed);   // someone else changes the file meanwhile
            return static_cast<int>(QDialog::Rejected);
        },
        Options());
    EXPECT_EQ(ReadIni(), changed);
    EXPECT_FALSE(page_->CustomButtons[1]->isHidden());
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[1]->text()), "Two");
}

TEST_F(Customize, CountCheckWhileTyping)
{
    TCustomizeForm f(nullptr);
    EXPECT_EQ(f.Ed_BtnNo->text(), "0");
    EXPECT_EQ(ShownTabs(f), FirstShown(0));
    struct Case {
        const char* typed;
        const char* text;
        int tabs;
    };
    const Case cases[] = {{"5", "5", 5},  {"1.5", "0", 0}, {"abc", "0", 0},  {"14", "14", 14},
                          {"", "0", 0},   {"-3", "0", 0},  {"99", "14", 14}, {"+2", "+2", 2}};
    for (const auto& c : cases) {
        f.Ed_BtnNo->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.Ed_BtnNo->text().toStdString(), c.text) << c.typed;
        EXPECT_EQ(ShownTabs(f), FirstShown(c.tabs)) << c.typed;
    }
    EXPECT_TRUE(f.IsWholeNumber("-7"));
    EXPECT_FALSE(f.IsWholeNumber("7a"));
}

TEST_F(Customize, EditorTextsCaptionAndSizeComeFromTheCaller)
{
    CustomizeOptions o = Options();
    o.caption = QStringLiteral("Anpassen");
    CustomizeEditorTexts t;
    t.Ok = "Gut";
    t.Cancel = "Nein";
    t.Lbl_BtnNo = "Anzahl";
    t.Lbl_Text = "Titel";
    t.Lbl_Cmd = "Befehl";
    o.texts = t;
    o.metrics = TavsetCustomizeMetrics();
    Edit(
        [](TCustomizeForm& f) {
            EXPECT_EQ(f.windowTitle(), "Anpassen");
            EXPECT_EQ(accesskeys::PlainCaption(f.Btn_OK->text()), "Gut");
            EXPECT_EQ(accesskeys::PlainCaption(f.Btn_Cancel->text()), "Nein");
            EXPECT_EQ(accesskeys::PlainCaption(f.Lbl_BtnNo->text()), "Anzahl");
            EXPECT_EQ(accesskeys::PlainCaption(f.Lbl_Text[13]->text()), "Titel");
            EXPECT_EQ(accesskeys::PlainCaption(f.Lbl_Cmd[0]->text()), "Befehl");
            EXPECT_EQ(f.size(), QSize(474, 404));
            EXPECT_EQ(f.font().pixelSize(), 16);
            EXPECT_NE(f.findChild<QPlainTextEdit*>("Memo14"), nullptr);
            EXPECT_NE(f.findChild<QLineEdit*>("Edit14"), nullptr);
            EXPECT_NE(f.findChild<QWidget*>("Tab_Button_14"), nullptr);
            return static_cast<int>(QDialog::Rejected);
        },
        o);
    EXPECT_EQ(editorRuns_, 1);

    // Without language texts the designed ones stay.
    Edit(
        [](TCustomizeForm& f) {
            EXPECT_EQ(accesskeys::PlainCaption(f.Btn_OK->text()), "OK");
            EXPECT_EQ(accesskeys::PlainCaption(f.Lbl_BtnNo->text()), "The Number of Buttons");
            EXPECT_EQ(f.size(), QSize(421, 359));
            return static_cast<int>(QDialog::Rejected);
        },
        Options());
}

TEST_F(Customize, AFileThatCannotBeWrittenIsReported)
{
    CustomizeOptions o = Options();
    o.programFolder = folder_ + "/no/such/folder";
    Edit([](TCustomizeForm&) { return static_cast<int>(QDialog::Accepted); }, o);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains("Customize.ini")) << messages_[0].text.toStdString();
    EXPECT_FALSE(TabShown());
}

TEST_F(Customize, UnusualFilesAreNeitherWaitedOnNorReplaced)
{
    // A pipe in the place of the file: no buttons, and OK refuses to replace it.
    ASSERT_EQ(::mkfifo(IniPath().c_str(), 0644), 0);
    LoadCustomButtons(*page_, 0, Options());
    EXPECT_FALSE(TabShown());
    Edit([](TCustomizeForm&) { return static_cast<int>(QDialog::Accepted); }, Options());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text.toStdString(), IniPath() + " is not a regular file.");
    struct stat st{};
    ASSERT_EQ(::lstat(IniPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::unlink(IniPath().c_str());

    // A link to a shared file: the buttons are written into the target, the link stays.
    MakeDirs(folder_ + "/shared");
    const std::string target = folder_ + "/shared/Customize.ini";
    WriteFile(target, "; shared\r\n[Main]\r\nBtnNo=1\r\n[Button_1]\r\nText=Old\r\nCommand=~B\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("shared/Customize.ini", IniPath().c_str()), 0);
    messages_.clear();
    Edit(
        [](TCustomizeForm& f) {
            EXPECT_EQ(f.Edit[0]->text(), "Old");
            f.Edit[0]->setText("New");
            return static_cast<int>(QDialog::Accepted);
        },
        Options());
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(::lstat(IniPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string file = ReadFile(target);
    EXPECT_EQ(file.rfind("; shared\r\n[Main]\r\nBtnNo=1\r\n[Button_1]\r\nText=New\r\n", 0), 0u) << file;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[0]->text()), "New");
}

// Records which widgets Alt and a key reach; a button's shortcut is held back, so the dialog's OK
// and Cancel are reached without closing it.
class ShortcutRecorder : public QObject {
public:
    ShortcutRecorder() { qApp->installEventFilter(this); }
    ~ShortcutRecorder() override { qApp->removeEventFilter(this); }
    std::vector<QObject*> hits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut) return false;
        hits.push_back(watched);
        return qobject_cast<QAbstractButton*>(watched) != nullptr;
    }
};

// The editor by keyboard alone, three buttons in use: the tabs of the unused buttons are out of
// the row and no key reaches them or the fields on their pages; the tabs in use answer Alt and
// their number, OK Alt+O (and Enter, as the default button), Cancel Alt+C, the count its label's
// key. A tab brought into the row by a larger count answers its number; a smaller count takes the
// key away again. What is typed goes to the button whose tab is shown, and OK writes it.
TEST_F(Customize, EditorByKeyboardReachesOnlyTheButtonsInUse)
{
    WriteIni("[Main]\r\nBtnNo=3\r\n[Button_1]\r\nText=Feed\r\n[Button_2]\r\nText=Head\r\n"
             "[Button_3]\r\nText=Cut\r\n[Button_11]\r\nText=Spare\r\n");
    int result = -1;
    Edit(
        [&result](TCustomizeForm& f) {
            f.show();
            f.activateWindow();
            if (!QTest::qWaitForWindowActive(&f)) {
                ADD_FAILURE() << "the editor did not become active";
                return static_cast<int>(QDialog::Rejected);
            }
            QTabWidget* tabs = f.PgCtrl;
            auto key = [](const QString& caption) { return accesskeys::AccessKey(caption); };
            EXPECT_EQ(key(f.Btn_OK->text()), QLatin1Char('o'));
            EXPECT_EQ(key(f.Btn_Cancel->text()), QLatin1Char('c'));
            EXPECT_TRUE(f.Btn_OK->isDefault());
            for (int i = 0; i < 14; ++i) {
                const QChar expected = i < 3 ? QChar(QLatin1Char(static_cast<char>('1' + i))) : QChar();
                EXPECT_EQ(key(tabs->tabText(i)), expected) << "tab " << i + 1;
                EXPECT_EQ(key(f.Lbl_Text[static_cast<size_t>(i)]->text()).isNull(), i >= 3) << "tab " << i + 1;
            }

            // Every Alt and letter or digit: no tab out of the row becomes current, and the focus
            // stays on a field in view.
            ShortcutRecorder recorder;
            auto pressEverything = [&](int shown) {
                for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
                    tabs->setCurrentIndex(0);
                    f.Edit[0]->setFocus();
                    recorder.hits.clear();
                    QTest::keyClick(&f, c, Qt::AltModifier);
                    EXPECT_LT(tabs->currentIndex(), shown) << "Alt+" << c;
                    EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << "Alt+" << c;
                    QWidget* focus = QApplication::focusWidget();
                    EXPECT_TRUE(focus && focus->isVisible()) << "Alt+" << c;
                    for (QObject* hit : recorder.hits) {
                        auto* w = qobject_cast<QWidget*>(hit);
                        EXPECT_TRUE(w && w->isVisible()) << "Alt+" << c;
                    }
                }
            };
            pressEverything(3);
            recorder.hits.clear();
            QTest::keyClick(&f, 'o', Qt::AltModifier);
            EXPECT_EQ(recorder.hits, std::vector<QObject*>{f.Btn_OK}) << "Alt+O is OK's, no tab's";

            // Alt+2 shows the second button; the Text label's key takes the typing to its field.
            QTest::keyClick(&f, '2', Qt::AltModifier);
            EXPECT_EQ(tabs->currentIndex(), 1);
            QTest::keyClick(&f, key(f.Lbl_Text[1]->text()).toLatin1(), Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), f.Edit[1]);
            QTest::keyClicks(QApplication::focusWidget(), " Check");

            // The count, from its label's key: five buttons bring Button_4 and Button_5 into the
            // row with their keys, two take Button_3's away.
            const QChar countKey = key(f.Lbl_BtnNo->text());
            EXPECT_FALSE(countKey.isNull());
            auto typeCount = [&](const char* count) {
                QTest::keyClick(&f, countKey.toLatin1(), Qt::AltModifier);
                EXPECT_EQ(QApplication::focusWidget(), f.Ed_BtnNo);
                QTest::keyClick(f.Ed_BtnNo, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f.Ed_BtnNo, count);
                EXPECT_EQ(f.Ed_BtnNo->text().toStdString(), count);
            };
            typeCount("5");
            EXPECT_EQ(key(tabs->tabText(3)), QLatin1Char('4'));
            EXPECT_EQ(key(tabs->tabText(4)), QLatin1Char('5'));
            QTest::keyClick(&f, '5', Qt::AltModifier);
            EXPECT_EQ(tabs->currentIndex(), 4);
            pressEverything(5);
            typeCount("2");
            EXPECT_TRUE(key(tabs->tabText(2)).isNull());
            pressEverything(2);

            // Enter in a field presses OK, the default button.
            QTest::keyClick(&f, '2', Qt::AltModifier);
            QTest::keyClick(&f, key(f.Lbl_Text[1]->text()).toLatin1(), Qt::AltModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            result = f.result();
            return result;
        },
        Options());
    EXPECT_EQ(result, static_cast<int>(QDialog::Accepted));
    const std::string ini = ReadIni();
    EXPECT_NE(ini.find("BtnNo=2\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Text=Head Check\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Text=Spare\r\n"), std::string::npos) << "the unused buttons are as they were: " << ini;
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[1]->text()), "Head Check");
}

// The Command box by keyboard, three buttons in use: Tab and Shift+Tab move on and come back,
// Ctrl+Tab and Ctrl+Shift+Tab show the next and the previous button in use (never one out of the
// row), and neither they nor an Alt chord that is no access key (Alt+4 for a button not in use,
// Alt+Q) type into the box, while Alt and a tab's number, and Alt+O for OK, still work from inside
// it. OK writes the commands as typed, and the captions as the file had them: without the key
// marks the page's buttons show, a doubled '&' (shown as one) kept as it was.
TEST_F(Customize, CommandBoxTakesNoTabsNorAltChords)
{
    WriteIni("[Main]\r\nBtnNo=3\r\n[Button_1]\r\nText=Feed\r\n[Button_2]\r\nText=Print && Cut\r\n"
             "Command=~S,CHECK\r\n[Button_3]\r\nText=Head\r\n");
    int result = -1;
    Edit(
        [&](TCustomizeForm& f) {
            // The page's buttons show keys of their own; the doubled '&' shows one.
            for (size_t i = 0; i < 3; ++i)
                EXPECT_FALSE(accesskeys::AccessKey(page_->CustomButtons[i]->text()).isNull()) << i;
            EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[1]->text()), "Print & Cut");

            f.show();
            f.activateWindow();
            if (!QTest::qWaitFor([&f] { return QApplication::activeWindow() == &f; }, 5000)) {
                ADD_FAILURE() << "the editor did not become active";
                return static_cast<int>(QDialog::Rejected);
            }
            QTabWidget* tabs = f.PgCtrl;
            QPlainTextEdit* memo = f.Memo[0];
            memo->setFocus();
            EXPECT_EQ(QApplication::focusWidget(), memo);
            QTest::keyClicks(memo, "~B");
            struct Key {
                const char* name;
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
            };
            for (const Key& k : {Key{"Alt+4", Qt::Key_4, Qt::AltModifier}, Key{"Alt+Q", Qt::Key_Q, Qt::AltModifier},
                                 Key{"Alt+Tab", Qt::Key_Tab, Qt::AltModifier},
                                 Key{"Ctrl+Alt+4", Qt::Key_4, Qt::AltModifier | Qt::ControlModifier}}) {
                QTest::keyClick(memo, k.key, k.modifiers);
                EXPECT_EQ(memo->toPlainText(), "~B") << k.name;
                EXPECT_EQ(tabs->currentIndex(), 0) << k.name;
                EXPECT_EQ(QApplication::focusWidget(), memo) << k.name;
            }

            QTest::keyClick(memo, Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            EXPECT_NE(next, memo) << "Tab moves on";
            EXPECT_TRUE(next && next->isVisible());
            QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), memo) << "Shift+Tab comes back";
            QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), f.Edit[0]) << "Shift+Tab goes to the caption";
            QTest::keyClick(f.Edit[0], Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), memo);

            // Ctrl+Tab and Ctrl+Shift+Tab go round the three buttons in use.
            QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(tabs->currentIndex(), 1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(tabs->currentIndex(), 0);
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(tabs->currentIndex(), 2) << "round to the last button in use, not to Button_14";
            EXPECT_EQ(memo->toPlainText(), "~B");

            // Alt and the second tab's number from inside the first command box shows the second
            // button; its command takes a second line; Alt+O from inside it presses OK.
            tabs->setCurrentIndex(0);
            memo->setFocus();
            QTest::keyClick(memo, '2', Qt::AltModifier);
            EXPECT_EQ(tabs->currentIndex(), 1);
            EXPECT_EQ(memo->toPlainText(), "~B");
            QPlainTextEdit* second = f.Memo[1];
            second->setFocus();
            second->moveCursor(QTextCursor::End);
            QTest::keyClick(second, Qt::Key_Return);
            QTest::keyClicks(second, "~B");
            QTest::keyClick(second, Qt::Key_Tab);
            QTest::keyClick(second, 'o', Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&f] { return f.isHidden(); }, 5000)) << "Alt+O pressed OK";
            result = f.result();
            return result;
        },
        Options());
    EXPECT_EQ(result, static_cast<int>(QDialog::Accepted));
    const std::string ini = ReadIni();
    EXPECT_NE(ini.find("[Button_1]\r\nText=Feed\r\nCommand=~B\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Button_2]\r\nText=Print && Cut\r\nCommand=~S,CHECKm(>o<)m~B\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Button_3]\r\nText=Head\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find('\t'), std::string::npos) << ini;
    EXPECT_EQ(page_->CustomCommands[1], "~S,CHECK\r\n~B");
    EXPECT_EQ(accesskeys::PlainCaption(page_->CustomButtons[1]->text()), "Print & Cut");
}

// The editor on a 1024 x 600 screen: the form fits it, and the page control and every tab's
// Text and Command fields lie whole inside the form, at the diagnostics program's size and at
// the configuration program's larger one, with the designed texts and with long language texts.
TEST_F(Customize, EditorFieldsLieWholeInsideTheFormOnASmallScreen)
{
    const QRect screen(0, 0, 1024, 600 - 32);   // less a panel
    const std::pair<const char*, CustomizeMetrics> sizes[] = {{"Medrix", MedrixCustomizeMetrics()},
                                                              {"Tavset", TavsetCustomizeMetrics()}};
    for (const auto& [program, metrics] : sizes) {
        for (const bool longTexts : {false, true}) {
            SCOPED_TRACE(std::string(program) + (longTexts ? ", long texts" : ", designed texts"));
            TCustomizeForm form(nullptr, metrics);
            form.Ed_BtnNo->setText(QStringLiteral("14"));
            if (longTexts) {
                for (QLabel* l : form.Lbl_Text) l->setText(QStringLiteral("Beschriftung"));
                for (QLabel* l : form.Lbl_Cmd) l->setText(QStringLiteral("Befehlszeilen"));
            }
            form.show();
            QCoreApplication::processEvents();
            EXPECT_LE(form.frameGeometry().width(), screen.width());
            EXPECT_LE(form.frameGeometry().height(), screen.height());
            const QRect inside = form.rect();
            const QRect pages(form.PgCtrl->mapTo(&form, QPoint(0, 0)), form.PgCtrl->size());
            EXPECT_TRUE(inside.contains(pages)) << "page control " << pages.x() << "," << pages.y() << " "
                                                << pages.width() << "x" << pages.height();
            for (size_t i = 0; i < form.Tab_Button.size(); ++i) {
                form.PgCtrl->setCurrentIndex(static_cast<int>(i));
                QCoreApplication::processEvents();
                for (QWidget* field : {static_cast<QWidget*>(form.Edit[i]), static_cast<QWidget*>(form.Memo[i])}) {
                    const QRect r(field->mapTo(&form, QPoint(0, 0)), field->size());
                    EXPECT_TRUE(inside.contains(r) && pages.contains(r))
                        << field->objectName().toStdString() << " at " << r.x() << "," << r.y() << " " << r.width()
                        << "x" << r.height() << " in a form of " << inside.width() << "x" << inside.height();
                    EXPECT_GE(r.width(), 200) << field->objectName().toStdString() << " keeps room for a command";
                }
                const QRect label(form.Lbl_Cmd[i]->mapTo(&form, QPoint(0, 0)), form.Lbl_Cmd[i]->size());
                EXPECT_GE(label.width(), form.Lbl_Cmd[i]->sizeHint().width()) << "the label shows its whole text";
            }
        }
    }
}

}  // namespace
