// The object files of the USB flash drive: header, every object type, the delimited table and the
// auto-copy file, against bytes written out by hand; and the parsers' answers to damaged files.
#include "common/support_tempdir.h"
#include "pages/download/AsianFontFormat.h"
#include "pages/download/Clsudisk.h"
#include "pages/download/FontFormats.h"
#include "pages/download/UDiskFormats.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <dirent.h>
#include <sys/stat.h>

namespace {

std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

std::string LE32(uint32_t v) { return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
std::string LE16(uint16_t v) { return Bytes({v & 0xFF, v >> 8}); }

// The header as the drive's printers read it, composed field by field.
std::string Header(const std::string& name, uint32_t total, uint32_t body, uint16_t type, uint16_t sub,
                   uint32_t parameter, int byte307 = 1)
{
    std::string h = name + '\0';
    h.resize(256, '\xFF');
    h += std::string("LABEL", 6) + std::string(6, '\xFF');
    h += LE32(total) + LE32(body) + LE16(type) + LE16(sub) + LE32(parameter);
    h += std::string(12, '\0') + std::string(8, '\0');
    h += Bytes({0x00, 0x80, 0x80, byte307});
    h += std::string(202, '\xFF');
    h += Bytes({0xAA, 0x55});
    return h;
}

TEST(UDiskHeader, InitialAndFinishedHeaders)
{
    const std::string initial = UDiskInitialHeader();
    ASSERT_EQ(512u, initial.size());
    EXPECT_EQ(std::string(296, '\xFF'), initial.substr(0, 296));
    EXPECT_EQ(LE16(0x7FFF) + LE16(0x7FFF) + LE16(0x7FFF) + LE16(0x7FFF), initial.substr(296, 8));
    EXPECT_EQ(std::string(208, '\xFF'), initial.substr(304));

    const std::string name255(255, 'n');
    const std::string h = UDiskHeader(name255, 612, 100, 5, -1, 0);
    EXPECT_EQ(Header(name255, 612, 100, 5, 0xFFFF, 0), h);
    EXPECT_THROW(UDiskHeader(std::string(256, 'n'), 612, 100, 5, -1, 0), std::runtime_error);
}

TEST(UDiskObjects, LabelTextAndTable)
{
    UDiskObject o = LabelObject("^Q25,3\r\n^W50\r\nE\r\n", "SHIP");
    EXPECT_EQ("^Q25,3\r\n^W50\r\n", o.body);
    EXPECT_EQ(Header("SHIP", 512 + 14, 14, 5, 0xFFFF, 0), o.header);
    // "E" only in the first byte, or nowhere: the label stays whole.
    EXPECT_EQ("Exyz", LabelObject("Exyz", "L").body);
    EXPECT_EQ("^Q25", LabelObject("^Q25", "L").body);

    o = TextObject("hello", "NOTE");
    EXPECT_EQ(Header("NOTE", 517, 5, 0, 0xFFFF, 0), o.header);
    EXPECT_EQ("hello", o.body);
    o = TableObject("a,b", "DATA");
    EXPECT_EQ(Header("DATA", 515, 3, 6, 0, 0), o.header);
}

// A one-bit BMP, rows stored bottom first as given, each padded to four bytes.
std::string MonoBmp(int width, const std::vector<std::string>& rows, bool blackFirst)
{
    const int stride = ((width + 31) / 32) * 4;
    std::string pixels;
    for (const std::string& row : rows) {
        std::string r = row;
        r.resize(stride, '\0');
        pixels += r;
    }
    std::string palette = blackFirst ? Bytes({0, 0, 0, 0, 255, 255, 255, 0}) : Bytes({255, 255, 255, 0, 0, 0, 0, 0});
    std::string bmp = "BM" + LE32(62 + pixels.size()) + LE32(0) + LE32(62);
    bmp += LE32(40) + LE32(width) + LE32(rows.size()) + LE16(1) + LE16(1) + LE32(0) + LE32(pixels.size()) +
           LE32(3780) + LE32(3780) + LE32(2) + LE32(0);
    return bmp + palette + pixels;
}

std::string Invert(const std::string& s)
{
    std::string r = s;
    for (char& c : r) c = static_cast<char>(~c);
    return r;
}

TEST(UDiskObjects, BitmapRowsMaskAndPadding)
{
    struct Case {
        int width;
        std::vector<std::string> inkRows;  // ink as 1, rows as the file stores them
        std::string body;
    };
    const std::vector<Case> cases = {
        // 12 pixels: two bytes a row, the second masked with 0xF0, no padding byte.
        {12, {Bytes({0x81, 0x8F}), Bytes({0xFF, 0xF0})},
         Bytes({0, 0x00, 12, 0x00, 2, 0x81, 0x80, 0xFF, 0xF0, 0, 0})},
        // 9 pixels: also two bytes, mask 0x80.
        {9, {Bytes({0x12, 0xC0})}, Bytes({0, 0x00, 9, 0x00, 1, 0x12, 0x80, 0, 0})},
        // 20 pixels: three bytes and a zero byte after each row; the stored width is 28.
        {20, {Bytes({0x01, 0x02, 0x3F})}, Bytes({0, 0x00, 28, 0x00, 1, 0x01, 0x02, 0x30, 0x00, 0, 0})},
    };
    for (const Case& c : cases) {
        // Ink at palette index 0 (black, white) as the format expects: the stored bits are paper.
        std::vector<std::string> paperRows;
        for (const std::string& r : c.inkRows) paperRows.push_back(Invert(r));
        const UDiskObject blackFirst = BitmapObject(MonoBmp(c.width, paperRows, true), "LOGO");
        EXPECT_EQ(c.body, blackFirst.body) << c.width;
        const int rows = static_cast<int>(c.inkRows.size());
        const int b = (c.width + 7) / 8;
        const uint32_t body = rows * (b + b % 2) + 7;
        EXPECT_EQ(Header("LOGO", body + 510, body, 1, 0, 0, 3), blackFirst.header) << c.width;
        // The same picture with the palette (white, black) gives the same object.
        EXPECT_EQ(c.body, BitmapObject(MonoBmp(c.width, c.inkRows, false), "LOGO").body) << c.width;
    }
}

TEST(UDiskObjects, BitmapThatIsNoOneBitPictureIsRefused)
{
    std::string bmp = MonoBmp(12, {Bytes({0, 0})}, true);
    EXPECT_THROW(BitmapObject(bmp.substr(0, 40), "X"), std::runtime_error);
    std::string eightBit = bmp;
    eightBit[28] = 8;
    EXPECT_THROW(BitmapObject(eightBit, "X"), std::runtime_error);
    EXPECT_THROW(BitmapObject(bmp.substr(0, bmp.size() - 3), "X"), std::runtime_error);
}

// The soft font of the format test: a blank (32) and an "A" (65) of 16 columns and 6 rows.
std::string SmallSoftFont()
{
    std::string d(64, '\0');
    d[7] = 8;   // baseline
    d[17] = 10; // pitch
    std::string f = "\r\n~MDELE,B\r\n~JB\n\x1b)s64W" + d;
    f += "\x1b*c32E\x1b(s26W" + Bytes({4, 0, 8, 1, 0, 0, 0, 8, 0, 8, 0, 8, 0, 10, 0, 20}) + std::string(10, '\0');
    f += "\x1b*c65E\x1b(s28W" + Bytes({4, 0, 8, 1, 0, 0, 0, 3, 0, 6, 0, 16, 0, 6, 0, 36});
    f += Bytes({0xC0, 0x00});
    for (int i = 0; i < 5; ++i) f += Bytes({0xFF, 0x00});
    return f + "AA\nBB\n";
}

TEST(UDiskObjects, SoftFontGolden)
{
    const UDiskObject o = SoftFontObject(SmallSoftFont(), "VB");
    std::string body = Bytes({0x00, 0x02});  // pitch / 4, big-endian
    body += LE16(8) + LE16(10) + LE16(8) + LE16(0) + LE16(5) + std::string(20, '\0');  // rows padded to even
    body += LE16(16) + LE16(6) + LE16(3) + LE16(2) + LE16(9) + Bytes({0xC0, 0x00});
    for (int i = 0; i < 5; ++i) body += Bytes({0xFF, 0x00});
    ASSERT_EQ(54u, body.size());
    body += std::string(512 - 54, '\xFF');
    std::string blocks, offsets;
    for (int code = 0; code < 512; ++code) {
        const bool stored = code == 32 || code == 65;
        blocks += stored ? LE16(0) : LE16(0xFFFF);
        offsets += code == 32 ? LE16(2) : code == 65 ? LE16(32) : LE16(0xFFFF);
    }
    body += blocks + offsets;
    EXPECT_EQ(body, o.body);
    EXPECT_EQ(Header("B", 512 + 2560, 2560, 2, 'B', 0), o.header);
}

TEST(UDiskObjects, SoftFontPaddingAtBlockBoundary)
{
    // One character of 1022 bytes of body after the pitch: 2 + 10 + 1012 = 1024, no padding;
    // one row byte more makes 1025 and 511 bytes of 0xFF.
    auto font = [](int rowBytes) {
        std::string d(64, '\0');
        d[17] = 8;
        std::string f = "~JA\n\x1b)s64W" + d;
        const int width = rowBytes * 8;
        f += "\x1b*c33E\x1b(s0W" + Bytes({4, 0, 8, 1, 0, 0, 0, 0, 0, 0, width >> 8, width & 0xFF, 0, 1, 0, 0});
        return f + std::string(rowBytes, '\x11');
    };
    EXPECT_EQ(1024u + 2048u, SoftFontObject(font(1012), "VA").body.size());
    const std::string odd = SoftFontObject(font(1011), "VA").body;  // odd rows get a zero byte: 1024 again
    EXPECT_EQ(1024u + 2048u, odd.size());
    const std::string over = SoftFontObject(font(1013), "VA").body;  // 1025 + one pad byte = 1026
    EXPECT_EQ(1536u + 2048u, over.size());
    EXPECT_EQ(std::string(510, '\xFF'), over.substr(1026, 510));
}

TEST(UDiskObjects, DamagedSoftFontsAreRefused)
{
    const std::string good = SmallSoftFont();
    for (const std::string& bad : {std::string("~JB\nno header"), std::string("\x1b)s64W"), good.substr(0, 40),
                                   good.substr(0, good.find("AA\n") - 3), good.substr(0, good.find("\x1b*c65E") + 5)}) {
        EXPECT_THROW(SoftFontObject(bad, "VB"), std::runtime_error) << bad.size();
    }
}

TEST(UDiskObjects, TrueTypeFontAndTable)
{
    const std::string bytes = std::string("\x00\x01\x00\x00", 4) + "abc";
    UDiskObject o = TrueTypeObject(TrueTypeFontFile('C', "Fake Sans (TrueType)", bytes));
    EXPECT_EQ(Header("CFake Sans (TrueType)", 519, 7, 4, 'C', 7), o.header);
    EXPECT_EQ(bytes, o.body);
    // A table name that ends in digits keeps them: only the size and its comma are cut.
    o = TrueTypeObject(TrueTypeTableFile('D', "table12", std::string(345, 'x')));
    EXPECT_EQ(Header("Dtable12", 857, 345, 3, 'D', 345), o.header);
    EXPECT_THROW(TrueTypeObject("no command"), std::runtime_error);
    EXPECT_THROW(TrueTypeObject("\r\n~H,TT"), std::runtime_error);
    EXPECT_THROW(TrueTypeObject("\r\n~H,TTF,Aname,12"), std::runtime_error);
}

TEST(UDiskObjects, AsianFontRestoresEveryBlock)
{
    std::mt19937 random(7);
    std::string glyphs(2500, '\0');
    for (char& c : glyphs) c = static_cast<char>(random());
    const std::string file = AsianFontFileBytes(glyphs, AsianEncodingAt(0), 1, 24, 2000);
    const UDiskObject o = AsianFontObject(file);
    EXPECT_EQ(Bytes({0, 1, 24, 24}) + LE32(2000) + glyphs, o.body);
    EXPECT_EQ(Header("AAChinaBig5", 512 + 2508, 2508, 10, 1, 2500), o.header);

    const UDiskObject jp = AsianFontObject(AsianFontFileBytes(std::string(2000, 'z'), AsianEncodingAt(2), 3, 16, 1000));
    EXPECT_EQ(Bytes({0, 3, 16, 16}) + LE32(1000) + std::string(2000, 'z'), jp.body);
    EXPECT_EQ(Header("ACJapan", 512 + 2008, 2008, 10, 3, 2000), jp.header);

    EXPECT_THROW(AsianFontObject(file.substr(0, file.size() - 600)), std::runtime_error);
    EXPECT_THROW(AsianFontObject("\r\r\r\n~MDELA,1\r\n~C,9,ChinaBig5,24\r"), std::runtime_error);
    EXPECT_THROW(AsianFontObject("~MDELA,1"), std::runtime_error);
}

TEST(UDiskTable, FieldsOffsetsAndPadding)
{
    std::string t = DelimitedTable("a,b,c\r\nde,f", ",");
    std::string expected = std::string("CSV", 4) + LE32(1) + LE32(2) + LE32(2) + LE32(112) + std::string(76, '\0');
    expected += "abcdef" + std::string(10, '\0');
    for (int v : {96, 97, 98, 99, 101, 102}) expected += LE32(v);
    EXPECT_EQ(expected, t);

    // Fields that add up to 32 bytes are followed by 16 zero bytes, 33 bytes by 15.
    t = DelimitedTable(std::string(16, 'x') + ";" + std::string(16, 'y'), ";");
    EXPECT_EQ(std::string(16, '\0'), t.substr(96 + 32, 16));
    EXPECT_EQ(LE32(96 + 32 + 16), t.substr(16, 4));
    t = DelimitedTable(std::string(16, 'x') + "\t" + std::string(17, 'y'), "\t");
    EXPECT_EQ(LE32(96 + 33 + 15), t.substr(16, 4));
    EXPECT_EQ(LE32(96) + LE32(112) + LE32(129), t.substr(96 + 48));
    t = DelimitedTable("", ",");
    EXPECT_EQ(LE32(0) + LE32(0) + LE32(112), t.substr(8, 12));
}

TEST(UDiskTable, SplitsOnlyAtTheDelimiter)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"New York", "42"}), SplitTableFields("New York,42", ","));
    EXPECT_EQ((V{"New York, NY", "4\"2"}), SplitTableFields("\"New York, NY\",\"4\"\"2\"", ","));
    EXPECT_EQ((V{" a ", "", "b", ""}), SplitTableFields(" a ,,b,", ","));
    EXPECT_EQ((V{"x y", "z"}), SplitTableFields("x y;z", ";"));
    EXPECT_EQ((V{"x", "y", "z"}), SplitTableFields("x y z", " "));
    EXPECT_EQ(V{}, SplitTableFields("", ","));
    EXPECT_EQ((V{"a", "", "b", "c"}), SplitTableLines("a\r\n\nb\rc\r\n"));
}

// The table as the line and field splitters read it, all in memory: what the streaming writer
// must give for any text.
std::string TableByLines(const std::string& body, const std::string& delimiter)
{
    std::string fields;
    std::string offsets = LE32(96);
    int lastFields = 0;
    const std::vector<std::string> lines = SplitTableLines(body);
    for (const std::string& line : lines) {
        const std::vector<std::string> f = SplitTableFields(line, delimiter);
        for (const std::string& field : f) {
            fields += field;
            offsets += LE32(static_cast<uint32_t>(96 + fields.size()));
        }
        lastFields = static_cast<int>(f.size());
    }
    const size_t pad = 16 - fields.size() % 16;
    return std::string("CSV", 4) + LE32(1) + LE32(static_cast<uint32_t>(lastFields)) +
           LE32(static_cast<uint32_t>(lines.size())) + LE32(static_cast<uint32_t>(96 + fields.size() + pad)) +
           std::string(76, '\0') + fields + std::string(pad, '\0') + offsets;
}

// Fed in pieces of any size, the table comes out as the splitters read the whole text: quotes,
// doubled quotes, delimiters at the ends of lines, and CR, LF and CR LF line ends split anywhere.
TEST(UDiskTable, PiecesOfAnySizeGiveTheTableOfTheWholeText)
{
    std::vector<std::string> texts = {
        "", "a", "a,b,c\r\nde,f", "\"New York, NY\",\"4\"\"2\"\r\n", "x,\r\n\r\n,y\n\rz\r", "\"open,quote\r\nnext",
        "\"\"", "\"a\"b,c", ",,,", "\r\n\r\n", "a,\"b\"\"", "\"x\"\"\r\"y",
    };
    std::mt19937 random(7);
    const std::string alphabet = "ab,;\" \t\r\n";
    for (int i = 0; i < 300; ++i) {
        std::string t;
        const int n = static_cast<int>(random() % 40);
        for (int k = 0; k < n; ++k) t += alphabet[random() % alphabet.size()];
        texts.push_back(t);
    }
    for (const char* delimiter : {",", ";", " ", "\t"}) {
        for (const std::string& text : texts) {
            const std::string expected = TableByLines(text, delimiter);
            EXPECT_EQ(DelimitedTable(text, delimiter), expected) << ::testing::PrintToString(text);
            // The same text through the writer, from a file, in pieces of one byte up.
            struct Collect : DelimitedTableScanner::Sink {
                std::string fields;
                int ends = 0;
                void FieldBytes(const char* d, size_t n) override { fields.append(d, n); }
                void FieldEnd() override { ++ends; }
            } whole, bytewise;
            DelimitedTableScanner a(delimiter, whole), b(delimiter, bytewise);
            a.Feed(text.data(), text.size());
            a.Finish();
            for (char c : text) b.Feed(&c, 1);
            b.Finish();
            EXPECT_EQ(whole.fields, bytewise.fields) << ::testing::PrintToString(text);
            EXPECT_EQ(whole.ends, bytewise.ends) << ::testing::PrintToString(text);
            EXPECT_EQ(a.Lines(), b.Lines());
            EXPECT_EQ(a.LastLineFields(), b.LastLineFields());
        }
    }
}

// The writer streams a table from its file: the object file is the header and the table of the
// whole text, for a small table and for one of 3 MiB of delimiters (three million empty fields);
// a source that grows after the writer was made is taken at the size it had.
TEST(UDiskTable, TableFilesAreWrittenFromTheirSource)
{
    TempDir dir("ralvo-table");
    const std::string small = "New York,42\r\n\"Boston, MA\",7\r\nx";
    const std::string many(3 * 1024 * 1024, ';');
    for (const std::string* text : {&small, &many}) {
        const std::string source = dir.File("t.csv", *text);
        clsUDiskDBF table(source, "T");
        ASSERT_TRUE(table.SaveTable(dir.path() + "/T.DBF", ";")) << table.ErrorText();
        const std::string written = ReadFile(dir.path() + "/T.DBF");
        const int32_t size = static_cast<int32_t>(text->size());
        EXPECT_EQ(written.substr(0, 512), Header("T", static_cast<uint32_t>(size + 512), static_cast<uint32_t>(size), 6, 0, 0));
        EXPECT_TRUE(written.substr(512) == TableByLines(*text, ";")) << written.size();
        // The plain object: header and the source unchanged.
        ASSERT_TRUE(table.SaveObject(dir.path() + "/O.DBF")) << table.ErrorText();
        EXPECT_TRUE(ReadFile(dir.path() + "/O.DBF") == written.substr(0, 512) + *text);
    }
    EXPECT_EQ(ReadFile(dir.path() + "/T.DBF").size(), 512u + 96 + 16 + 4 * (many.size() + 2));

    const std::string source = dir.File("grow.csv", "a,b\r\n");
    clsUDiskDBF table(source, "G");
    WriteFile(source, "a,b\r\nc,d,e\r\n");
    ASSERT_TRUE(table.SaveTable(dir.path() + "/G.DBF", ","));
    EXPECT_EQ(ReadFile(dir.path() + "/G.DBF").substr(512), TableByLines("a,b\r\n", ","));
}

// A table written from a large source serves the caller between its pieces; a stop asked there
// ends the writing and leaves neither the object file nor a part of it.
TEST(UDiskTable, WritingServesBetweenPiecesAndCanBeStopped)
{
    TempDir dir("ralvo-table-serve");
    const std::string source = dir.File("big.csv", std::string(5 * 1024 * 1024, 'x') + "\r\n");
    int served = 0;
    {
        clsUDiskDBF table(source, "B");
        table.ServeWhileWriting = [&] { return ++served > 0; };
        ASSERT_TRUE(table.SaveTable(dir.path() + "/B.DBF", ",")) << table.ErrorText();
    }
    EXPECT_GE(served, 5);
    served = 0;
    clsUDiskDBF table(source, "B");
    table.ServeWhileWriting = [&] { return ++served < 3; };
    EXPECT_FALSE(table.SaveTable(dir.path() + "/S.DBF", ","));
    EXPECT_EQ(table.ErrorText(), "The writing of the object file was stopped.");
    EXPECT_FALSE(FileExists(dir.path() + "/S.DBF"));
    int files = 0;
    if (DIR* d = ::opendir(dir.path().c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) ++files;
        ::closedir(d);
    }
    EXPECT_EQ(files, 2);  // the source and the first table only
}

// A link, a folder or a named pipe where the object file goes is refused and left as it is;
// the file a link points to is never written. A regular file is replaced whole and keeps its
// permissions.
TEST(UDiskObjects, TargetsThatAreNoRegularFileAreRefused)
{
    TempDir dir("ralvo-target");
    const std::string outside = dir.File("outside.txt", "KEEP");
    const std::string source = dir.File("label.cmd", "^L\r\nE\r\n");
    const std::string link = dir.path() + "/L.LBL";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    const std::string pipe = dir.path() + "/P.LBL";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    MakeDirs(dir.path() + "/D.LBL");
    for (const std::string& target : {link, pipe, dir.path() + "/D.LBL"}) {
        clsUDiskLabel label(source, "L");
        EXPECT_FALSE(label.SaveObject(target)) << target;
        EXPECT_NE(label.ErrorText().find(target), std::string::npos) << label.ErrorText();
    }
    EXPECT_EQ(ReadFile(outside), "KEEP");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string plain = dir.File("R.LBL", "old");
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    clsUDiskLabel label(source, "L");
    ASSERT_TRUE(label.SaveObject(plain)) << label.ErrorText();
    EXPECT_EQ(ReadFile(plain).substr(512), "^L\r\n");
    ASSERT_EQ(::stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(UDiskAutoCopy, GoldenBytes)
{
    const std::string file = UDiskAutoFileCopyBytes();
    ASSERT_EQ(537u, file.size());
    EXPECT_EQ(Header("AutoFileCopy", 537, 25, 0, 0, 0) + "\r\n\r\n~MCPY,d:*.*,f:*.*\r\n\r\n", file);
    EXPECT_EQ(Bytes({0x19, 0x02, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00}), file.substr(268, 8));
}

// A source that is no regular file ends the object with its reason, never waits on it; the target
// is not written.
TEST(UDiskObjects, SourceThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TempDir dir("ralvo-udisk");
    const std::string pipe = dir.path() + "/pipe.cmd";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const struct {
        std::string source;
        std::string reason;
    } cases[] = {{pipe, pipe + " is not a regular file."}, {dir.path(), dir.path() + " is not a regular file."}};
    for (const auto& c : cases) {
        clsUDiskLabel label(c.source, "L");
        EXPECT_FALSE(label.SaveObject(dir.path() + "/L.LBL")) << c.source;
        EXPECT_NE(label.ErrorText().find(c.reason), std::string::npos) << label.ErrorText();
        struct stat st {};
        EXPECT_NE(::stat((dir.path() + "/L.LBL").c_str(), &st), 0);
    }
    clsUDiskLabel missing(dir.path() + "/gone.cmd", "L");
    EXPECT_FALSE(missing.SaveObject(dir.path() + "/L.LBL"));
    EXPECT_NE(missing.ErrorText().find(dir.path() + "/gone.cmd"), std::string::npos) << missing.ErrorText();
}

}  // namespace
