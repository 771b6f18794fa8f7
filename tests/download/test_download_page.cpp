// The download page against the simulated printer: the file directory, deletion, adding files to
// the download list and the download run with the exact bytes of every connection.
#include "support_download.h"

#include "common/support_qtapp.h"
#include "pages/download/FerrunText.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/MonoBitmap.h"
#include "pages/update/ConnPara.h"
#include "pages/update/ThreadUpdateFW.h"
#include "platform/RegularFile.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Registers the Qt application the page's widgets need before any test runs.
const ::testing::Environment* const kApp = RegisterTestApplication("test_download_page");

// Takes a copy and sorts it, so lists whose order is not asserted, such as the bytes of each
// connection, compare as sets with repeats.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

bool HasLine(const sim::Printer& p, const std::string& line)
{
    const auto lines = p.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every object kind lands under its own root: labels 0, pictures 1, fonts 2, both 16x16 and 24x24
// under 3, TrueType 4, its tables 5, databases 6, texts 7; root 8 holds the free-memory line.
TEST_F(DownloadPageTest, DirectoryListsEveryKindAndKeepsTheFirstFreeMemoryLine)
{
    directory->Add("LBL", "SHIPPING", 3000);
    directory->Add("LBL", "MY LABEL", 10);
    directory->Add("IMG", "LOGO", 5000);
    directory->Add("FNT", "A", 100);
    directory->Add("16x16", "1", 264000);
    directory->Add("24x24", "2", 990000);
    directory->Add("TTF", "TArial (TrueType)", 300000);
    directory->Add("TTF_TABLE", "TBig5", 2048);
    directory->Add("DBF", "PARTS", 12000);
    directory->Add("TXT", "NOTE", 42);
    page->Btn_RefreshClick();

    // Sizes round up to whole KB: 3000 bytes is 2.93 KB and shows as 3, 10 bytes shows as 1, and
    // 264000 bytes, 257.8 KB, shows as 258.
    EXPECT_EQ(Children(0), (std::vector<std::string>{"SHIPPING   (3 KB)", "MY LABEL   (1 KB)"}));
    EXPECT_EQ(Children(1), (std::vector<std::string>{"LOGO   (5 KB)"}));
    EXPECT_EQ(Children(2), (std::vector<std::string>{"A   (1 KB)"}));
    EXPECT_EQ(Children(3), (std::vector<std::string>{"1   (258 KB)", "2   (967 KB)"}));
    EXPECT_EQ(Children(4), (std::vector<std::string>{"TArial (TrueType)   (293 KB)"}));
    EXPECT_EQ(Children(5), (std::vector<std::string>{"TBig5   (2 KB)"}));
    EXPECT_EQ(Children(6), (std::vector<std::string>{"PARTS   (12 KB)"}));
    EXPECT_EQ(Children(7), (std::vector<std::string>{"NOTE   (1 KB)"}));
    EXPECT_EQ(Children(8), (std::vector<std::string>{"Memory: 2048 KB free"}));
    // The eight object roots are expanded after a refresh; the free-memory root is not.
    for (int root = 0; root < 8; ++root) EXPECT_TRUE(page->RootItem(root)->isExpanded()) << root;
    EXPECT_FALSE(page->RootItem(8)->isExpanded());
    // The refresh asks for the listing with the ~MDIR command.
    EXPECT_TRUE(HasLine(printer, "~MDIR"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(page->Btn_Refresh->isEnabled());
}

TEST_F(DownloadPageTest, EmptyPrinterListsOnlyItsFreeMemory)
{
    // A printer with no objects still reports free memory, so only root 8 has a child.
    page->Btn_RefreshClick();
    EXPECT_EQ(Children(8), (std::vector<std::string>{"Memory: 2048 KB free"}));
    for (int root = 0; root < 8; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_TRUE(messages.empty());
}

// A printer that says nothing, one whose connection fails, and one that never takes the
// connection: the tree is emptied and a message says why, each time.
TEST_F(DownloadPageTest, SilentAndUnreachablePrintersAreReported)
{
    // Short, yet long enough for a printer that answers on a busy machine.
    page->DirectoryReplyTimeoutMs = 800;
    directory->Add("LBL", "OLD", 1);
    page->Btn_RefreshClick();
    ASSERT_EQ(Children(0).size(), 1u);

    // A printer that sends nothing after a good listing: the old entry is dropped rather than
    // kept, and the message names the silence.
    printer.SetFault({sim::FaultKind::Silence});
    page->Btn_RefreshClick();
    for (int root = 0; root < 9; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Printer file list : the printer did not answer."}));

    messages.clear();
    // A port with no listener makes the connect fail at once.
    RememberNetworkPort(FreeTcpPort());
    page->Btn_RefreshClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Printer file list : the printer connection cannot be opened."}));

    messages.clear();
    RememberNetworkPort(port);
    // A printer that never takes the connection; the connect bound is cut to 500 ms so the test
    // does not wait the default.
    printer.SetFault({sim::FaultKind::NeverAccept});
    UpdateLinkSettings([](LinkSettings& s) { s.connectTimeoutMs = 500; });
    page->Btn_RefreshClick();
    // The bound and the fault are put back before any assertion, so a failing ASSERT cannot leave
    // them set for the next test.
    UpdateLinkSettings([](LinkSettings& s) { s.connectTimeoutMs = LinkSettings().connectTimeoutMs; });
    printer.SetFault({sim::FaultKind::None});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Warning);
    // Only the message's leading words are checked, since the reason given for a connect that
    // never completes is not pinned down here.
    EXPECT_EQ(messages[0].text.toStdString().rfind("Printer file list : ", 0), 0u) << messages[0].text.toStdString();
    for (int root = 0; root < 9; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_TRUE(page->Btn_Refresh->isEnabled());
}

// Keeps the link's bounds and serving hook for one test, and puts them back.
class LinkBounds {
public:
    // Sets the reply's total time bound, its size bound and the hook the link calls while it waits
    // for the printer.
    LinkBounds(int totalMs, size_t sizeLimit, std::function<void()> pump)
    {
        UpdateLinkSettings([&](LinkSettings& s) {
            s.replyTotalLimitMs = totalMs;
            s.replySizeLimit = sizeLimit;
            s.pump = std::move(pump);
        });
    }
    // The destructor puts back the defaults of a fresh LinkSettings and drops the hook, so the
    // bounds end with the scope even when an assertion returns early.
    ~LinkBounds()
    {
        UpdateLinkSettings([](LinkSettings& s) {
            const LinkSettings d;
            s.replyTotalLimitMs = d.replyTotalLimitMs;
            s.replySizeLimit = d.replySizeLimit;
            s.pump = nullptr;
        });
    }
    // Not copyable, so the defaults are restored exactly once.
    LinkBounds(const LinkBounds&) = delete;
    LinkBounds& operator=(const LinkBounds&) = delete;
};

// A printer that sends a byte every 5 ms never ends its listing: the read ends at the link's total
// bound, serves the window meanwhile with the page disabled under the busy cursor, and says the
// list is incomplete.
TEST_F(DownloadPageTest, TricklingListingEndsAtTheBoundServingTheWindow)
{
    directory->Add("LBL", "OLD", 1);
    page->Btn_RefreshClick();
    ASSERT_EQ(Children(0).size(), 1u);
    // One byte every 5 ms keeps the listing alive forever, so neither the size bound nor the
    // inactivity wait ends it; only the total bound does.
    sim::Fault trickle{sim::FaultKind::Trickle};
    trickle.trickleDelayMs = 5;
    printer.SetFault(trickle);
    int served = 0;
    bool disabled = true;
    bool busyCursor = true;
    // disabled and busyCursor start true and are ANDed on each call, so one call seeing an enabled
    // control or another cursor makes them false for good.
    LinkBounds bounds(1500, kReplySizeLimit, [&] {
        ++served;
        disabled = disabled && !page->Btn_Download->isEnabled() && !page->Btn_Refresh->isEnabled() &&
                   !page->RBtn_ByUSB->isEnabled();
        busyCursor = busyCursor && QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    const auto start = std::chrono::steady_clock::now();
    page->Btn_RefreshClick();
    const auto took = std::chrono::steady_clock::now() - start;
    // Ten seconds leaves room on a busy machine over the 1500 ms bound while still catching a read
    // that never ends.
    EXPECT_LT(took, std::chrono::seconds(10));
    // More than ten calls shows the window was served all through the wait, not once at its end.
    EXPECT_GT(served, 10);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(busyCursor);
    // The busy cursor is gone once the refresh returns.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(page->Btn_Refresh->isEnabled());
    EXPECT_TRUE(page->Btn_Download->isEnabled());
    for (int root = 0; root < 9; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Printer file list : the reply did not end in time."}));
    printer.SetFault({sim::FaultKind::None});
}

// A listing cut short shows the whole lines that came and says it is incomplete: the printer
// closing after the first object, a pause longer than the read waits, a listing beyond the size
// bound.
TEST_F(DownloadPageTest, ListingsCutShortShowWhatCameAndSaySo)
{
    directory->Add("LBL", "FIRST", 1);
    directory->Add("LBL", "SECOND", 1);
    directory->Add("IMG", "THIRD", 1);
    // Long enough for the first piece to come on a busy machine, and well below the pause.
    page->DirectoryReplyTimeoutMs = 800;
    // The bytes of the listing up to partway into the second name; cutting there leaves FIRST as
    // the only whole line.
    const std::string head = "\r\nFILE LIST\r\nFIRST  LBL  1 KB\r\nSECO";

    // The printer closes right after those bytes.
    sim::Fault drop{sim::FaultKind::DropMidReply};
    drop.dropAfter = head.size();
    printer.SetFault(drop);
    page->Btn_RefreshClick();
    EXPECT_EQ(Children(0), (std::vector<std::string>{"FIRST   (1 KB)"}));
    for (int root = 1; root < 9; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "Printer file list : the printer closed the connection before the reply was complete.\n"
                                  "The tree shows only the part of the list that came."}));

    messages.clear();
    sim::Fault pieces{sim::FaultKind::Pieces};
    // The first piece is that same head, and the 1500 ms pause before the rest is longer than the
    // 800 ms the read waits.
    pieces.pieceSize = head.size();
    pieces.pieceDelayMs = 1500;
    printer.SetFault(pieces);
    page->Btn_RefreshClick();
    EXPECT_EQ(Children(0), (std::vector<std::string>{"FIRST   (1 KB)"}));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "Printer file list : the reply stopped before it was complete.\n"
                                  "The tree shows only the part of the list that came."}));

    messages.clear();
    // The printer repeats one object line without end, so only the size bound stops the read.
    sim::Fault flood{sim::FaultKind::Flood};
    flood.floodLine = "X  LBL  1 KB";
    printer.SetFault(flood);
    {
        // The 64 KiB bound lives only for this refresh; the closing brace restores the default
        // before the assertions.
        LinkBounds bounds(kReplyTotalLimitMs, 64 * 1024, nullptr);
        page->Btn_RefreshClick();
    }
    printer.SetFault({sim::FaultKind::None});
    // Each flood line counts as an object, so what fits under 64 KiB gives far more than 1000
    // children.
    EXPECT_GT(Children(0).size(), 1000u);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Printer file list : the reply was too large.\n"
                                                        "The tree shows only the part of the list that came."}));
}

TEST_F(DownloadPageTest, AListingWhoseFreeMemoryLineEndsInSilenceIsWhole)
{
    directory->Add("LBL", "FIRST", 1);
    // A short wait: the silence after the unended free-memory line is what ends this read.
    page->DirectoryReplyTimeoutMs = 300;
    // The printer ends its last line by falling silent: the listing is whole, nothing is said.
    printer.SetNoFinalLineEnd(true);
    page->Btn_RefreshClick();
    printer.SetNoFinalLineEnd(false);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"FIRST   (1 KB)"}));
    EXPECT_EQ(Children(8), (std::vector<std::string>{"Memory: 2048 KB free"}));
    EXPECT_TRUE(MessageTexts().empty()) << MessageTexts().front();
}

// Whole needs the free-memory line with its CR LF; WholeAtSilence accepts that line unended or
// with a lone CR, but not when cut inside "KB free" or when the words sit in an object's line.
TEST(DirectoryListingWatch, TheSilenceEndsTheFreeMemoryLine)
{
    const struct {
        const char* reply;
        bool whole;
        bool atSilence;
    } cases[] = {
        {"A  LBL  1 KB\r\n2048 KB free\r\n", true, true},
        {"A  LBL  1 KB\r\n2048 KB free", false, true},
        {"A  LBL  1 KB\r\n2048 KB free\r", false, true},
        {"A  LBL  1 KB\r\n2048 KB fr", false, false},
        {"XKB free  LBL  1 KB", false, false},   // an object named like the line is no end
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.reply)));
        // A new watch per case, so no case reads bytes another case fed in.
        DirectoryListingWatch watch;
        EXPECT_EQ(watch.Add(c.reply), c.whole);
        EXPECT_EQ(watch.WholeAtSilence(), c.atSilence);
    }
}

// "KB free" in an object's name ends one wait for the free-memory line; the read goes on to the
// real one and the tree is whole.
TEST_F(DownloadPageTest, ObjectNamedLikeTheFreeMemoryLineDoesNotEndTheListing)
{
    directory->Add("LBL", "XKB free", 1);
    directory->Add("LBL", "AFTER", 1);
    directory->Add("DBF", "LAST", 1);
    // Eight-byte pieces 5 ms apart, so the object named "XKB free" and the real free-memory line
    // arrive split across several pieces.
    sim::Fault pieces{sim::FaultKind::Pieces};
    pieces.pieceSize = 8;
    pieces.pieceDelayMs = 5;
    printer.SetFault(pieces);
    page->Btn_RefreshClick();
    printer.SetFault({sim::FaultKind::None});
    EXPECT_EQ(Children(0), (std::vector<std::string>{"XKB free   (1 KB)", "AFTER   (1 KB)"}));
    EXPECT_EQ(Children(6), (std::vector<std::string>{"LAST   (1 KB)"}));
    EXPECT_EQ(Children(8), (std::vector<std::string>{"Memory: 2048 KB free"}));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(MessageTexts());
}

// The read ends as soon as the listing is whole, however its lines are cut and whatever object
// names hold "KB free": the last wait ends at the free-memory line's end, not at the silence after
// it, and the inactivity time-out never runs out. The tree is whole.
TEST_F(DownloadPageTest, WholeListingEndsTheReadAtOnceWhereverItIsCut)
{
    // Each case lists the prefixes of the listing after which the printer pauses.
    struct Case {
        const char* name;
        std::vector<std::string> cutAfter;
    };
    const Case cases[] = {
        {"inside the free-memory line", {"1024 KB fr"}},
        {"inside the object's name and the free-memory line", {"XKB fr", "1024 KB fr"}},
        {"right after the object's line", {"XKB free  LBL  1 KB\r\n"}},
        {"between the free-memory line's CR and LF", {"1024 KB free\r"}},
        {"before the free-memory line", {"AFTER  LBL  1 KB\r\n"}},
    };
    directory->Add("LBL", "XKB free", 1);
    directory->Add("LBL", "AFTER", 1);
    directory->SetFreeKb(1024);
    // Far longer than the pauses below, so that a read waiting for it shows plainly.
    page->DirectoryReplyTimeoutMs = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReplyCuts cuts;
        cuts.after = c.cutAfter;
        cuts.pauseMs = 300;
        printer.SetReplyCuts(cuts);
        const auto start = std::chrono::steady_clock::now();
        page->Btn_RefreshClick();
        const auto took = std::chrono::steady_clock::now() - start;
        // The printer made every cut the case asked for, so the case tested what it names.
        EXPECT_EQ(printer.LastReplyCuts().size(), c.cutAfter.size());
        printer.SetReplyCuts(sim::ReplyCuts{});
        // Complete means the read ended on the listing's own end, not on silence or the time-out.
        EXPECT_EQ(FerrunPrinter().LastWaitEnd, WaitEnd::Complete) << "the read waited for the printer to fall silent";
        // The whole refresh finishes before the inactivity wait could have run out.
        EXPECT_LT(took, std::chrono::milliseconds(page->DirectoryReplyTimeoutMs));
        EXPECT_EQ(Children(0), (std::vector<std::string>{"XKB free   (1 KB)", "AFTER   (1 KB)"}));
        EXPECT_EQ(Children(8), (std::vector<std::string>{"Memory: 1024 KB free"}));
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(MessageTexts());
        messages.clear();
    }
}

// A listing cut at random places with random pauses (seeded: a failing seed repeats) gives the
// same tree as the whole listing.
TEST_F(DownloadPageTest, ListingCutAtRandomGivesTheWholeTree)
{
    // Thirty objects alternate between labels, for even i, and pictures, for odd i, sized 1000 to
    // 1029 bytes.
    directory->Add("LBL", "XKB free", 1);
    for (int i = 0; i < 30; ++i) directory->Add(i % 2 ? "IMG" : "LBL", "OBJECT" + std::to_string(i), 1000 + i);
    directory->Add("DBF", "LAST", 1);
    // The uncut listing gives the tree every cut run must match.
    page->Btn_RefreshClick();
    std::vector<std::vector<std::string>> whole;
    for (int root = 0; root < 9; ++root) whole.push_back(Children(root));
    ASSERT_EQ(whole[8], (std::vector<std::string>{"Memory: 2048 KB free"}));
    for (uint64_t seed = 1; seed <= 15; ++seed) {
        // Each seed gives a repeatable set of cuts; the failure message prints the cuts the
        // printer made.
        printer.SetReplyCuts(sim::ReplyCuts::Random(seed, 12, 3));
        page->Btn_RefreshClick();
        for (int root = 0; root < 9; ++root) {
            EXPECT_EQ(Children(root), whole[root]) << "seed " << seed << ", root " << root << ", cut at "
                                                   << ::testing::PrintToString(printer.LastReplyCuts());
        }
    }
    // Cuts are cleared so later tests get whole listings.
    printer.SetReplyCuts(sim::ReplyCuts{});
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(MessageTexts());
}

TEST_F(DownloadPageTest, DeleteSendsTheNodesCommandAndRereads)
{
    directory->Add("LBL", "KEEP", 1);
    directory->Add("LBL", "GONE", 1);
    directory->Add("TTF", "XArial", 1);
    directory->Add("TTF", "YTimes", 1);
    page->Btn_RefreshClick();

    // The second label, GONE, is deleted by name with ~MDELF.
    Select(0, 1);
    page->Btn_DelClick();
    EXPECT_TRUE(HasLine(printer, "~MDELF,GONE"));
    EXPECT_EQ(Children(0), (std::vector<std::string>{"KEEP   (1 KB)"}));

    // The font named XArial is deleted by its first character, X, with ~MDELC.
    Select(4, 0);  // a TrueType font goes by its ID alone
    page->Btn_DelClick();
    EXPECT_TRUE(HasLine(printer, "~MDELC,X"));
    EXPECT_EQ(Children(4), (std::vector<std::string>{"YTimes   (1 KB)"}));

    // A root, or the free-memory line, sends nothing at all.
    const size_t connections = printer.ConnectionCount();
    page->TreeView1->setCurrentItem(page->RootItem(0));
    page->Btn_DelClick();
    Select(8, 0);
    page->Btn_DelClick();
    EXPECT_EQ(printer.ConnectionCount(), connections);
    EXPECT_EQ(Children(0), (std::vector<std::string>{"KEEP   (1 KB)"}));
}

TEST_F(DownloadPageTest, NamesThatWouldCarryCommandsAreNeverSentInDeletes)
{
    // A comma and an asterisk in a name: neither delete command is sent, and both objects stay on
    // the printer.
    directory->Add("LBL", "A,B", 1);
    directory->Add("DBF", "X*", 1);
    page->Btn_RefreshClick();
    printer.ClearReceived();
    Select(0, 0);
    page->Btn_DelClick();
    Select(6, 0);
    page->Btn_DelClick();
    for (const std::string& line : printer.Lines()) EXPECT_EQ(line.find("~MDEL"), std::string::npos) << line;
    EXPECT_EQ(directory->Objects().size(), 2u);
    // Each refusal is said, naming the object.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].text.indexOf(QStringLiteral("\"A,B\"")), -1) << messages[0].text.toStdString();
    EXPECT_NE(messages[1].text.indexOf(QStringLiteral("\"X*\"")), -1) << messages[1].text.toStdString();
    EXPECT_TRUE(page->Btn_Del->isEnabled());
}

// A printer that cannot be reached when deleting: the page says so and keeps its tree.
TEST_F(DownloadPageTest, DeletesToAnUnreachablePrinterSaySo)
{
    directory->Add("LBL", "KEEP", 1);
    page->Btn_RefreshClick();
    // Both the single delete and Delete All meet the port with no listener, in that order.
    RememberNetworkPort(FreeTcpPort());
    Select(0, 0);
    page->Btn_DelClick();
    page->Btn_DelAllClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Delete File : the printer connection cannot be opened.",
                                                        "Delete All : the printer connection cannot be opened."}));
    EXPECT_EQ(Children(0), (std::vector<std::string>{"KEEP   (1 KB)"}));
    EXPECT_EQ(directory->Objects().size(), 1u);
}

// Delete All sends ~MDEL* and empties every object root with no confirmation dialog, as execCount
// stays zero.
TEST_F(DownloadPageTest, DeleteAllEmptiesThePrinterWithoutAsking)
{
    directory->Add("LBL", "ONE", 1);
    directory->Add("IMG", "TWO", 1);
    page->Btn_RefreshClick();
    page->Btn_DelAllClick();
    EXPECT_TRUE(HasLine(printer, "~MDEL*"));
    EXPECT_TRUE(directory->Objects().empty());
    for (int root = 0; root < 8; ++root) EXPECT_TRUE(Children(root).empty()) << root;
    EXPECT_EQ(Children(8).size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(execCount, 0);
}

TEST_F(DownloadPageTest, FullRunSendsEachEntryOnItsConnections)
{
    const std::string label = "^Q25,3\r\n^W50\r\nE\r\n";
    // The DBF header holds binary bytes, so the length 6 is given to keep it exact.
    const std::string dbf = std::string("DBF\x03\x01\x02", 6) + std::string(2000, 'd');
    const std::string csv = "1\tone\r\n2\ttwo\r\n";
    const std::string any = std::string(1025, 'a');
    // A 5 by 3 white picture with one black pixel, saved as BMP for the picture button.
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(1, 1, qRgb(0, 0, 0));
    const std::string picPath = folder.path() + "/pic.bmp";
    ASSERT_TRUE(picture.save(QString::fromStdString(picPath), "BMP"));

    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("label.cmd", label));
    AddThrough(&TFerrunFrame::BitBtn_ImgClick, picPath);
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.File("data.dbf", dbf));
    // The delimiter form is answered with index 3, which entry 3 records as a tab.
    exec = [](QDialog* d) {
        auto* form = dynamic_cast<TSelectDelimiterForm*>(d);
        if (!form) return int(QDialog::Rejected);
        form->Cbo_Delimiter->setCurrentIndex(3);
        return int(QDialog::Accepted);
    };
    // An upper-case .CSV extension still gives the CSV type.
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.File("table.CSV", csv));
    const std::string notePath = folder.File("note.txt", "short");
    AddThrough(&TFerrunFrame::BitBtn_TxtClick, notePath);
    AddThrough(&TFerrunFrame::BitBtn_AnyClick, folder.File("other.bin", any));
    ASSERT_EQ(DownloadList.Count(), 6u) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(DownloadList.DownloadTypes, (std::vector<std::string>{"LBL", "IMG", "DBF", "CSV", "TXT", "ANY"}));
    EXPECT_EQ(DownloadList.DownloadNames, (std::vector<std::string>{"label", "pic", "data", "table", "note", "other"}));
    EXPECT_EQ(DownloadList.DownloadExtras[3], "\t");
    // The text entry records its size when added: the five bytes of "short".
    EXPECT_EQ(DownloadList.DownloadSizes[4], 5);
    EXPECT_EQ(page->Grid_Download->rowCount(), 6);
    // The grid's first column numbers rows from 1.
    EXPECT_EQ(page->Grid_Download->item(5, 0)->text(), QStringLiteral("6"));
    EXPECT_EQ(page->Grid_Download->item(3, 3)->text().toStdString(), folder.path() + "/table.CSV");

    // The text grows after it was added: the size announced is that of the bytes sent.
    const std::string note = std::string(42, 'n');
    // The note grows to 42 bytes after it was listed; its header announces 00000042, the bytes
    // sent, not the 5 recorded.
    WriteFile(notePath, note);

    printer.ClearReceived();
    page->Btn_DownloadClick();

    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download Complete!!"}));
    EXPECT_EQ(DownloadList.Count(), 0u);
    // An empty list still leaves one grid row.
    EXPECT_EQ(page->Grid_Download->rowCount(), 1);

    QString why;
    // The test converts the picture itself to learn the bytes the run must send and leave in
    // Temp/999.bmp.
    const QByteArray bmp = MonoBmpFromFile(QString::fromStdString(picPath), &why);
    ASSERT_FALSE(bmp.isEmpty());
    const std::string bmpBytes(bmp.constData(), static_cast<size_t>(bmp.size()));
    EXPECT_EQ(ReadFile(folder.path() + "/Temp/999.bmp"), bmpBytes);
    // Each element is what one connection received: a command header and its file's bytes go on
    // separate connections, the ANY entry sends only its bytes, and a final connection rereads the
    // directory.
    const std::vector<std::string> expected = {
        "\r\n~MDELF,label\r\n^Flabel\r\n",
        label,
        "\r\n\r\n~MDELG,pic\r\n\r\n\r\n~EB,pic," + std::to_string(bmp.size()) + "\r\n",
        bmpBytes,
        "\r\n~MDELD,data\r\n\r\n~L,DBASE,data," + std::to_string(dbf.size()) + "\r\n",
        dbf,
        "\r\n~MDELD,table\r\n\r\n^XSET,CSV,DELIMITER,\t\r\n\r\n~L,DBASECSV,table," + std::to_string(csv.size()) + "\r\n",
        csv,
        "\r\n~MDELT,note\r\n~MSETT,note\r00000042",
        note,
        any,
        "\r\n~MDIR\r\n\r\n",
    };
    // The printer may still be reading when the click returns, so the test waits for every
    // expected byte first.
    size_t total = 0;
    for (const auto& e : expected) total += e.size();
    ASSERT_TRUE(printer.WaitForReceived(total, kEventWaitMs));
    // Sorted on both sides, since the order of the connections is not asserted.
    EXPECT_EQ(Sorted(printer.ReceivedPerConnection()), Sorted(expected));

    // The tree shows the printer's directory after the run.
    EXPECT_EQ(Children(0), (std::vector<std::string>{"label   (1 KB)"}));
    EXPECT_EQ(Children(1), (std::vector<std::string>{"pic   (1 KB)"}));
    EXPECT_EQ(Children(6), (std::vector<std::string>{"data   (2 KB)", "table   (1 KB)"}));
    EXPECT_EQ(Children(7), (std::vector<std::string>{"note   (1 KB)"}));
}

TEST_F(DownloadPageTest, FailedEntryStopsTheRunAndStaysInTheList)
{
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("first.cmd", "^L\r\nE\r\n"));
    const std::string vanishing = folder.File("second.cmd", "^L\r\nE\r\n");
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, vanishing);
    AddThrough(&TFerrunFrame::BitBtn_AnyClick, folder.File("third.bin", "xyz"));
    ASSERT_EQ(DownloadList.Count(), 3u);
    // The second file is removed after listing, so the run sends the first and fails on the
    // second.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(vanishing)));

    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_NE(messages[0].text.toStdString().find("second"), std::string::npos) << messages[0].text.toStdString();
    // The sent entry leaves the list; the failed one and those after it stay, in order.
    EXPECT_EQ(DownloadList.DownloadNames, (std::vector<std::string>{"second", "third"}));
    EXPECT_EQ(page->Grid_Download->rowCount(), 2);
    EXPECT_EQ(page->Grid_Download->item(0, 2)->text(), QStringLiteral("second"));
    EXPECT_TRUE(HasLine(printer, "^Ffirst"));
    EXPECT_FALSE(HasLine(printer, "^Fsecond"));
    EXPECT_TRUE(page->Btn_Download->isEnabled());

    // Without a connection nothing goes out and nothing leaves the list.
    messages.clear();
    // With no listener the run stops before the same entry and removes nothing.
    RememberNetworkPort(FreeTcpPort());
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find("second"), std::string::npos);
    EXPECT_EQ(DownloadList.Count(), 2u);
}

// A file whose size the system does not know (a /proc file, which the system calls a regular
// file) is refused, saying so, when it would join the download list and when the firmware
// button is given it; an entry that names one stops the run with that reason and stays listed.
// Nothing of it reaches the printer.
TEST_F(DownloadPageTest, FilesWhoseSizeTheSystemDoesNotKnowAreRefusedSayingSo)
{
    const std::string proc = "/proc/self/status";
    // The system calls the /proc file regular, so only its unknown size can refuse it.
    ASSERT_TRUE(platform::IsRegularFile(proc));
    const std::string refusal = proc + " is a file whose size the system does not know (as those under /proc "
                                       "are); only files of a known size are read.";
    // Connections are counted to show that no refusal reaches the printer.
    const size_t connections = printer.ConnectionCount();
    AddThrough(&TFerrunFrame::BitBtn_AnyClick, proc);
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, proc);
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, proc);
    // The firmware button refuses the same file with the same message, the fourth one.
    files.push_back(QString::fromStdString(proc));
    page->Btn_FWClick();
    EXPECT_EQ(DownloadList.Count(), 0u);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>(4, refusal)));
    EXPECT_TRUE(page->Btn_FW->isEnabled());
    EXPECT_EQ(printer.ConnectionCount(), connections);

    messages.clear();
    // Appended directly, past the checks of the add buttons, so the run itself meets the file.
    DownloadList.Append(downloadtype::Any, "status", proc, 0, std::string());
    page->RefreshDownloadGrid();
    page->Btn_DownloadClick();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download of " + std::string(downloadtype::Any) +
                                                        " \"status\" (" + proc + ") failed: " + refusal +
                                                        "\nIt and the entries after it stay in the download list."}));
    EXPECT_EQ(DownloadList.Count(), 1u);
    // Only the tree is read again after the failed run.
    EXPECT_EQ(printer.Received(), "\r\n~MDIR\r\n\r\n");
    EXPECT_TRUE(page->Btn_Download->isEnabled());
}

TEST_F(DownloadPageTest, PictureRunStopsWhenTheTempFolderCannotBeMade)
{
    // A regular file named Temp stands where the picture conversion needs a folder.
    WriteFile(folder.path() + "/Temp", "a file where the folder should be");
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const std::string picPath = folder.path() + "/p.bmp";
    ASSERT_TRUE(picture.save(QString::fromStdString(picPath), "BMP"));
    AddThrough(&TFerrunFrame::BitBtn_ImgClick, picPath);
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find("Cannot creat " + folder.path() + "/Temp"), std::string::npos);
    EXPECT_EQ(DownloadList.Count(), 1u);
    // The picture's command never reaches the printer, and the entry stays listed.
    EXPECT_FALSE(HasLine(printer, "~EB,p,70"));
}

TEST_F(DownloadPageTest, AddingRefusesNamesAndSizesThePrinterCannotTake)
{
    // Each case gives the add button, the file's name and bytes, whether it joins the list and the
    // name it is listed under.
    struct Case {
        void (TFerrunFrame::*handler)();
        std::string file;
        std::string bytes;
        bool added;
        std::string name;
    } cases[] = {
        {&TFerrunFrame::BitBtn_CmdClick, "a,b.cmd", "x", false, ""},
        {&TFerrunFrame::BitBtn_CmdClick, "what?.cmd", "x", false, ""},
        {&TFerrunFrame::BitBtn_AnyClick, "star*.bin", "x", false, ""},
        {&TFerrunFrame::BitBtn_AnyClick, "line\rbreak.bin", "x", false, ""},
        {&TFerrunFrame::BitBtn_AnyClick, "euro\xE2\x82\xAC.bin", "x", false, ""},  // not in the printer's code page
        {&TFerrunFrame::BitBtn_TxtClick, "empty.txt", "", false, ""},
        {&TFerrunFrame::BitBtn_TxtClick, std::string(120, 'n') + ".txt", "x", false, ""},
        {&TFerrunFrame::BitBtn_TxtClick, std::string(119, 'n') + ".txt", "x", true, std::string(119, 'n')},
        {&TFerrunFrame::BitBtn_CmdClick, "two.dots.cmd", "x", true, "two.dots"},
        {&TFerrunFrame::BitBtn_CmdClick, "\xC3\xBC" "ber.cmd", "x", true, "\xFC" "ber"},
    };
    for (const Case& c : cases) {
        DownloadList.Clear();
        messages.clear();
        AddThrough(c.handler, folder.File(c.file, c.bytes));
        EXPECT_EQ(DownloadList.Count(), c.added ? 1u : 0u) << c.file;
        EXPECT_EQ(messages.empty(), c.added) << c.file;
        if (c.file.find("euro") == 0) {
            EXPECT_NE(messages.at(0).text.indexOf(QStringLiteral("code page")), -1);
        }
        // Guarded so a case that failed to add does not index an empty list.
        if (c.added && DownloadList.Count() == 1) {
            EXPECT_EQ(DownloadList.DownloadNames[0], c.name);
        }
    }
    // A cancelled file dialog adds nothing.
    DownloadList.Clear();
    // No queued file: the dialog returns empty and nothing is added, yet the request's filter is
    // still recorded.
    page->BitBtn_CmdClick();
    EXPECT_EQ(DownloadList.Count(), 0u);
    EXPECT_EQ(fileRequests.back().filter, QStringLiteral("Cmd File (*.cmd)"));
}

TEST_F(DownloadPageTest, DatabaseFilesAskForTheDelimiterAndWarnAboutSize)
{
    std::vector<std::string> dialogsSeen;
    int answerDelimiter = QDialog::Accepted;
    int answerWarning = QDialog::Accepted;
    // Dialogs are told apart by their type; the size warning reuses the font-name form with its
    // font list hidden.
    exec = [&](QDialog* d) {
        if (auto* warning = dynamic_cast<TfrmInputTTFontName*>(d)) {
            dialogsSeen.push_back("warning:" + warning->windowTitle().toStdString() + ":" +
                                  warning->lbLabel->text().toStdString());
            EXPECT_TRUE(warning->Cbo_FontNameList->isHidden());
            return answerWarning;
        }
        if (auto* form = dynamic_cast<TSelectDelimiterForm*>(d)) {
            dialogsSeen.push_back("delimiter:" + form->windowTitle().toStdString());
            EXPECT_EQ(form->Cbo_Delimiter->currentIndex(), 0);
            return answerDelimiter;
        }
        return int(QDialog::Rejected);
    };
    // A DBF asks nothing; a CSV of exactly 1,000,000 bytes asks only for the delimiter; one of
    // 1,000,001 bytes warns first, then asks.
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.File("plain.dbf", "x"));
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.File("upper.CSV", std::string(1000000, 'c')));
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.File("big.csv", std::string(1000001, 'c')));
    EXPECT_EQ(dialogsSeen, (std::vector<std::string>{"delimiter:Please Select CSV Delimiter",
                                                     "warning:Warning:The File Size > 1M bytes!!",
                                                     "delimiter:Please Select CSV Delimiter"}));
    EXPECT_EQ(DownloadList.DownloadTypes, (std::vector<std::string>{"DBF", "CSV", "CSV"}));
    // The delimiter form opens at index 0, and taking that default records a comma.
    EXPECT_EQ(DownloadList.DownloadExtras, (std::vector<std::string>{"", ",", ","}));

    // Rejecting the warning stops before the delimiter is asked; rejecting the delimiter adds
    // nothing; the count stays 3.
    answerWarning = QDialog::Rejected;
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.path() + "/big.csv");
    answerDelimiter = QDialog::Rejected;
    AddThrough(&TFerrunFrame::BitBtn_DBFClick, folder.path() + "/upper.CSV");
    EXPECT_EQ(DownloadList.Count(), 3u);
}

TEST_F(DownloadPageTest, DeleteAndClearAllWorkOnTheGridRows)
{
    // Deleting from the empty grid leaves its one row.
    page->Btn_DelObjectClick();  // the empty grid
    EXPECT_EQ(page->Grid_Download->rowCount(), 1);
    for (const char* f : {"a.cmd", "b.cmd", "c.cmd"}) AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File(f, "x"));
    // Row 1 is b; its name, path and size all leave the parallel vectors, and the rows are
    // renumbered 1 and 2.
    page->Grid_Download->selectRow(1);
    page->Btn_DelObjectClick();
    EXPECT_EQ(DownloadList.DownloadNames, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(DownloadList.DownloadPaths.size(), 2u);
    EXPECT_EQ(DownloadList.DownloadSizes.size(), 2u);
    ASSERT_EQ(page->Grid_Download->rowCount(), 2);
    EXPECT_EQ(page->Grid_Download->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(page->Grid_Download->item(1, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(page->Grid_Download->item(1, 2)->text(), QStringLiteral("c"));
    page->Btn_ClearAllClick();
    EXPECT_EQ(DownloadList.Count(), 0u);
    EXPECT_EQ(page->Grid_Download->rowCount(), 1);
    // Clearing keeps the grid's header texts.
    EXPECT_EQ(page->Grid_Download->horizontalHeaderItem(3)->text(), QStringLiteral("Original File"));
}

TEST_F(DownloadPageTest, SameNameTwiceIsSentTwice)
{
    // The second write replaces the file's content, yet both entries stay and each sends its own
    // delete.
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("dup.cmd", "A\r\n"));
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, folder.File("dup.cmd", "B\r\n"));
    page->Btn_DownloadClick();
    const auto lines = printer.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "~MDELF,dup"), 2);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download Complete!!"}));
}

TEST_F(DownloadPageTest, FirmwareButtonReportsWhatTheThreadDid)
{
    std::string image;
    for (int i = 0; i < 2500; ++i) image.push_back(static_cast<char>('A' + i % 26));
    const std::string path = folder.File("main.bin", image);
    bool pageDisabledMeanwhile = false;
    // The probe fires during the click, so it sees the buttons only while the page runs an event
    // loop during the send.
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!page->Btn_FW->isEnabled() && !page->Btn_Download->isEnabled()) pageDisabledMeanwhile = true;
    });
    probe.start();
    files.push_back(QString::fromStdString(path));
    page->Btn_FWClick();
    probe.stop();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download F/W is Complete."}));
    EXPECT_EQ(fileRequests.back().filter, QStringLiteral("*.bin (binary file) (*.bin);;All files (*)"));
    // The header is built independently of the page to find it in what the printer got.
    const QByteArray header = FirmwareHeader(static_cast<qint64>(image.size()));
    ASSERT_TRUE(printer.WaitForReceived(static_cast<size_t>(header.size()) + image.size(), 5000));
    const std::string received = printer.Received();
    EXPECT_NE(received.find(std::string(header.constData(), static_cast<size_t>(header.size()))), std::string::npos);
    EXPECT_NE(received.find(image), std::string::npos);
    EXPECT_TRUE(pageDisabledMeanwhile);
    EXPECT_TRUE(page->Btn_FW->isEnabled());

    // An empty file is refused before anything is sent: there is no firmware in it.
    messages.clear();
    // An empty image is refused before any connection opens.
    const size_t connections = printer.ConnectionCount();
    const std::string empty = folder.File("empty.bin", "");
    files.push_back(QString::fromStdString(empty));
    page->Btn_FWClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(messages[0].text.toStdString(), "The file " + empty + " is empty: there is no firmware to send.");
    EXPECT_EQ(printer.ConnectionCount(), connections);

    // A printer that cannot be reached: a failure, never "Complete".
    messages.clear();
    RememberNetworkPort(FreeTcpPort());
    files.push_back(QString::fromStdString(path));
    page->Btn_FWClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(messages[0].text.toStdString().find("Complete"), std::string::npos);
}

// The firmware button sends the image as it was read when the button was pressed: the file
// truncated or half rewritten while the thread sends it (a throttled serial printer, so the
// change lands early) changes nothing the printer gets, the check word included, and the page
// says "Complete" for exactly that image.
TEST_F(DownloadPageTest, FirmwareFileChangedDuringTheSendReachesNoPrinter)
{
    SetUpdateFactoryPcFlag(0);
    sim::Printer serial;
    RememberComPort(serial.OpenPty());
    // The serial printer reads slowly, so the send lasts long enough for the file to change under
    // it.
    serial.SetReadRate(128 * 1024);
    std::string image(256 * 1024, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>('A' + (i * 13 + i / 1000) % 26);
    const QByteArray header = FirmwareHeader(static_cast<qint64>(image.size()));
    // The check word trails the image high byte first.
    const uint16_t crc = UpdateCrc16Of(image.data(), image.size());
    const std::string trailer{static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
    // The image's offset in the serial stream and the exact total the printer must receive, check
    // word included.
    const size_t imageAt = 20 + static_cast<size_t>(header.size()) + 2;
    const size_t total = imageAt + image.size() + 2 + 128;

    struct Change {
        const char* name;
        std::function<void(const std::string& path)> apply;
    };
    const Change changes[] = {
        {"truncated to 0", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"truncated to half",
         [&](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(image.size() / 2)), 0); }},
        {"second half rewritten in place",
         [&](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const std::string other(image.size() / 2, 'z');
             ASSERT_EQ(::pwrite(fd, other.data(), other.size(), static_cast<off_t>(image.size() / 2)),
                       static_cast<ssize_t>(other.size()));
             ::close(fd);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("main.bin", image);
        serial.ClearReceived();
        messages.clear();
        bool changed = false;
        bool changedMidRun = false;
        QTimer watch;
        // Every 5 ms the watch waits for 32 KiB to arrive, then changes the file once; a disabled
        // button at that moment proves the send was still running.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (changed || serial.Received().size() < 32 * 1024) return;
            changed = true;
            changedMidRun = !page->Btn_FW->isEnabled();
            c.apply(path);
        });
        watch.start(5);
        files.push_back(QString::fromStdString(path));
        page->Btn_FWClick();
        watch.stop();
        EXPECT_TRUE(changedMidRun) << "the change did not land during the send";
        EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Download F/W is Complete."}));
        ASSERT_TRUE(serial.WaitForReceived(total, kEventWaitMs));
        const std::string got = serial.Received();
        ASSERT_EQ(got.size(), total);
        // The printer got the image as read at the click, whatever the change did to the file.
        EXPECT_TRUE(got.compare(imageAt, image.size(), image) == 0) << "another image than the one read at the start";
        EXPECT_EQ(got.substr(imageAt + image.size(), 2), trailer);
    }

    // A file that changes while the button reads it is refused, naming it; nothing is sent.
    const std::string path = folder.File("growing.bin", std::string(3 * platform::kReadOncePiece, 'g'));
    // Static, so the captureless hook can reach it; the hook grows the file once on its first
    // piece and clears the name, so an empty name afterwards proves the growth happened during the
    // read.
    static std::string growing;
    growing = path;
    platform::SetReadOnceHook([](const std::string& p, size_t) {
        if (p != growing) return;
        growing.clear();
        FILE* f = std::fopen(p.c_str(), "ab");
        if (!f) return;
        std::fputs("more", f);
        std::fclose(f);
    });
    serial.ClearReceived();
    messages.clear();
    files.push_back(QString::fromStdString(path));
    page->Btn_FWClick();
    // The hook is removed before the assertions so no later read sees it.
    platform::SetReadOnceHook(nullptr);
    EXPECT_TRUE(growing.empty()) << "the file was not changed during the read";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(messages[0].text.toStdString(), "The file " + path + " changed while it was being read (it grew). "
                                              "Nothing was sent; try again once the file is complete.");
    EXPECT_TRUE(page->Btn_FW->isEnabled());
    EXPECT_TRUE(serial.Received().empty());
}

// The picture conversion and the prepared fonts use the program's "Temp" folder: a link in its
// place is refused with a message naming it, and nothing lands where the link leads.
TEST_F(DownloadPageTest, TempFolderThatIsALinkIsRefused)
{
    const std::string elsewhere = folder.path() + "/elsewhere";
    MakeDirs(elsewhere);
    // Temp is a link to a real folder elsewhere.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder.path() + "/Temp").c_str()), 0);
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const std::string picPath = folder.path() + "/p.bmp";
    ASSERT_TRUE(picture.save(QString::fromStdString(picPath), "BMP"));
    AddThrough(&TFerrunFrame::BitBtn_ImgClick, picPath);
    // A prepared font listed while "Temp" was a folder, sent after it became a link.
    WriteFile(elsewhere + "/Medrix_VA.Bin", "~MDELE,A\r\nFONT FROM ELSEWHERE");
    DownloadList.Append(downloadtype::Fnt, "VA", folder.path() + "/Temp/Medrix_VA.Bin", 30, std::string());
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    const std::string text = messages[0].text.toStdString();
    EXPECT_NE(text.find(folder.path() + "/Temp is a symbolic link; folders are never followed through links here."),
              std::string::npos)
        << text;
    // The conversion wrote nothing where the link leads.
    EXPECT_FALSE(FileExists(elsewhere + "/999.bmp"));
    EXPECT_FALSE(HasLine(printer, "~EB,p,70"));

    messages.clear();
    // Removing the picture leaves the font as the only entry, so the second run meets the link
    // through the font's path.
    DownloadList.Remove(0);
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.toStdString().find(folder.path() + "/Temp is a symbolic link"), std::string::npos)
        << messages[0].text.toStdString();
    // None of the font's content was sent, and the entry stays listed.
    EXPECT_EQ(printer.Received().find("FONT FROM ELSEWHERE"), std::string::npos);
    EXPECT_EQ(DownloadList.Count(), 1u);
}

// A named pipe where a file should be is refused at once, never waited on: when it is added, when
// it is sent as firmware, and when it took the place of a listed file before the run.
TEST_F(DownloadPageTest, NamedPipesInPlaceOfFilesAreRefusedWithoutWaiting)
{
    const std::string pipe = folder.path() + "/pipe.bin";
    // A named pipe would block a plain open with no writer, so each step must refuse it without
    // reading it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    AddThrough(&TFerrunFrame::BitBtn_AnyClick, pipe);
    EXPECT_EQ(DownloadList.Count(), 0u);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Cannot read " + pipe + "."}));

    messages.clear();
    files.push_back(QString::fromStdString(pipe));
    page->Btn_FWClick();
    // The firmware button gives its own wording for the same pipe.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{pipe + " is not a regular file."}));
    EXPECT_TRUE(page->Btn_FW->isEnabled());

    messages.clear();
    const std::string listed = folder.File("listed.cmd", "^L\r\nE\r\n");
    AddThrough(&TFerrunFrame::BitBtn_CmdClick, listed);
    ASSERT_EQ(DownloadList.Count(), 1u);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(listed)));
    // The pipe takes the listed file's path after it was added, so only the run can notice it.
    ASSERT_EQ(::mkfifo(listed.c_str(), 0644), 0);
    page->Btn_DownloadClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_NE(messages[0].text.toStdString().find(listed + " is not a regular file."), std::string::npos)
        << messages[0].text.toStdString();
    EXPECT_EQ(DownloadList.Count(), 1u);
    EXPECT_FALSE(HasLine(printer, "^Flisted"));
}

}  // namespace
