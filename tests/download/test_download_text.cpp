// The download page's printer texts and drive layout, without widgets.
#include "pages/download/FerrunText.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/UDiskFormats.h"
#include "pages/download/UsbDisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each case gives a raw listing line, the type marker printed between name and size on it, and the
// tree text expected: the name, three blanks and the size in parentheses, with a trailing CR
// dropped. For example, "LABEL1  LBL  12 KB" becomes "LABEL1   (12 KB)".
TEST(DirectoryEntry, TreeTextPutsTheSizeInParentheses)
{
    // The marker is passed in, not found by the helper, so one helper serves every object type: "
    // TTF_TABLE " and " 24x24 " work like " LBL ".
    struct Case {
        const char* line;
        const char* marker;
        const char* text;
    } cases[] = {
        {"LABEL1  LBL  12 KB", " LBL ", "LABEL1   (12 KB)"},
        {"MY LABEL  LBL  3 KB", " LBL ", "MY LABEL   (3 KB)"},          // blanks inside a name stay
        {"PIC      IMG      120 KB\r", " IMG ", "PIC   (120 KB)"},       // runs of blanks before the size go
        {"A  TTF_TABLE  7 KB", " TTF_TABLE ", "A   (7 KB)"},
        {"1  24x24  968 KB", " 24x24 ", "1   (968 KB)"},
        {"NOBLANKKB", " LBL ", "NOBLAN KB)"},                            // no blank: the rest and " KB)"
        {"AB", " LBL ", "AB KB)"},                                       // two characters keep both
        {"ABC", " LBL ", " KB)"},                                        // three are dropped whole
        {"X LBL Y LBL 5 KB", " LBL ", "XY5 KB)"},                         // every occurrence of the marker goes
    };
    // The raw line is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(FormatDirectoryEntry(c.line, c.marker), c.text) << c.line;
}

// One printer reply holds one object of every type. The expected pairs give each line's root
// index, from 0 for labels to 8 for free memory, and both bitmap-font sizes share root 3. The
// title, "garbage line", the empty piece before the first CR LF and the second free-memory line
// give no node.
TEST(DirectoryEntry, ListingFilesEachLineUnderItsRoot)
{
    // The reply starts with a CR LF, so splitting it at CR LF gives an empty first piece, which
    // must not become a node.
    const std::string reply =
        "\r\nFILE LIST\r\n"
        "LBL1  LBL  1 KB\r\n"
        "PIC  IMG  4 KB\r\n"
        "V  FNT  9 KB\r\n"
        "1  16x16  258 KB\r\n"
        "2  24x24  968 KB\r\n"
        "TArial  TTF  300 KB\r\n"
        "TTable  TTF_TABLE  2 KB\r\n"
        "DATA  DBF  12 KB\r\n"
        "NOTE  TXT  1 KB\r\n"
        "garbage line\r\n"
        "Memory: 2048 KB free\r\n"
        "Memory: 1 KB free\r\n"
        "TAIL  LBL  2 KB";  // the piece after the last separator is a line too
    const std::vector<DirectoryNode> nodes = ParsePrinterDirectory(reply);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "LBL1   (1 KB)"},      {1, "PIC   (4 KB)"},          {2, "V   (9 KB)"},
        {3, "1   (258 KB)"},       {3, "2   (968 KB)"},          {4, "TArial   (300 KB)"},
        {5, "TTable   (2 KB)"},    {6, "DATA   (12 KB)"},        {7, "NOTE   (1 KB)"},
        {8, "Memory: 2048 KB free"}, {0, "TAIL   (2 KB)"}};
    // Sizes are asserted first, so the loop below can index both vectors without running past
    // either.
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].root, expected[i].first) << i;
        EXPECT_EQ(nodes[i].text, expected[i].second) << i;
    }
    // An empty reply gives no nodes at all, not one empty node.
    EXPECT_TRUE(ParsePrinterDirectory("").empty());
}

// The tree text is built in one pass: a line of 4 MiB, or one holding a marker a hundred thousand
// times, formats at once (inserting each character at the front took minutes).
TEST(DirectoryEntry, LongLinesFormatInOnePass)
{
    const std::string name(4 * 1024 * 1024, 'N');
    // The 4 MiB name must come back whole, so nothing may truncate long names.
    EXPECT_EQ(FormatDirectoryEntry(name + "  LBL  12 KB", " LBL "), name + "   (12 KB)");
    std::string markers;
    // 100000 markers make a 500000-character prefix, all of which has to go to leave "X 5 KB".
    for (int i = 0; i < 100000; ++i) markers += " LBL ";
    EXPECT_EQ(FormatDirectoryEntry(markers + "X 5 KB", " LBL "), "X   (5 KB)");
    // A marker that removing another one would make is not removed again.
    EXPECT_EQ(FormatDirectoryEntry("A LB LBL L 1 KB", " LBL "), "A LBL   (1 KB)");
}

// The cases fix the rule: a listing is complete once a line ending in "KB free" has its CR LF,
// wherever that line stands. "KB free" inside a name, or at the start of a line with more text
// after it, does not count, and an unfinished last line never does.
TEST(DirectoryEntry, ListingIsCompleteOnceItsFreeMemoryLineEnded)
{
    struct Case {
        const char* reply;
        bool complete;
    } cases[] = {
        {"FILE LIST\r\nA  LBL  1 KB\r\nMemory: 2048 KB free\r\n", true},
        {"Memory: 2048 KB free\r\n", true},
        {"FILE LIST\r\nA  LBL  1 KB\r\nMemory: 2048 KB free", false},      // its line end has not come
        {"FILE LIST\r\nA  LBL  1 KB\r\nMemory: 2048 KB fr", false},
        {"FILE LIST\r\nA  LBL  1 KB\r\n", false},
        {"", false},
        {"XKB free  LBL  1 KB\r\n", false},                                 // an object named so
        {"XKB free  LBL  1 KB\r\nMemory: 5 KB free\r\n", true},
        {"A  TXT  1 KB\r\nKB free  DBF  2 KB\r\nY  IMG  1 KB\r\n", false},
        {"A\r\nKB free\r\n", true},
    };
    for (const Case& c : cases) {
        // The answer on the whole text is the reference that every split feeding below must
        // reproduce.
        EXPECT_EQ(DirectoryListingComplete(c.reply), c.complete) << c.reply;
        // Fed in three pieces cut at every pair of places (the free-memory line and its CR LF
        // split every way), the watch agrees with the whole text at every step.
        const std::string text = c.reply;
        // first and second run over every pair with first <= second, so pieces may be empty. A
        // reply of n bytes gives (n+1)(n+2)/2 splits, each with a fresh watch.
        for (size_t first = 0; first <= text.size(); ++first) {
            for (size_t second = first; second <= text.size(); ++second) {
                DirectoryListingWatch watch;
                // Add returns whether everything fed so far makes a complete listing, so each step
                // is compared with DirectoryListingComplete on the same prefix.
                const bool a = watch.Add(text.substr(0, first));
                const bool b = watch.Add(text.substr(first, second - first));
                const bool all = watch.Add(text.substr(second));
                ASSERT_EQ(a, DirectoryListingComplete(text.substr(0, first))) << c.reply << " cut at " << first;
                ASSERT_EQ(b, DirectoryListingComplete(text.substr(0, second))) << c.reply << " cut at " << second;
                // When second equals the size, the last piece is empty, so this also shows that an
                // empty Add keeps the answer.
                ASSERT_EQ(all, c.complete) << c.reply << " cut at " << first << " and " << second;
            }
        }
    }
}

// A listing fed byte by byte: the free-memory line is found when its line end has come, and the
// work grows with the listing's length, not with its square.
TEST(DirectoryEntry, ListingWatchLooksAtEachPieceOnce)
{
    // Builds a listing of the given number of label lines plus the free-memory line and feeds it
    // one byte per Add. It stores the count of bytes fed when Add first returned true, and the
    // listing length. It returns the watch's Looked() count.
    auto feed = [](int lines, size_t* foundAt, size_t* size) {
        std::string listing = "FILE LIST\r\n";
        for (int i = 0; i < lines; ++i) listing += "NAME" + std::to_string(i) + "  LBL  12 KB\r\n";
        listing += "Memory: 2048 KB free\r\n";
        *size = listing.size();
        DirectoryListingWatch watch;
        *foundAt = 0;
        for (size_t i = 0; i < listing.size(); ++i) {
            // Each call gets a one-character string, the worst case for a watch that would rescan
            // what it holds.
            if (watch.Add(std::string(1, listing[i]))) {
                *foundAt = i + 1;
                break;
            }
        }
        // Looked() is read after the loop stops, so it counts the work up to the first true.
        return watch.Looked();
    };
    size_t foundSmall = 0, sizeSmall = 0, foundLarge = 0, sizeLarge = 0;
    const size_t small = feed(400, &foundSmall, &sizeSmall);
    // The runs differ tenfold in line count, so a cost growing with the square would show far more
    // in the larger one.
    const size_t large = feed(4000, &foundLarge, &sizeLarge);
    // Found at exactly the listing length: the LF that ends the free-memory line completes it, and
    // no earlier byte does.
    EXPECT_EQ(foundSmall, sizeSmall);
    EXPECT_EQ(foundLarge, sizeLarge);
    // The bound is two looks per byte. Rescanning the whole buffer on each one-byte Add would cost
    // about n*n/2 looks for n bytes: over 30 million for 8000 bytes.
    EXPECT_LE(small, 2 * sizeSmall);
    EXPECT_LE(large, 2 * sizeLarge);
}

// Refused names contain a comma, "?", "*" or a tab, or are empty. For TrueType fonts only the ID
// character counts, so "TArial, Bold" passes and ",Odd" does not. The "Memory" root, an unknown
// root and text without the size part are not refused.
TEST(DeleteCommand, RefusedNamesAreSaidWhyOthersAreNot)
{
    struct Case {
        const char* root;
        const char* node;
        bool refused;
    } cases[] = {
        {"Label", "LBL1   (1 KB)", false},
        {"Label", "A,B   (1 KB)", true},
        {"DBF", "WHAT?   (1 KB)", true},
        {"Text", "X*   (1 KB)", true},
        {"Graphic", "TAB\tNAME   (1 KB)", true},
        {"Label", "   (1 KB)", true},                   // no name to delete it by
        {"True Type Font", "TArial, Bold   (9 KB)", false},  // only the ID goes out
        {"True Type Font", ",Odd   (9 KB)", true},
        {"Memory", "Memory: 2048 KB free", false},        // deletes nothing, refuses nothing
        {"Label", "NO PARENTHESIS", false},
        {"Unknown", "A,B   (1 KB)", false},
    };
    for (const Case& c : cases) {
        const std::string why = DeleteRefusal(c.root, c.node);
        // A non-empty reason means refused. Its wording is checked only for the quoted name below.
        EXPECT_EQ(!why.empty(), c.refused) << c.root << " " << c.node;
        if (c.refused) {
            // Each refused case must also give an empty command, so nothing the refusal catches
            // reaches DeleteCommandFor's output.
            EXPECT_TRUE(DeleteCommandFor(c.root, c.node).empty()) << c.node;
        }
    }
    // The TrueType command carries only the node's first character, the font ID.
    EXPECT_EQ(DeleteCommandFor("True Type Font", "TArial, Bold   (9 KB)"), "~MDELC,T");
    // The reason quotes the name as it stands, here "A,B" in double quotes.
    EXPECT_NE(DeleteRefusal("Label", "A,B   (1 KB)").find("\"A,B\""), std::string::npos);
}

// Each root maps to its own letter after "~MDEL". The name is the text before the blanks and the
// size in parentheses, with inner blanks kept ("MY NOTE"). TrueType fonts and tables send their
// first character only. An empty string means no command.
TEST(DeleteCommand, EachRootDeletesByItsCommand)
{
    struct Case {
        const char* root;
        const char* node;
        const char* command;
    } cases[] = {
        {"Label", "LBL1   (1 KB)", "~MDELF,LBL1"},
        {"Graphic", "PIC   (4 KB)", "~MDELG,PIC"},
        {"Soft Font", "V   (9 KB)", "~MDELE,V"},
        {"Asian Font", "1   (258 KB)", "~MDELA,1"},
        {"True Type Font", "TArial   (300 KB)", "~MDELC,T"},  // the font ID alone
        {"TTF Table", "XTable   (2 KB)", "~MDELB,X"},
        {"DBF", "DATA   (12 KB)", "~MDELD,DATA"},
        {"Text", "MY NOTE   (1 KB)", "~MDELT,MY NOTE"},
        {"Memory", "Memory: 2048 KB free (x)", ""},
        {"Label", "NO PARENTHESIS", ""},
        {"Label", "   (1 KB)", ""},             // no name
        {"Label", "A,B   (1 KB)", ""},          // names that would carry another command
        {"Label", "*   (1 KB)", ""},
        {"DBF", "WHAT?   (1 KB)", ""},
        {"Unknown", "X   (1 KB)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DeleteCommandFor(c.root, c.node), c.command) << c.root << " " << c.node;
}

// A name with no problem gives an empty string. The code-page byte 0xE9 is accepted, while an
// empty name, a comma, "*", "?", CR, DEL and tab are not.
TEST(ObjectName, UnsafeAndOverlongNamesAreRefused)
{
    EXPECT_TRUE(ObjectNameProblem("LABEL_1", "LBL").empty());
    EXPECT_TRUE(ObjectNameProblem("caf\xE9", "LBL").empty());  // a code-page letter is fine
    for (const std::string& bad : {std::string(), std::string("A,B"), std::string("A*"), std::string("A?"),
                                  std::string("A\rB"), std::string("A\x7F"), std::string("A\tB")})
        EXPECT_FALSE(ObjectNameProblem(bad, "LBL").empty()) << bad;
    // The length limit depends on the type: a text object allows 119 characters and refuses 120,
    // while a label of 120 passes.
    EXPECT_TRUE(ObjectNameProblem(std::string(119, 'N'), "TXT").empty());
    EXPECT_FALSE(ObjectNameProblem(std::string(120, 'N'), "TXT").empty());
    EXPECT_TRUE(ObjectNameProblem(std::string(120, 'N'), "LBL").empty());
}

// Each type gets its own command list and raw pieces. "ANY" and "FNT" get neither, and the object
// name "N" shows up in every expected command.
TEST(Announcement, EachTypeAnnouncesItsObject)
{
    struct Case {
        const char* type;
        const char* delimiter;
        // int64_t because sizes may pass 2^31. The DBF case of 3000000000 must be printed in full.
        int64_t size;
        // For CSV, the chosen delimiter (tab or ";") goes into a setting command between the
        // delete and the load.
        std::vector<std::string> commands;
        // Raw pieces are empty for every type but TXT. Its pieces are the name line and the size
        // as eight zero-padded digits, so 42 becomes "00000042" and 99999998 still fits.
        std::vector<std::string> raw;
    } cases[] = {
        {"LBL", "", 10, {"\r\n~MDELF,N", "^FN"}, {}},
        {"TXT", "", 42, {"\r\n~MDELT,N"}, {"~MSETT,N\r", "00000042"}},
        {"TXT", "", 99999998, {"\r\n~MDELT,N"}, {"~MSETT,N\r", "99999998"}},
        {"IMG", "", 70, {"\r\n\r\n~MDELG,N", "\r\n\r\n~EB,N,70"}, {}},
        {"DBF", "", 3000000000LL, {"\r\n~MDELD,N", "\r\n~L,DBASE,N,3000000000"}, {}},
        {"CSV", "\t", 5, {"\r\n~MDELD,N", "\r\n^XSET,CSV,DELIMITER,\t", "\r\n~L,DBASECSV,N,5"}, {}},
        {"CSV", ";", 5, {"\r\n~MDELD,N", "\r\n^XSET,CSV,DELIMITER,;", "\r\n~L,DBASECSV,N,5"}, {}},
        {"ANY", "", 5, {}, {}},
        {"FNT", "", 5, {}, {}},
    };
    for (const Case& c : cases) {
        const Announcement a = AnnouncementFor(c.type, "N", c.size, c.delimiter);
        EXPECT_EQ(a.commands, c.commands) << c.type;
        EXPECT_EQ(a.rawPieces, c.raw) << c.type;
    }
}

// Indexes 0 to 3 give comma, semicolon, blank and tab. Index 4, past the list, gives the empty
// string.
TEST(Delimiter, ItemsMapToTheirCharacters)
{
    EXPECT_EQ(DelimiterOfIndex(0), ",");
    EXPECT_EQ(DelimiterOfIndex(1), ";");
    EXPECT_EQ(DelimiterOfIndex(2), " ");
    EXPECT_EQ(DelimiterOfIndex(3), "\t");
    EXPECT_EQ(DelimiterOfIndex(4), "");
}

// The file is a 512-byte block followed by 25 bytes of command text (4 line-end bytes, 17 command
// characters, 4 more), 537 in all. The ranges below cover the block without a gap.
TEST(DriveLayout, AutoCopyFileHasItsFixedBytes)
{
    const std::string f = UDiskAutoFileCopyBytes();
    // The size is asserted first, so no substr below starts past the end, where it would throw
    // std::out_of_range.
    ASSERT_EQ(f.size(), 537u);
    EXPECT_EQ(f.substr(0, 13), std::string("AutoFileCopy\0", 13));
    EXPECT_EQ(f.substr(13, 243), std::string(243, '\xFF'));
    EXPECT_EQ(f.substr(256, 12), std::string("LABEL\0\xFF\xFF\xFF\xFF\xFF\xFF", 12));
    EXPECT_EQ(f.substr(268, 8), std::string("\x19\x02\0\0\x19\0\0\0", 8));  // 537, then 25
    EXPECT_EQ(f.substr(276, 28), std::string(28, '\0'));
    EXPECT_EQ(f.substr(304, 4), std::string("\x00\x80\x80\x01", 4));
    EXPECT_EQ(f.substr(308, 202), std::string(202, '\xFF'));
    EXPECT_EQ(f.substr(510, 2), "\xAA\x55");
    EXPECT_EQ(f.substr(512), "\r\n\r\n~MCPY,d:*.*,f:*.*\r\n\r\n");
}

// Each type lands in its own folder under LABELDIR with a matching extension. CSV shares DBF's
// folder and ".DBF", Asian fonts go to "ASIAFONT" as ".AFNT", and TrueType tables go to "TTABLE".
// An unknown type gives "".
TEST(DriveLayout, ObjectFilesGoToTheirFolders)
{
    const std::string base = "/media/stick/LABELDIR";
    struct Case {
        const char* type;
        const char* path;
    } cases[] = {
        {"LBL", "/LBL/N.LBL"},   {"IMG", "/IMG/N.IMG"},       {"DBF", "/DBF/N.DBF"},
        {"CSV", "/DBF/N.DBF"},   {"FNT", "/FNT/N.FNT"},       {"ASIAN", "/ASIAFONT/N.AFNT"},
        {"TTF", "/TTF/N.TTF"},   {"TTF_TABLE", "/TTABLE/N.TTF_TABLE"}, {"TXT", "/TEXT/N.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(DriveTargetPath(base, c.type, "N"), base + c.path) << c.type;
    EXPECT_EQ(DriveTargetPath(base, "ANY", "N"), "");
    // No drive: nothing resolves to "/LABELDIR" or a relative path.
    EXPECT_EQ(LabelDirOf(""), "");
    // An empty drive root gives an empty label folder, and an empty base gives an empty target.
    EXPECT_EQ(DriveTargetPath(LabelDirOf(""), "LBL", "N"), "");
    // A trailing slash on the drive root is not doubled.
    EXPECT_EQ(LabelDirOf("/media/stick/"), "/media/stick/LABELDIR");
}

}  // namespace
