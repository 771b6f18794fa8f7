// The download page's font handlers and dialogs driven as a user drives them: the font ID chooser
// and its prompts, soft fonts from DejaVu Sans Mono, TrueType fonts and tables, the Asian font
// generator with GNU Unifont, the TrueType chooser's list, and the USB-disk writers on the
// prepared files.
#include "../common/support_qtapp.h"
#include "../common/support_tempdir.h"
#include "pages/download/AsianFontFormat.h"
#include "pages/download/Cfontmethod.h"
#include "pages/download/Clsudisk.h"
#include "pages/download/FixedPitchFontDialog.h"
#include "pages/download/GlyphRenderer.h"
#include "pages/download/FontFormats.h"
#include "pages/download/Frame_Ferrun.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/SelectID.h"
#include "pages/download/SelectTTF.h"
#include "pages/download/TrueTypeFonts.h"
#include "pages/download/UDiskFormats.h"
#include "pages/download/UsbDisk.h"
#include "pages/download/frmAsianFont.h"
#include "services/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set during static initialisation, before any test of this file runs.
const ::testing::Environment* const kApp = RegisterTestApplication("test_font_page");

// These are fixed system paths. The Unifont tests assert that its family loaded, and the DejaVu
// tests read this file directly, so both font packages must be installed.
const char* const kUnifont = "/usr/share/fonts/opentype/unifont/unifont.otf";
const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

QString UnifontFamily()
{
    // A function-local static, so the file is added to the font database once however many tests
    // call this. A failed load gives an empty family list and so an empty name, which callers
    // assert against.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kUnifont));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QFont DejaVuMono()
{
    // The family is requested by name, so the 12-point font is DejaVu Sans Mono only when that
    // font is installed.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(12);
    return font;
}

// Answers every dialog through the seam: each kind of dialog has its own answer.
struct DialogScript {
    std::function<int(TfrmInputTTFontName&)> idChooser;
    std::function<int(QFontDialog&)> fontDialog;
    std::function<int(TfrmDownloadTTFSelect&)> trueTypeChooser;
    std::function<int(TSelectFontTypeForm&)> typeChooser;
    std::function<int(TDownLoadAsianFontForm&)> generator;
    std::function<int(TfrmSelectID&)> asianIdChooser;
    std::function<dialogs::Result(const dialogs::MessageRequest&)> message;
    std::function<QString(const dialogs::FileRequest&)> file;
    // Every message request, in the order the page raised it, recorded before the answer is
    // chosen.
    std::vector<dialogs::MessageRequest> messages;
    std::vector<QStringList> idItems;  // the items each ID chooser offered
    // The combo's current index when the chooser is shown, that is, the item the page preselected.
    std::vector<int> idPreselected;

    // The hooks capture this, so the script must outlive them. Fields changed after Install still
    // apply, because each lambda reads them when a dialog comes.
    void Install()
    {
        dialogs::Hooks h;
        // Dialogs are matched by dynamic_cast in a fixed order, and the first match answers. A
        // dialog of no listed kind is rejected.
        h.exec = [this](QDialog* d) -> int {
            if (auto* c = dynamic_cast<TfrmInputTTFontName*>(d)) {
                // Items and preselection are recorded before idChooser runs, so they show what the
                // page offered, not what the answer changed.
                QStringList items;
                for (int i = 0; i < c->Cbo_FontNameList->count(); ++i) items << c->Cbo_FontNameList->itemText(i);
                idItems.push_back(items);
                idPreselected.push_back(c->Cbo_FontNameList->currentIndex());
                return idChooser ? idChooser(*c) : QDialog::Accepted;
            }
            if (auto* f = dynamic_cast<QFontDialog*>(d)) return fontDialog ? fontDialog(*f) : QDialog::Rejected;
            if (auto* t = dynamic_cast<TfrmDownloadTTFSelect*>(d)) return trueTypeChooser ? trueTypeChooser(*t) : QDialog::Rejected;
            if (auto* t = dynamic_cast<TSelectFontTypeForm*>(d)) return typeChooser ? typeChooser(*t) : QDialog::Rejected;
            if (auto* g = dynamic_cast<TDownLoadAsianFontForm*>(d)) return generator ? generator(*g) : QDialog::Rejected;
            if (auto* s = dynamic_cast<TfrmSelectID*>(d)) return asianIdChooser ? asianIdChooser(*s) : QDialog::Accepted;
            return QDialog::Rejected;
        };
        h.message = [this](const dialogs::MessageRequest& r) {
            // Recorded first, so a test can check text, caption and icon whatever the answer.
            messages.push_back(r);
            return message ? message(r) : dialogs::Result::Ok;
        };
        h.file = [this](const dialogs::FileRequest& r) { return file ? file(r) : QString(); };
        dialogs::SetHooks(h);
    }
};

// Selects the item that starts with id, so "VA" also matches "VA:Used". If several match, the last
// stays selected; if none does, the preselection stands. The dialog is always accepted.
int ChooseItem(TfrmInputTTFontName& c, const QString& id)
{
    for (int i = 0; i < c.Cbo_FontNameList->count(); ++i)
        if (c.Cbo_FontNameList->itemText(i).startsWith(id)) c.Cbo_FontNameList->setCurrentIndex(i);
    return QDialog::Accepted;
}

class FontPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DownloadList is global, so it is cleared before each page is built and again afterwards,
        // keeping entries from leaking between tests.
        DownloadList.Clear();
        // The page works in the temporary program folder, and prepared files go under its "Temp".
        page = std::make_unique<TFerrunFrame>(nullptr, program.path());
        script.Install();
    }
    void TearDown() override
    {
        // Hooks are reset before the page is destroyed, so no dialog raised while it goes away
        // reaches the script.
        dialogs::ResetHooks();
        page.reset();
        DownloadList.Clear();
    }
    // The item is built with the root as parent, which takes ownership under Qt's tree item rules,
    // so no delete is needed.
    void AddChild(int root, const char* text) { new QTreeWidgetItem(page->RootItem(root), QStringList(QString::fromLatin1(text))); }
    std::string Temp(const std::string& name) const { return program.path() + "/Temp/" + name; }

    // Declared before page, so it is destroyed after the page and the folder outlives it.
    TempDir program{"ralvo-fonts"};
    std::unique_ptr<TFerrunFrame> page;
    DialogScript script;
};

// With A and B used, the first free letter is C at index 2. The default answer accepts it, giving
// "VC", and no prompt comes for a free ID.
TEST_F(FontPage, IdChooserMarksUsedLettersAndPreselectsTheFirstFree)
{
    AddChild(TFerrunFrame::RootSoftFont, "A   (12 KB)");
    AddChild(TFerrunFrame::RootSoftFont, "B   (3 KB)");
    EXPECT_EQ("VC", page->ChooseFontId("V", TFerrunFrame::RootSoftFont));
    ASSERT_EQ(1u, script.idItems.size());
    EXPECT_EQ(26, script.idItems[0].size());
    EXPECT_EQ(QStringLiteral("VA:Used"), script.idItems[0][0]);
    EXPECT_EQ(QStringLiteral("VC"), script.idItems[0][2]);
    EXPECT_EQ(2, script.idPreselected[0]);
    EXPECT_TRUE(script.messages.empty());

    // Cancelled: no ID.
    script.idChooser = [](TfrmInputTTFontName&) { return int(QDialog::Rejected); };
    // A rejected chooser makes ChooseFontId return the empty string.
    EXPECT_EQ("", page->ChooseFontId("V", TFerrunFrame::RootSoftFont));
}

// The list holds TD twice, as a TrueType font and as a table, and the printer tree holds A.
// Picking a printer ID asks about the printer, and picking a listed one asks about the list. No
// gives no ID, Yes gives the ID, and a free ID asks nothing.
TEST_F(FontPage, IdChooserPrompts)
{
    struct Case {
        const char* choose;
        dialogs::Result answer;
        const char* expectId;
        const char* expectQuestion;  // empty: no prompt
        size_t listAfter;
    };
    const Case cases[] = {
        {"TA", dialogs::Result::Yes, "TA", "Duplicate file in printer. Do you want to overwrite it ?", 2},
        {"TA", dialogs::Result::No, "", "Duplicate file in printer. Do you want to overwrite it ?", 2},
        {"TD", dialogs::Result::No, "", "Duplicate file in download list. Do you want to overwrite it ?", 2},
        // Yes removes the listed entry of that type and name; the one of another type stays.
        {"TD", dialogs::Result::Yes, "TD", "Duplicate file in download list. Do you want to overwrite it ?", 1},
        {"TE", dialogs::Result::Yes, "TE", "", 2},
    };
    for (const Case& c : cases) {
        // List and page are rebuilt per case, so entries removed by a Yes, and tree items, do not
        // carry into the next case.
        DownloadList.Clear();
        DownloadList.Append(downloadtype::Ttf, "TD", "/x/old.Bin", 10);
        DownloadList.Append(downloadtype::TtfTable, "TD", "/x/table.Bin", 10);
        page = std::make_unique<TFerrunFrame>(nullptr, program.path());
        AddChild(TFerrunFrame::RootTrueType, "A   (100 KB)");
        script.messages.clear();
        // The lambdas capture c by reference. It lives until the iteration ends, past every call
        // made here.
        script.idChooser = [&](TfrmInputTTFontName& d) { return ChooseItem(d, QString::fromLatin1(c.choose)); };
        script.message = [&](const dialogs::MessageRequest&) { return c.answer; };
        EXPECT_EQ(c.expectId, page->ChooseFontId("T", TFerrunFrame::RootTrueType)) << c.choose;
        // An empty expected question means no prompt; *c.expectQuestion is its first character.
        if (*c.expectQuestion) {
            ASSERT_EQ(1u, script.messages.size()) << c.choose;
            EXPECT_EQ(QString::fromLatin1(c.expectQuestion), script.messages[0].text);
            EXPECT_EQ(QStringLiteral("Ferrun"), script.messages[0].caption);
            EXPECT_EQ(dialogs::Icon::Warning, script.messages[0].icon);
        } else {
            EXPECT_TRUE(script.messages.empty()) << c.choose;
        }
        // Yes on TD drops the list from 2 to 1, and the TtfTable entry is always the one left
        // last.
        EXPECT_EQ(c.listAfter, DownloadList.Count()) << c.choose;
        EXPECT_EQ(downloadtype::TtfTable, DownloadList.DownloadTypes.back());
    }
}

// In USB mode the tree holds drive object names ("VB", "VV") rather than printer lines, and the
// used ID is the character after the one-letter prefix. V is item 21 (A is 0), and with A free the
// preselection is 0.
TEST_F(FontPage, DriveNamesGiveTheIdAfterThePrefix)
{
    page->RBtn_ByUSB->setChecked(true);
    AddChild(TFerrunFrame::RootSoftFont, "VB");
    AddChild(TFerrunFrame::RootSoftFont, "VV");
    page->ChooseFontId("V", TFerrunFrame::RootSoftFont);
    ASSERT_EQ(1u, script.idItems.size());
    EXPECT_EQ(QStringLiteral("VA"), script.idItems[0][0]);
    EXPECT_EQ(QStringLiteral("VB:Used"), script.idItems[0][1]);
    EXPECT_EQ(QStringLiteral("VV:Used"), script.idItems[0][21]);
    EXPECT_EQ(0, script.idPreselected[0]);
}

// With C chosen, the page writes the prepared file under Temp and lists it as a soft font with ID
// "VC", its size taken from the file.
TEST_F(FontPage, SoftFontFromDejaVuSansMono)
{
    script.idChooser = [](TfrmInputTTFontName& d) { return ChooseItem(d, QStringLiteral("VC")); };
    script.fontDialog = [](QFontDialog& f) {
        f.setCurrentFont(DejaVuMono());
        return int(QDialog::Accepted);
    };
    page->PrepareSoftFont();
    ASSERT_EQ(1u, DownloadList.Count());
    const std::string path = Temp("Medrix_VC.Bin");
    EXPECT_EQ(downloadtype::Fnt, DownloadList.DownloadTypes[0]);
    EXPECT_EQ("VC", DownloadList.DownloadNames[0]);
    EXPECT_EQ(path, DownloadList.DownloadPaths[0]);
    const std::string file = ReadFile(path);
    EXPECT_EQ(static_cast<int64_t>(file.size()), DownloadList.DownloadSizes[0]);
    ASSERT_GT(file.size(), 100u);
    // The first 22 bytes are the delete line, the "~JC" line and the 6-byte descriptor escape. The
    // name field starts 48 bytes into the 64-byte descriptor that follows.
    EXPECT_EQ("\r\n~MDELE,C\r\n~JC\n\x1b)s64W", file.substr(0, 22));
    // "DejaVu Sans Mono" has 16 letters: the name field keeps 15 and the zero byte.
    EXPECT_EQ(std::string("DejaVu Sans Mon") + '\0', file.substr(22 + 48, 16));
    EXPECT_EQ("AA\nBB\n", file.substr(file.size() - 6));
    // Every printable ASCII character is in the file, each in a mono cell of equal advance.
    const UDiskObject drive = SoftFontObject(file, "VC");
    const std::string& body = drive.body;
    // The body's last 2048 bytes are read as 1024 signed 16-bit little-endian entries, one per
    // code. Each printable code from 32 to 126 needs a non-negative entry.
    const size_t tables = body.size() - 2048;
    for (int code = 32; code < 127; ++code) {
        // Low byte first, then the high byte shifted by 8. The int16_t cast makes 0xFFFF read as
        // -1.
        const int block = static_cast<int16_t>(static_cast<unsigned char>(body[tables + 2 * code]) |
                                               (static_cast<unsigned char>(body[tables + 2 * code + 1]) << 8));
        EXPECT_GE(block, 0) << code;
    }
    // The glyph escape for "A" (code 65) must be in the prepared file.
    EXPECT_NE(std::string::npos, file.find("\x1b*c65E\x1b(s"));

    // The USB-disk writer makes the same object from the prepared file.
    clsUDiskSoftFont writer(path, "VC");
    const std::string target = program.path() + "/VC.FNT";
    ASSERT_TRUE(writer.SaveObject(target)) << writer.ErrorText();
    EXPECT_EQ(drive.header + drive.body, ReadFile(target));
}

// The old VA entry is listed, and the prompt is answered Yes. fontDialog is unset, so the font
// dialog is rejected and no prepared file is written.
TEST_F(FontPage, SoftFontCancelledFontDialogWritesNothing)
{
    DownloadList.Append(downloadtype::Fnt, "VA", "/x/old.Bin", 1);
    script.idChooser = [](TfrmInputTTFontName& d) { return ChooseItem(d, QStringLiteral("VA")); };
    script.message = [](const dialogs::MessageRequest&) { return dialogs::Result::Yes; };
    page->PrepareSoftFont();
    // The confirmed prompt has already taken the old entry out.
    EXPECT_EQ(0u, DownloadList.Count());
    EXPECT_FALSE(FileExists(Temp("Medrix_VA.Bin")));
}

TEST_F(FontPage, TrueTypeFontChosenFromTheInstalledList)
{
    std::string chosenName;
    // Picks the DejaVu Sans Mono row, presses OK with Button1Click and returns the dialog's
    // result.
    script.trueTypeChooser = [&](TfrmDownloadTTFSelect& t) {
        for (size_t row = 0; row < t.Fonts().size(); ++row)
            if (t.Fonts()[row].file == "DejaVuSansMono.ttf") t.StringGrid1->setCurrentCell(static_cast<int>(row), 0);
        t.Button1Click();
        chosenName = t.ChosenName;
        return t.result();
    };
    page->PrepareTrueTypeFont();
    ASSERT_EQ(1u, DownloadList.Count());
    EXPECT_EQ(downloadtype::Ttf, DownloadList.DownloadTypes[0]);
    // The list was empty, so the first free ID, TA, is taken.
    EXPECT_EQ("TA", DownloadList.DownloadNames[0]);
    EXPECT_NE(std::string::npos, chosenName.find("DejaVu Sans Mono"));
    EXPECT_NE(std::string::npos, chosenName.find(" (TrueType)"));
    const std::string font = ReadFile(kDejaVuMono);
    const std::string file = ReadFile(Temp("Medrix_TA.Bin"));
    // The prepared file must equal TrueTypeFontFile built from the chosen name and the font's
    // unchanged bytes.
    EXPECT_EQ(TrueTypeFontFile('A', chosenName, font), file);
    EXPECT_EQ(static_cast<int64_t>(file.size()), DownloadList.DownloadSizes[0]);

    clsUDiskTTF writer(Temp("Medrix_TA.Bin"), "TA");
    const std::string target = program.path() + "/TA.TTF";
    ASSERT_TRUE(writer.SaveObject(target)) << writer.ErrorText();
    const std::string object = ReadFile(target);
    // The drive object starts with the ID letter, the name and a zero byte, and the font bytes
    // begin at offset 512.
    EXPECT_EQ("A" + chosenName + '\0', object.substr(0, chosenName.size() + 2));
    EXPECT_EQ(font, object.substr(512));

    // Cancel in the chooser: nothing more.
    script.trueTypeChooser = [](TfrmDownloadTTFSelect& t) {
        // Button2Click closes without OK, and the list keeps its one entry.
        t.Button2Click();
        return t.result();
    };
    page->PrepareTrueTypeFont();
    EXPECT_EQ(1u, DownloadList.Count());
}

// The table's name is its file name without the extension ("GB2312"). Its 9 bytes, CR LF included,
// follow the header line unchanged.
TEST_F(FontPage, TrueTypeTableFromAChosenFile)
{
    const std::string table = program.File("GB2312.bin", std::string("\x01\x02table\r\n", 9));
    std::vector<dialogs::FileRequest> requests;
    script.file = [&](const dialogs::FileRequest& r) {
        requests.push_back(r);
        return QString::fromLocal8Bit(table.c_str());
    };
    page->PrepareTrueTypeTable();
    ASSERT_EQ(1u, DownloadList.Count());
    EXPECT_EQ(downloadtype::TtfTable, DownloadList.DownloadTypes[0]);
    EXPECT_EQ("TA", DownloadList.DownloadNames[0]);
    EXPECT_EQ(Temp("Medrix_TableTA.Bin"), DownloadList.DownloadPaths[0]);
    EXPECT_EQ("\r\n~MDELB,A\r\n~H,TTF_TABLE,AGB2312,9\r" + std::string("\x01\x02table\r\n", 9),
              ReadFile(Temp("Medrix_TableTA.Bin")));
    ASSERT_EQ(1u, requests.size());
    // The file dialog opens at a path ending in "/TTF_Table/".
    EXPECT_TRUE(requests[0].fileName.endsWith(QStringLiteral("/TTF_Table/")));

    // A file name with a line end in it would split the printer's command: refused with a message.
    const std::string bad = program.File("bad\r~MDEL*.bin", "x");
    script.file = [&](const dialogs::FileRequest&) { return QString::fromLocal8Bit(bad.c_str()); };
    script.messages.clear();
    page->PrepareTrueTypeTable();
    // The refused table adds nothing: the list still holds only the first one.
    EXPECT_EQ(1u, DownloadList.Count());
    ASSERT_EQ(1u, script.messages.size());
    EXPECT_EQ(dialogs::Icon::Error, script.messages[0].icon);
}

// The prepared file goes to the program's own "Temp" folder only: a link in its place is refused
// with a message naming it, and nothing lands where the link leads.
TEST_F(FontPage, PreparedFontsNeverGoThroughATempFolderLink)
{
    const std::string table = program.File("GB2312.bin", "table");
    const std::string elsewhere = program.path() + "/elsewhere";
    MakeDirs(elsewhere);
    // symlink fails if Temp already exists, so this also shows the page has not created Temp on
    // construction.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (program.path() + "/Temp").c_str()), 0);
    script.file = [&](const dialogs::FileRequest&) { return QString::fromLocal8Bit(table.c_str()); };
    dialogs::RunGuarded([&] { page->PrepareTrueTypeTable(); });
    EXPECT_EQ(0u, DownloadList.Count());
    // The linked-to folder must still be empty afterwards.
    EXPECT_TRUE(QDir(QString::fromStdString(elsewhere)).isEmpty());
    ASSERT_EQ(1u, script.messages.size());
    // The message must carry the full Temp path followed by this wording.
    EXPECT_NE(script.messages[0].text.toStdString().find(program.path() +
                                                          "/Temp is a symbolic link; folders are never followed"),
              std::string::npos)
        << script.messages[0].text.toStdString();
}

// Soft Font in the type chooser runs the soft-font ID chooser once. A rejected type chooser shows
// no ID chooser at all.
TEST_F(FontPage, FontButtonRunsTheChosenKind)
{
    int softFontIds = 0;
    script.typeChooser = [](TSelectFontTypeForm& t) {
        t.RBtn_SoftFont->setChecked(true);
        return int(QDialog::Accepted);
    };
    script.idChooser = [&](TfrmInputTTFontName&) {
        ++softFontIds;
        return int(QDialog::Rejected);
    };
    page->BitBtn_FontClick();
    EXPECT_EQ(1, softFontIds);
    // The first item is plain "VA": the tree is empty, so nothing is marked used.
    EXPECT_EQ(QStringLiteral("VA"), script.idItems.back()[0]);

    script.typeChooser = [](TSelectFontTypeForm&) { return int(QDialog::Rejected); };
    page->BitBtn_FontClick();
    EXPECT_EQ(1, softFontIds);
}

// Runs the generator as its dialog would: encoding and size chosen, then "Create Font File".
struct GeneratorRun {
    // Index into the radio buttons, in the order Big5, GB, Japan, Korean; 1 picks GB.
    int encoding = 1;
    int sizeItem = 0;  // 0: 16 dots, 1: 24 dots
    // The second ID item. The Asian ID chooser lists "1" to "4", so this picks ID 2, giving the
    // name "AZ2".
    int idItem = 1;
    bool fontAccepted = true;
    QString family;

    // Captures this, so the run must outlive the dialogs it answers. Fields changed after Install
    // still apply, because the lambdas read them at call time.
    void Install(DialogScript& script)
    {
        script.generator = [this](TDownLoadAsianFontForm& g) {
            QRadioButton* radios[4] = {g.rbBig5, g.rbGB, g.rbJapan, g.rbKorean};
            radios[encoding]->click();
            g.SizeCombo(encoding)->setCurrentIndex(sizeItem);
            // btDownloadClick runs the whole creation while the generator's exec is being
            // answered, and its result is passed back.
            g.btDownloadClick();
            return g.result();
        };
        script.asianIdChooser = [this](TfrmSelectID& s) {
            s.cbFontID->setCurrentIndex(idItem);
            return int(QDialog::Accepted);
        };
        script.fontDialog = [this](QFontDialog& f) {
            QFont font(family);
            font.setPointSize(16);
            f.setCurrentFont(font);
            return int(fontAccepted ? QDialog::Accepted : QDialog::Rejected);
        };
    }
};

// GB at 16 dots with Unifont and ID 2. The file starts with the delete line and the "~c" line
// giving both glyph sizes. Its length is that line, the 263744 glyph bytes, 264 more bytes and
// three closing ones.
TEST_F(FontPage, AsianFontGbAt16DotsWithUnifont)
{
    ASSERT_FALSE(UnifontFamily().isEmpty());
    GeneratorRun run;
    run.family = UnifontFamily();
    run.Install(script);
    page->PrepareAsianFont();
    ASSERT_EQ(1u, DownloadList.Count());
    EXPECT_EQ(downloadtype::Asian, DownloadList.DownloadTypes[0]);
    EXPECT_EQ("AZ2", DownloadList.DownloadNames[0]);
    const std::string path = Temp("Medrix_AZ2.Bin");
    EXPECT_EQ(path, DownloadList.DownloadPaths[0]);
    const std::string file = ReadFile(path);
    const std::string line = "\r\r\r\n~MDELA,2\r\n~c,2,ChinaGB,16,16,261696,263744\r";
    EXPECT_EQ(line, file.substr(0, line.size()));
    EXPECT_EQ(line.size() + 263744 + 264 + 3, file.size());
    EXPECT_EQ(static_cast<int64_t>(file.size()), DownloadList.DownloadSizes[0]);

    const UDiskObject object = AsianFontObject(file);
    // The object's first 8 bytes are skipped, and the rest is the glyph set.
    const std::string glyphs = object.body.substr(8);
    ASSERT_EQ(263744u, glyphs.size());
    // "一" (D2 BB) is one horizontal stroke: ink in a single row.
    const std::string one = glyphs.substr(((0xD2 - 161) * 94 + (0xBB - 161)) * 32, 32);
    int inkRows = 0;
    for (int row = 0; row < 16; ++row)
        if (one[2 * row] || one[2 * row + 1]) ++inkRows;
    EXPECT_EQ(1, inkRows);
    // A pair the code page has no character for (AA A1) keeps its slot, blank.
    EXPECT_EQ(std::string(32, '\0'), glyphs.substr((0xAA - 161) * 94 * 32, 32));
    // Half-width: code 0 blank, "A" drawn.
    EXPECT_EQ(std::string(16, '\0'), glyphs.substr(261696, 16));
    EXPECT_NE(std::string(16, '\0'), glyphs.substr(261696 + 65 * 16, 16));
    // The whole glyph set as Unifont draws it.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(glyphs.data()), static_cast<uInt>(glyphs.size()));
    EXPECT_EQ(0xC41C6988u, crc) << std::hex << crc;
}

// Each case stops before a file is written: the ID chooser cancelled, a used ID declined, the font
// dialog cancelled, or a font lacking the chosen script. Only the last also shows an error box.
TEST_F(FontPage, AsianGeneratorStopsWithoutWriting)
{
    ASSERT_FALSE(UnifontFamily().isEmpty());
    struct Case {
        const char* what;
        std::function<void(GeneratorRun&, DialogScript&)> setup;
        bool errorBox;
    };
    const std::vector<Case> cases = {
        {"ID chooser cancelled",
         [](GeneratorRun&, DialogScript& s) { s.asianIdChooser = [](TfrmSelectID&) { return int(QDialog::Rejected); }; },
         false},
        {"used ID, prompt answered No",
         [](GeneratorRun& r, DialogScript& s) {
             r.idItem = 0;
             s.message = [](const dialogs::MessageRequest&) { return dialogs::Result::No; };
         },
         false},
        {"font dialog cancelled", [](GeneratorRun& r, DialogScript&) { r.fontAccepted = false; }, false},
        {"font without Korean", [](GeneratorRun& r, DialogScript&) {
             r.encoding = 3;
             r.family = QStringLiteral("DejaVu Sans Mono");
         },
         true},
    };
    for (const Case& c : cases) {
        // A fresh script clears the previous case's answers and messages. run.Install fills the
        // generator answers, setup then overrides some of them, and only then are the hooks set.
        script = DialogScript();
        GeneratorRun run;
        run.family = UnifontFamily();
        run.Install(script);
        c.setup(run, script);
        script.Install();
        // A new page per case, with ID 1 marked used on the printer, so item 0 hits the prompt.
        page = std::make_unique<TFerrunFrame>(nullptr, program.path());
        AddChild(TFerrunFrame::RootAsianFont, "1   (440 KB)");
        page->PrepareAsianFont();
        EXPECT_EQ(0u, DownloadList.Count()) << c.what;
        // Neither the used ID 1 nor the default ID 2 got a prepared file.
        EXPECT_FALSE(FileExists(Temp("Medrix_AZ1.Bin"))) << c.what;
        EXPECT_FALSE(FileExists(Temp("Medrix_AZ2.Bin"))) << c.what;
        if (c.errorBox) {
            ASSERT_EQ(1u, script.messages.size()) << c.what;
            EXPECT_EQ(QStringLiteral("The character set of the font [DejaVu Sans Mono] is not the Korean characters"),
                      script.messages[0].text);
            EXPECT_EQ(QStringLiteral("Error"), script.messages[0].caption);
        }
    }
}

// Only printer IDs are marked used in the offered list. ID 3, which is only in the download list,
// is offered plainly but asks when chosen. No leaves the list at its one entry.
TEST_F(FontPage, AsianIdChooserMarksThePrinterIdsAndAsksForListedOnes)
{
    DownloadList.Append(downloadtype::Asian, "AZ3", "/x/old.Bin", 1);
    AddChild(TFerrunFrame::RootAsianFont, "1   (440 KB)");
    QStringList offered;
    // The generator runs with its defaults; only the button is pressed.
    script.generator = [](TDownLoadAsianFontForm& g) {
        g.btDownloadClick();
        return g.result();
    };
    script.asianIdChooser = [&](TfrmSelectID& s) {
        for (int i = 0; i < s.cbFontID->count(); ++i) offered << s.cbFontID->itemText(i);
        s.cbFontID->setCurrentIndex(2);
        return int(QDialog::Accepted);
    };
    script.message = [](const dialogs::MessageRequest&) { return dialogs::Result::No; };
    page->PrepareAsianFont();
    EXPECT_EQ((QStringList{"1:Used", "2", "3", "4"}), offered);
    ASSERT_EQ(1u, script.messages.size());
    EXPECT_EQ(QStringLiteral("Duplicate file in download list. Do you want to overwrite it ?"), script.messages[0].text);
    EXPECT_EQ(1u, DownloadList.Count());
}

TEST(TrueTypeChooser, ListsInstalledTrueTypeFilesWithSizes)
{
    TfrmDownloadTTFSelect chooser;
    int dejaVuRow = -1;
    for (int row = 0; row < chooser.StringGrid1->rowCount(); ++row) {
        const QString file = chooser.StringGrid1->item(row, 1)->text();
        EXPECT_TRUE(file.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive) ||
                    file.endsWith(QStringLiteral(".ttc"), Qt::CaseInsensitive))
            << file.toStdString();
        // Only the first DejaVuSansMono.ttf row is taken, in case the file is listed more than
        // once.
        if (file == QStringLiteral("DejaVuSansMono.ttf") && dejaVuRow < 0) dejaVuRow = row;
    }
    ASSERT_GE(dejaVuRow, 0);
    const std::string size = std::to_string(ReadFile(kDejaVuMono).size()) + " Bytes";
    EXPECT_EQ(QString::fromStdString(size), chooser.StringGrid1->item(dejaVuRow, 2)->text());
    // The name column is 280 pixels wide.
    EXPECT_EQ(280, chooser.StringGrid1->columnWidth(0));
    chooser.StringGrid1->setCurrentCell(dejaVuRow, 0);
    // Selecting a row shows its name in the preview label, drawn in that font's family.
    EXPECT_EQ(chooser.StringGrid1->item(dejaVuRow, 0)->text(), chooser.stText->text());
    EXPECT_EQ(QStringLiteral("DejaVu Sans Mono"), chooser.stText->font().family());
    // Closing without OK leaves the choice empty.
    chooser.Button2Click();
    EXPECT_TRUE(chooser.ChosenName.empty());
    EXPECT_TRUE(chooser.ChosenFile.empty());
}

TEST(TrueTypeChooser, MakersFontInTheUserFolderIsTakenUp)
{
    // Fontconfig has read its configuration before the file arrives, as in a running session.
    FontconfigListsFile("/");
    TempDir data("ralvo-fontdata");
    MakeDirs(data.path() + "/fonts");
    WriteFile(data.path() + "/fonts/RALVO.TTF", ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    // The old value, or its absence, is kept so the variable can be restored or unset at the end,
    // leaving later tests' font lookup unchanged.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::string path = data.path() + "/fonts/RALVO.TTF";
    // Before the chooser is built, fontconfig does not list the new file.
    EXPECT_FALSE(FontconfigListsFile(path));
    {
        // The file is a copy of a system font, so both have one name: the user's is listed,
        // whichever order fontconfig gives them in.
        TfrmDownloadTTFSelect chooser;
        bool listed = false;
        for (const InstalledTrueType& f : chooser.Fonts()) listed = listed || f.path == path;
        EXPECT_TRUE(listed);
    }
    EXPECT_TRUE(FontconfigListsFile(path));
    // Once fontconfig lists the file, BringUserFontUpToDate on that folder returns false.
    EXPECT_FALSE(BringUserFontUpToDate(data.path() + "/fonts"));
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// Each writer turns one source file into an object file: a 512-byte header, then a body. A missing
// or unusable source gives false and a reason, and no file is left.
TEST(UDiskWriters, WriteTheirObjectsAndReportWhatTheyCannotUse)
{
    TempDir dir("ralvo-udisk");
    // A picture with ink in its first column, written through the printer's one-bit conversion.
    QImage picture(12, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(11, 1, qRgb(0, 0, 0));
    const std::string png = dir.path() + "/logo.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    clsUDiskBmp bitmap(png, "logo");
    ASSERT_TRUE(bitmap.SaveObject(dir.path() + "/logo.IMG")) << bitmap.ErrorText();
    const std::string img = ReadFile(dir.path() + "/logo.IMG");
    // 512 header bytes plus 11 body bytes for the 12 by 2 picture.
    ASSERT_EQ(512u + 11u, img.size());
    // Rows as the BMP stores them, bottom first: ink at column 11, then ink at column 0.
    EXPECT_EQ(std::string("\x00\x00\x0c\x00\x02\x00\x10\x80\x00\x00\x00", 11), img.substr(512));

    const std::string csv = dir.File("data.csv", "New York,42\r\nBoston,7\r\n");
    clsUDiskDBF table(csv, "data");
    ASSERT_TRUE(table.SaveTable(dir.path() + "/data.DBF", ","));
    const std::string dbf = ReadFile(dir.path() + "/data.DBF");
    // The DBF header is checked against UDiskHeader for the name and sizes, and the body against
    // DelimitedTable of the same text.
    EXPECT_EQ(UDiskHeader("data", 512 + 23, 23, 6, 0, 0), dbf.substr(0, 512));
    EXPECT_EQ(DelimitedTable("New York,42\r\nBoston,7\r\n", ","), dbf.substr(512));
    // The field values appear at offset 96 of the body, without their commas.
    EXPECT_EQ(std::string("New York42Boston7"), dbf.substr(512 + 96, 17));

    // A source that is missing, or a soft font without its header: false with a reason, no file.
    clsUDiskLabel missing(dir.path() + "/none.cmd", "none");
    EXPECT_FALSE(missing.SaveObject(dir.path() + "/none.LBL"));
    // The reason names the missing source file.
    EXPECT_NE(std::string::npos, missing.ErrorText().find("none.cmd"));
    EXPECT_FALSE(FileExists(dir.path() + "/none.LBL"));
    // This soft font file has the command lines and the closing "AA\nBB\n" but no descriptor, so
    // the writer refuses it.
    clsUDiskSoftFont headless(dir.File("bad.Bin", "\r\n~MDELE,A\r\n~JA\nAA\nBB\n"), "VA");
    EXPECT_FALSE(headless.SaveObject(dir.path() + "/VA.FNT"));
    EXPECT_FALSE(headless.ErrorText().empty());
    EXPECT_FALSE(FileExists(dir.path() + "/VA.FNT"));

    // 1500 glyph bytes, of which 1000 are double-byte. The writer reads ID 1, width 16 and both
    // sizes back from the file's command line.
    const std::string asian = dir.File("Medrix_AZ1.Bin", AsianFontFileBytes(std::string(1500, '\x11'), AsianEncodingAt(0), 1, 16, 1000));
    clsUDiskAsiaFont font(asian, "AZ1");
    ASSERT_TRUE(font.SaveObject(dir.path() + "/AZ1.AFNT"));
    EXPECT_EQ(1, font.Param.FontId);
    EXPECT_EQ(16, font.Param.Width);
    EXPECT_EQ(1000, font.Param.DoubleByteSize);
    EXPECT_EQ(1500, font.Param.TotalSize);
    // The object starts with "AA", the encoding name and a zero byte.
    EXPECT_EQ(std::string("AAChinaBig5") + '\0', ReadFile(dir.path() + "/AZ1.AFNT").substr(0, 12));
}

// SetCanvasFontHeight picks the largest pixel size whose ascent plus descent fits the cell, so one
// pixel more must overflow it. Font merging is off, so no other font fills in missing glyphs.
TEST(GlyphDrawing, FontsFitTheirCellHeight)
{
    ASSERT_FALSE(UnifontFamily().isEmpty());
    for (const QString& family : {UnifontFamily(), QStringLiteral("DejaVu Sans Mono")}) {
        for (int cell : {16, 24}) {
            const QFont font = SetCanvasFontHeight(QFont(family), cell);
            const QFontMetrics fitted(font);
            EXPECT_LE(fitted.ascent() + fitted.descent(), cell) << family.toStdString() << cell;
            QFont bigger = font;
            bigger.setPixelSize(font.pixelSize() + 1);
            const QFontMetrics next(bigger);
            EXPECT_GT(next.ascent() + next.descent(), cell) << family.toStdString() << cell;
            EXPECT_TRUE(font.styleStrategy() & QFont::NoFontMerging);
        }
    }
    // Unifont's cell is its pixel size.
    EXPECT_EQ(16, SetCanvasFontHeight(QFont(UnifontFamily()), 16).pixelSize());
}

// Counts set bits. b &= b - 1 clears the lowest set bit, so the inner loop runs once per bit:
// twice for 0x41.
int Ink(const unsigned char* rows, size_t n)
{
    int bits = 0;
    for (size_t i = 0; i < n; ++i)
        for (unsigned char b = rows[i]; b; b &= static_cast<unsigned char>(b - 1)) ++bits;
    return bits;
}

// Big5 double-byte glyphs are drawn with the whole QFont, underline included. GB glyphs and every
// half-width glyph take the face only, so they match a plain font.
TEST(GlyphDrawing, Big5TakesTheWholeFontTheOthersItsFaceOnly)
{
    ASSERT_FALSE(UnifontFamily().isEmpty());
    QFont styled(UnifontFamily());
    styled.setUnderline(true);
    // "一" in Big5 (A4 40) and in GB (D2 BB): the same stroke, underlined only for Big5.
    unsigned char big5[32] = {}, gb[32] = {}, plain[32] = {};
    QtAsianGlyphSource(styled, AsianEncodingAt(0), 16).DrawDoubleByte(0xA4, 0x40, big5);
    QtAsianGlyphSource(styled, AsianEncodingAt(1), 16).DrawDoubleByte(0xD2, 0xBB, gb);
    QtAsianGlyphSource(QFont(UnifontFamily()), AsianEncodingAt(0), 16).DrawDoubleByte(0xA4, 0x40, plain);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 32), std::string(reinterpret_cast<char*>(gb), 32));
    EXPECT_GT(Ink(big5, 32), Ink(plain, 32));
    // Half-width glyphs take the face name only, for Big5 too.
    unsigned char halfBold[16] = {}, halfPlain[16] = {};
    QtAsianGlyphSource(styled, AsianEncodingAt(0), 16).DrawHalfWidth('A', halfBold);
    QtAsianGlyphSource(QFont(UnifontFamily()), AsianEncodingAt(0), 16).DrawHalfWidth('A', halfPlain);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(halfPlain), 16), std::string(reinterpret_cast<char*>(halfBold), 16));
    EXPECT_GT(Ink(halfPlain, 16), 0);
}

// Soft font codes are bytes of the ANSI code page: 0x80 to 0x9F draw the Windows-1252 characters
// (the euro sign, curly quotes, dashes), not the font's box for a control character.
TEST(GlyphDrawing, SoftFontCodesAreWindows1252Characters)
{
    struct Case {
        int code;
        char16_t character;
    } cases[] = {{0x41, u'A'}, {0x80, u'\u20AC'}, {0x85, u'\u2026'}, {0x92, u'\u2019'}, {0x96, u'\u2013'},
                 {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0x81, u'\u0081'}};
    // 0x81, a code Windows-1252 leaves unassigned, must map to U+0081.
    for (const Case& c : cases) EXPECT_EQ(SoftFontCharacter(c.code), QString(QChar(c.character))) << c.code;

    // The euro drawn through the source must equal the font's own U+20AC drawn on an InkCanvas of
    // the same padded width and height, and must differ from U+0080.
    QtSoftGlyphSource source(DejaVuMono());
    SoftGlyphPicture euro, control;
    ASSERT_TRUE(source.Draw(0x80, euro));
    // What the font draws for the euro sign itself, at the same size.
    std::string expected(euro.rows.size(), '\0');
    InkCanvas canvas(euro.PaddedWidth(), euro.textHeight, BitFont(DejaVuMono()));
    canvas.Draw(QString(QChar(0x20AC)), reinterpret_cast<unsigned char*>(&expected[0]), false);
    EXPECT_EQ(euro.rows, expected);
    // expected is reused: this Draw overwrites it with U+0080.
    canvas.Draw(QString(QChar(0x0080)), reinterpret_cast<unsigned char*>(&expected[0]), false);
    EXPECT_NE(euro.rows, expected);
    // Every code of the range draws a character, none a box: the rows of two different
    // characters differ.
    SoftGlyphPicture quoteLeft, quoteRight;
    ASSERT_TRUE(source.Draw(0x91, quoteLeft));
    ASSERT_TRUE(source.Draw(0x92, quoteRight));
    EXPECT_NE(quoteLeft.rows, quoteRight.rows);
}

// The Asian font generator's font dialog lists fixed-pitch fonts, dual-width ones (GNU Unifont)
// among them, and no proportional font.
TEST_F(FontPage, AsianGeneratorListsOnlyFixedPitchFonts)
{
    ASSERT_FALSE(UnifontFamily().isEmpty());
    TDownLoadAsianFontForm generator(page.get());
    // dlFont must be a TFixedPitchFontDialog; the cast gives null otherwise.
    auto* dialog = dynamic_cast<TFixedPitchFontDialog*>(generator.dlFont);
    ASSERT_NE(dialog, nullptr);
    const QStringList listed = dialog->ListedFamilies();
    EXPECT_TRUE(listed.contains(QStringLiteral("DejaVu Sans Mono"))) << listed.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(listed.contains(UnifontFamily())) << listed.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("DejaVu Sans")));
    EXPECT_FALSE(listed.contains(QStringLiteral("DejaVu Serif")));
    // Every listed family must pass IsFixedPitchFamily, not only the named ones.
    for (const QString& family : listed) EXPECT_TRUE(IsFixedPitchFamily(family)) << family.toStdString();
    // Choosing a writing system rebuilds the dialog's list: it stays filtered.
    generator.rbGB->click();
    // Clicking GB rebuilds the list, and it must still be filtered.
    for (const QString& family : dialog->ListedFamilies()) EXPECT_TRUE(IsFixedPitchFamily(family)) << family.toStdString();
}

// A soft font of one character: the blank.
class BlankOnly : public SoftGlyphSource {
public:
    // Cell height 12 and descent 3. The all-0xFF rows are blank, one byte per row for a width of
    // 6.
    SoftFontMetrics Metrics() override { return {12, 3, 6, "Blank"}; }
    bool Draw(int code, SoftGlyphPicture& p) override
    {
        if (code != 32) return false;
        p.textHeight = 12;
        p.textWidth = 6;
        p.rows.assign(12, '\xFF');
        return true;
    }
};

// The drive list is replaced by one stick. In USB mode the run writes each font kind and the CSV
// table under the stick's LABELDIR, as the object builders make them, then reports completion and
// empties the list.
TEST(UDiskRun, DownloadRunWritesEveryFontKindAsObjectFiles)
{
    TempDir program("ralvo-fonts");
    TempDir stick("ralvo-stick");
    SetDriveListSource([&] { return std::vector<DriveEntry>{{"STICK", stick.path()}}; });
    DownloadList.Clear();
    DialogScript script;
    script.Install();
    {
        TFerrunFrame page(nullptr, program.path());
        // click() emits clicked as a user press would, which setChecked does not.
        page.RBtn_ByUSB->click();
        page.DriveCbo->setCurrentIndex(0);
        BlankOnly blank;
        const std::string soft = BuildSoftFontFile('B', blank);
        const std::string ttf = TrueTypeFontFile('C', "Fake Sans (TrueType)", std::string(300, 'f'));
        const std::string table = TrueTypeTableFile('D', "big5", std::string(70, 't'));
        const std::string asian = AsianFontFileBytes(std::string(1200, '\x42'), AsianEncodingAt(2), 3, 16, 1000);
        const std::string csv = "New York,42\r\nBoston,7\r\n";
        // Sizes come from the in-memory strings, which equal the files just written.
        DownloadList.Append(downloadtype::Fnt, "VB", program.File("Medrix_VB.Bin", soft), soft.size());
        DownloadList.Append(downloadtype::Ttf, "TC", program.File("Medrix_TC.Bin", ttf), ttf.size());
        DownloadList.Append(downloadtype::TtfTable, "TD", program.File("Medrix_TableTD.Bin", table), table.size());
        DownloadList.Append(downloadtype::Asian, "AZ3", program.File("Medrix_AZ3.Bin", asian), asian.size());
        DownloadList.Append(downloadtype::Csv, "data", program.File("data.csv", csv), csv.size(), ",");
        page.Btn_DownloadClick();

        const std::string base = stick.path() + "/LABELDIR";
        auto object = [](const UDiskObject& o) { return o.header + o.body; };
        EXPECT_EQ(object(SoftFontObject(soft, "VB")), ReadFile(base + "/FNT/VB.FNT"));
        EXPECT_EQ(object(TrueTypeObject(ttf)), ReadFile(base + "/TTF/TC.TTF"));
        EXPECT_EQ(object(TrueTypeObject(table)), ReadFile(base + "/TTABLE/TD.TTF_TABLE"));
        EXPECT_EQ(object(AsianFontObject(asian)), ReadFile(base + "/ASIAFONT/AZ3.AFNT"));
        // The CSV goes into the DBF folder, converted with its "," delimiter.
        EXPECT_EQ(TableObject(csv, "data").header + DelimitedTable(csv, ","), ReadFile(base + "/DBF/data.DBF"));
        ASSERT_FALSE(script.messages.empty());
        EXPECT_EQ(QStringLiteral("Download Complete!!"), script.messages.back().text);
        EXPECT_EQ(0u, DownloadList.Count());
    }
    // The drive source and hooks are reset only after the page's scope has closed, so the page is
    // gone before they change. The list is cleared for later tests.
    SetDriveListSource(nullptr);
    dialogs::ResetHooks();
    DownloadList.Clear();
}

}  // namespace
