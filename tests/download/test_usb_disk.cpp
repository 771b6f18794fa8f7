// The download page's USB-disk mode on temporary folders standing in for mounted drives: the
// folder tree, deletion, the auto-copy file, and refusal without a chosen drive.
#include "support_download.h"

#include "common/support_qtapp.h"
#include "pages/download/UDiskFormats.h"
#include "pages/download/UsbDisk.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_usb_disk");

class UsbDiskTest : public DownloadPageTest {
protected:
    void SetUp() override
    {
        DownloadPageTest::SetUp();
        const std::string stick = drives.path() + "/stick";
        const std::string other = drives.path() + "/other";
        MakeDirs(stick);
        MakeDirs(other);
        SetDriveListSource([stick, other] {
            return std::vector<DriveEntry>{{"STICK", stick}, {"OTHER", other}};
        });
        page = std::make_unique<TFerrunFrame>(nullptr, folder.path());  // the list now offers the two
        base = stick + "/LABELDIR";
    }

    void UseUsbMode(int drive)
    {
        page->RBtn_ByUSB->click();
        page->DriveCbo->setCurrentIndex(drive);
    }

    // Writes a file, making its folders first.
    static void Put(const std::string& path, const std::string& bytes = "x")
    {
        MakeDirs(path.substr(0, path.rfind('/')));
        WriteFile(path, bytes);
    }

    bool IsDir(const std::string& p) const { return QFileInfo(QString::fromStdString(p)).isDir(); }

    TempDir drives{"ralvo-drives"};
    std::string base;
};

TEST_F(UsbDiskTest, SwitchingModesEnablesTheMatchingControls)
{
    EXPECT_FALSE(page->DriveCbo->isEnabled());
    EXPECT_TRUE(page->Lbl_AutoFileCopyText->isHidden());
    page->RBtn_ByUSB->click();
    EXPECT_TRUE(page->DriveCbo->isEnabled());
    EXPECT_TRUE(page->Btn_DiskRefresh->isEnabled());
    EXPECT_TRUE(page->Btn_EnableAutoFileCopy->isEnabled());
    EXPECT_TRUE(page->Btn_DisableAutoFileCopy->isEnabled());
    EXPECT_FALSE(page->Lbl_AutoFileCopyText->isHidden());
    EXPECT_FALSE(page->BitBtn_Any->isEnabled());
    EXPECT_FALSE(HasLineFor("~MDIR"));

    page->RBtn_ByPrinter->click();
    EXPECT_TRUE(page->BitBtn_Any->isEnabled());
    EXPECT_FALSE(page->DriveCbo->isEnabled());
    EXPECT_TRUE(page->Lbl_AutoFileCopyText->isHidden());
    EXPECT_TRUE(HasLineFor("~MDIR"));
}

TEST_F(UsbDiskTest, TreeListsTheObjectFoldersAndDeletesOneFile)
{
    for (const char* f : {"/LBL/A.LBL", "/LBL/B.LBL", "/IMG/P.IMG", "/IMG/hand.bmp", "/DBF/D.DBF", "/FW/fw.bin",
                          "/SER/s.txt", "/TTABLE/TX.TTF_TABLE"})
        Put(base + f);
    MakeDirs(base + "/LBL/sub");
    UseUsbMode(0);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Children(1), (std::vector<std::string>{"P", "hand"}));
    EXPECT_EQ(Children(5), (std::vector<std::string>{"TX"}));
    EXPECT_EQ(Children(6), (std::vector<std::string>{"D"}));
    for (int root : {2, 3, 4, 7, 8}) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Disable"));

    Select(0, 1);
    page->Btn_DelClick();
    EXPECT_FALSE(FileExists(base + "/LBL/B.LBL"));
    EXPECT_TRUE(FileExists(base + "/LBL/A.LBL"));
    EXPECT_EQ(Children(0), (std::vector<std::string>{"A"}));

    // A file whose extension is not the root's is listed but not what "Delete File" removes; the
    // page says which file it looked for.
    Select(1, 1);
    page->Btn_DelClick();
    EXPECT_TRUE(FileExists(base + "/IMG/hand.bmp"));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{base + "/IMG/hand.IMG does not exist."}));
    messages.clear();
    Select(5, 0);
    page->Btn_DelClick();
    EXPECT_FALSE(FileExists(base + "/TTABLE/TX.TTF_TABLE"));
    // A root deletes nothing.
    page->TreeView1->setCurrentItem(page->RootItem(0));
    page->Btn_DelClick();
    EXPECT_TRUE(FileExists(base + "/LBL/A.LBL"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbDiskTest, DeleteAllEmptiesEveryFolderButKeepsTheFolders)
{
    for (const char* f : {"/LBL/A.LBL", "/IMG/P.IMG", "/FW/fw.bin", "/SER/s.txt", "/TEXT/N.TXT"}) Put(base + f);
    MakeDirs(base + "/LBL/sub");
    Put(base + "/LBL/sub/keep.LBL");
    UseUsbMode(0);
    page->Btn_EnableAutoFileCopyClick();
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Enable"));

    page->Btn_DelAllClick();
    for (const char* f : {"/LBL/A.LBL", "/IMG/P.IMG", "/FW/fw.bin", "/SER/s.txt", "/TEXT/N.TXT", "/TEXT/AutoFileCopy.TXT"})
        EXPECT_FALSE(FileExists(base + f)) << f;
    for (const char* sub : kLabelDirCreateOrder) EXPECT_TRUE(IsDir(base + "/" + sub)) << sub;
    EXPECT_TRUE(FileExists(base + "/LBL/sub/keep.LBL"));
    for (int root = 0; root < 9; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Disable"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbDiskTest, AutoCopyFileIsWrittenOnceAndRemoved)
{
    UseUsbMode(0);
    ASSERT_FALSE(IsDir(base));
    page->Btn_EnableAutoFileCopy->click();
    for (const char* sub : kLabelDirCreateOrder) EXPECT_TRUE(IsDir(base + "/" + sub)) << sub;
    EXPECT_EQ(ReadFile(base + "/TEXT/AutoFileCopy.TXT"), UDiskAutoFileCopyBytes());
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Enable"));
    EXPECT_NE(page->Lbl_AutoFileCopyText->styleSheet().indexOf(QStringLiteral("red")), -1);
    EXPECT_EQ(Children(7), (std::vector<std::string>{"AutoFileCopy"}));

    page->Btn_EnableAutoFileCopy->click();
    EXPECT_EQ(QDir(QString::fromStdString(base + "/TEXT")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(ReadFile(base + "/TEXT/AutoFileCopy.TXT").size(), 537u);

    page->Btn_DisableAutoFileCopy->click();
    EXPECT_FALSE(FileExists(base + "/TEXT/AutoFileCopy.TXT"));
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Disable"));
    EXPECT_TRUE(Children(7).empty());

    // On a drive without the file, "Disable" still lays out the folder tree.
    page->DriveCbo->setCurrentIndex(1);
    page->Btn_DisableAutoFileCopy->click();
    EXPECT_TRUE(IsDir(drives.path() + "/other/LABELDIR/SER"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbDiskTest, ChangingTheDriveRereadsTheTreeAlsoAfterRefresh)
{
    Put(base + "/LBL/ONSTICK.LBL");
    Put(drives.path() + "/other/LABELDIR/LBL/ONOTHER.LBL");
    UseUsbMode(0);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"ONSTICK"}));
    page->DriveCbo->setCurrentIndex(1);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"ONOTHER"}));
    page->Btn_DiskRefresh->click();
    EXPECT_EQ(page->DriveCbo->currentIndex(), 1);  // the chosen drive stays chosen
    page->DriveCbo->setCurrentIndex(0);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"ONSTICK"}));
}

TEST_F(UsbDiskTest, WithoutAChosenDriveNothingIsWrittenAnywhere)
{
    page->RBtn_ByUSB->click();
    ASSERT_EQ(page->DriveCbo->currentIndex(), -1);
    const QString cwd = QDir::currentPath();
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("label.cmd", "x"));
    ASSERT_EQ(DownloadList.Count(), 1u);
    messages.clear();
    page->Btn_EnableAutoFileCopyClick();
    page->Btn_DisableAutoFileCopyClick();
    page->Btn_DelAllClick();
    page->Btn_DownloadClick();
    EXPECT_EQ(messages.size(), 4u);
    for (const auto& m : messages) EXPECT_NE(m.text.indexOf(QStringLiteral("USB flash drive")), -1) << m.text.toStdString();
    EXPECT_EQ(DownloadList.Count(), 1u);
    EXPECT_FALSE(QFileInfo(cwd + QStringLiteral("/LABELDIR")).exists());
    EXPECT_FALSE(QFileInfo(QStringLiteral("LABELDIR")).exists());
}

// Symbolic links below "LABELDIR" are never followed: a folder of the tree that is a link to
// another folder is neither listed nor emptied, an object file that is a link is neither deleted
// nor written through, and each is named in a message.
TEST_F(UsbDiskTest, LinksBelowLabelDirAreNeverFollowed)
{
    const std::string elsewhere = drives.path() + "/elsewhere";
    Put(elsewhere + "/precious.LBL", "PRECIOUS");
    Put(elsewhere + "/target.TXT", "OUTSIDE");
    for (const char* sub : kLabelDirCreateOrder)
        if (std::string(sub) != "LBL") MakeDirs(base + "/" + sub);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (base + "/LBL").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere + "/target.TXT").c_str(), (base + "/TEXT/NOTE.TXT").c_str()), 0);
    Put(base + "/TEXT/REAL.TXT");

    UseUsbMode(0);
    EXPECT_TRUE(Children(0).empty());                                      // nothing listed through the link
    EXPECT_EQ(Children(7), (std::vector<std::string>{"REAL"}));            // the link itself is no object
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), base + "/LBL is a symbolic link; folders are never followed through links here.");

    messages.clear();
    page->Btn_DelAllClick();
    EXPECT_EQ(ReadFile(elsewhere + "/precious.LBL"), "PRECIOUS");
    EXPECT_EQ(ReadFile(elsewhere + "/target.TXT"), "OUTSIDE");
    EXPECT_FALSE(FileExists(base + "/TEXT/REAL.TXT"));
    struct stat st {};
    EXPECT_EQ(::lstat((base + "/TEXT/NOTE.TXT").c_str(), &st), 0);
    ASSERT_EQ(messages.size(), 1u);
    const std::string text = messages[0].text.toStdString();
    EXPECT_NE(text.find(base + "/LBL is a symbolic link"), std::string::npos) << text;
    EXPECT_NE(text.find(base + "/TEXT/NOTE.TXT is a symbolic link"), std::string::npos) << text;

    // A run cannot lay out the tree while a folder of it is a link: it writes nothing.
    messages.clear();
    AddThrough(&TFerrunFrame::BitBtn_TxtClick, folder.File("NOTE.txt", "new text"));
    ASSERT_EQ(DownloadList.Count(), 1u);
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(base + "/LBL is a symbolic link"), std::string::npos);
    EXPECT_EQ(ReadFile(elsewhere + "/target.TXT"), "OUTSIDE");

    // A text object written over the link: refused, the outside file untouched.
    messages.clear();
    ASSERT_EQ(::unlink((base + "/LBL").c_str()), 0);
    page->Btn_DownloadClick();
    EXPECT_EQ(ReadFile(elsewhere + "/target.TXT"), "OUTSIDE");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.toStdString().find(base + "/TEXT/NOTE.TXT is a symbolic link"), std::string::npos)
        << messages.back().text.toStdString();
    EXPECT_EQ(DownloadList.Count(), 1u);

    // The auto-copy file as a link: "Enable" does not write through it.
    messages.clear();
    ASSERT_EQ(::symlink((elsewhere + "/target.TXT").c_str(), (base + "/TEXT/AutoFileCopy.TXT").c_str()), 0);
    page->Btn_EnableAutoFileCopyClick();
    EXPECT_EQ(ReadFile(elsewhere + "/target.TXT"), "OUTSIDE");
    EXPECT_EQ(page->Lbl_AutoFileCopyText->text(), QStringLiteral("Disable"));
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.toStdString().find("AutoFileCopy.TXT is a symbolic link"), std::string::npos);
    page->Btn_DisableAutoFileCopyClick();
    EXPECT_EQ(::lstat((base + "/TEXT/AutoFileCopy.TXT").c_str(), &st), 0);
    EXPECT_EQ(ReadFile(elsewhere + "/target.TXT"), "OUTSIDE");
}

// "LABELDIR" itself a link: the tree stays empty, nothing is deleted or written through it.
TEST_F(UsbDiskTest, LabelDirThatIsALinkIsRefused)
{
    const std::string elsewhere = drives.path() + "/elsewhere";
    Put(elsewhere + "/LBL/A.LBL", "OUTSIDE");
    ASSERT_EQ(::symlink(elsewhere.c_str(), base.c_str()), 0);
    UseUsbMode(0);
    EXPECT_TRUE(Children(0).empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), base + " is a symbolic link; folders are never followed through links here.");
    page->Btn_DelAllClick();
    EXPECT_EQ(ReadFile(elsewhere + "/LBL/A.LBL"), "OUTSIDE");
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("A.cmd", "^L\r\nE\r\n"));
    messages.clear();
    page->Btn_DownloadClick();
    EXPECT_EQ(ReadFile(elsewhere + "/LBL/A.LBL"), "OUTSIDE");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(base + " is a symbolic link"), std::string::npos);
}

// A named pipe where an object file goes is refused at once (opening it would wait for a reader
// for ever), and so is "Delete File" on it; a folder in an object file's place is left too.
TEST_F(UsbDiskTest, PipesAndFoldersInPlaceOfObjectFilesAreRefusedAtOnce)
{
    for (const char* sub : kLabelDirCreateOrder) MakeDirs(base + "/" + sub);
    ASSERT_EQ(::mkfifo((base + "/LBL/A.LBL").c_str(), 0644), 0);
    MakeDirs(base + "/DBF/D.DBF");
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("A.cmd", "^L\r\nE\r\n"));
    UseUsbMode(0);
    EXPECT_TRUE(Children(0).empty());
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(base + "/LBL/A.LBL is not a regular file"), std::string::npos)
        << messages[0].text.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat((base + "/LBL/A.LBL").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A tree node naming the pipe (a file was there when the tree was read).
    messages.clear();
    new QTreeWidgetItem(page->RootItem(0), QStringList(QStringLiteral("A")));
    Select(0, 0);
    page->Btn_DelClick();
    ASSERT_EQ(::lstat((base + "/LBL/A.LBL").c_str(), &st), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find("only files are deleted"), std::string::npos);

    messages.clear();
    page->Btn_DelAllClick();
    EXPECT_TRUE(IsDir(base + "/DBF/D.DBF"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(base + "/LBL/A.LBL is not a regular file"), std::string::npos);
}

// Writing an object file replaces an older one whole, through a new file in the same folder.
TEST_F(UsbDiskTest, ObjectFilesReplaceOlderOnesWhole)
{
    Put(base + "/LBL/A.LBL", std::string(5000, 'o'));
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("A.cmd", "^L\r\nE\r\n"));
    UseUsbMode(0);
    page->Btn_DownloadClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download Complete!!"}));
    EXPECT_EQ(ReadFile(base + "/LBL/A.LBL").size(), 512u + 4);
    EXPECT_EQ(QDir(QString::fromStdString(base + "/LBL")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A read-only object file is not replaced: the run stops naming it and the file keeps its bytes;
// the same for a read-only auto-copy file. A temporary file a crash left behind is no object: the
// tree never lists it, and "Delete All" clears it away.
TEST_F(UsbDiskTest, ReadOnlyObjectFilesStayAndTemporaryFilesAreNoObjects)
{
    Put(base + "/LBL/A.LBL", "KEEP");
    ASSERT_EQ(::chmod((base + "/LBL/A.LBL").c_str(), 0444), 0);
    Put(base + "/LBL/.ralvo-4242-0.tmp", "half written");
    Put(base + "/LBL/B.LBL");
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("A.cmd", "^L\r\nE\r\n"));
    UseUsbMode(0);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"A", "B"}));
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(base + "/LBL/A.LBL is read-only; it was left as it is and nothing "
                                                         "was written."),
              std::string::npos)
        << messages[0].text.toStdString();
    EXPECT_EQ(ReadFile(base + "/LBL/A.LBL"), "KEEP");
    EXPECT_EQ(DownloadList.Count(), 1u);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"A", "B"}));

    messages.clear();
    Put(base + "/TEXT/AutoFileCopy.TXT", "OLD");
    ASSERT_EQ(::chmod((base + "/TEXT/AutoFileCopy.TXT").c_str(), 0444), 0);
    page->Btn_EnableAutoFileCopyClick();
    EXPECT_EQ(ReadFile(base + "/TEXT/AutoFileCopy.TXT"), "OLD");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find("AutoFileCopy.TXT is read-only"), std::string::npos);

    // Writable again, the object is replaced and no temporary file stays beside it.
    ASSERT_EQ(::chmod((base + "/LBL/A.LBL").c_str(), 0644), 0);
    messages.clear();
    page->Btn_DownloadClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download Complete!!"}));
    EXPECT_EQ(ReadFile(base + "/LBL/A.LBL").size(), 512u + 4);
    EXPECT_EQ(QDir(QString::fromStdString(base + "/LBL")).entryList(QDir::Files | QDir::Hidden).size(), 3);
    messages.clear();
    page->Btn_DelAllClick();
    EXPECT_EQ(QDir(QString::fromStdString(base + "/LBL")).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(UsbDiskTest, RunLaysOutTheTreeAndStillSendsAnyFileToThePrinter)
{
    page->BitBtn_Any->setEnabled(true);
    AddThrough(&TFerrunFrame::BitBtn_AnyClick, folder.File("raw.bin", "RAWBYTES"));
    UseUsbMode(0);
    printer.ClearReceived();
    page->Btn_DownloadClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download Complete!!"}));
    ASSERT_TRUE(printer.WaitForReceived(8, kEventWaitMs));
    EXPECT_EQ(printer.ReceivedPerConnection(), (std::vector<std::string>{"RAWBYTES"}));
    for (const char* sub : kLabelDirCreateOrder) EXPECT_TRUE(IsDir(base + "/" + sub)) << sub;
    EXPECT_EQ(DownloadList.Count(), 0u);
}

}  // namespace
