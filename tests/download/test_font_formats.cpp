// The prepared font files: soft font, TrueType font and table, the Asian font file, and the font
// ID helpers, against bytes written out by hand. Glyphs come from fixed drawings, so that no font
// update can change these bytes.
#include "pages/download/AsianFontFormat.h"
#include "pages/download/FontFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// A font of cell height 10 and descent 2 with two characters: the blank and an "A" made of a bar
// whose first row is shorter.
class FixedSoftGlyphs : public SoftGlyphSource {
public:
    SoftFontMetrics Metrics() override { return {10, 2, 9, faceName}; }
    bool Draw(int code, SoftGlyphPicture& p) override
    {
        if (code == 32) {
            p.textHeight = 10;
            p.textWidth = 5;
            p.rows.assign(10, '\xFF');
            return true;
        }
        if (code != 65) return false;
        p.textHeight = 10;
        p.textWidth = 9;
        p.rows.clear();
        for (int row = 0; row < 10; ++row) {
            if (row == 2) p.rows += Bytes({0xE7, 0xFF});        // columns 3 and 4
            else if (row > 2 && row < 8) p.rows += Bytes({0xE0, 0x1F});  // columns 3 to 10
            else p.rows += Bytes({0xFF, 0xFF});
        }
        return true;
    }
    std::string faceName = "Fake";
};

std::string Descriptor(const std::string& name)
{
    std::string d = Bytes({0x00, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x09, 0x00, 0x0A, 0x00, 0x01,
                           0x00, 0x0E, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x01, 0x00, 0x50, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0xB8, 0xEE, 0x00, 0x00, 0x00, 0x00});
    std::string field = name;
    field.resize(16, '\0');
    return d + field;
}

TEST(SoftFontFile, GoldenBytes)
{
    FixedSoftGlyphs glyphs;
    const std::string file = BuildSoftFontFile('B', glyphs);
    std::string expected = "\r\n~MDELE,B\r\n~JB\n";
    expected += "\x1b)s64W" + Descriptor("Fake");
    // The blank: no ink, so nothing is cut at the top or bottom and eight columns at the left.
    expected += "\x1b*c32E\x1b(s26W";
    expected += Bytes({4, 0, 8, 1, 0, 0, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x0A, 0x00, 0x14});
    expected += std::string(10, '\0');
    // "A": two blank rows at the top and the bottom, three blank columns at the left.
    expected += "\x1b*c65E\x1b(s28W";
    expected += Bytes({4, 0, 8, 1, 0, 0, 0x00, 0x03, 0x00, 0x06, 0x00, 0x10, 0x00, 0x06, 0x00, 0x24});
    expected += Bytes({0xC0, 0x00});
    for (int i = 0; i < 5; ++i) expected += Bytes({0xFF, 0x00});
    expected += "AA\nBB\n";
    EXPECT_EQ(expected, file);
}

TEST(SoftFontFile, LongFaceNameIsCutToFifteenBytesAndItsZero)
{
    FixedSoftGlyphs glyphs;
    glyphs.faceName = "ABCDEFGHIJKLMNOPQRSTUV";
    const std::string header = SoftFontHeader(glyphs.Metrics());
    ASSERT_EQ(6u + 64u, header.size());
    EXPECT_EQ(std::string("ABCDEFGHIJKLMNO") + '\0', header.substr(6 + 48));
}

TEST(SoftFontFile, BlankCounts)
{
    // Only the first byte of each row decides the left count.
    SoftGlyphPicture p;
    p.textHeight = 3;
    p.textWidth = 16;
    p.rows = Bytes({0xFF, 0x00, 0xF0, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(0, CountBlankTopRows(p));
    EXPECT_EQ(1, CountBlankBottomRows(p));
    EXPECT_EQ(4, CountBlankLeftColumns(p));
    p.rows = std::string(6, '\xFF');
    EXPECT_EQ(0, CountBlankTopRows(p));
    EXPECT_EQ(0, CountBlankBottomRows(p));
    EXPECT_EQ(8, CountBlankLeftColumns(p));
}

TEST(TrueTypeFiles, GoldenBytes)
{
    const std::string font = std::string("\x00\x01\x00\x00", 4) + "abc";
    EXPECT_EQ(std::string("\r\n~MDELC,C\r\n~H,TTF,CFake Sans (TrueType),7\r") + font,
              TrueTypeFontFile('C', "Fake Sans (TrueType)", font));
    EXPECT_EQ("\r\n~MDELB,D\r\n~H,TTF_TABLE,Dbig5,5\rxyz12", TrueTypeTableFile('D', "big5", "xyz12"));
}

TEST(TrueTypeFiles, TableNameAndPreparedPaths)
{
    const std::map<std::string, std::string> names = {
        {"/home/u/TTF_Table/big5.bin", "big5"}, {"/a/b.c/table.tar.bin", "table.tar"},
        {"/a/b.c/noext", "noext"},              {"C:\\x\\GB2312.BIN", "GB2312"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(name, TableNameOf(path)) << path;
    EXPECT_EQ("/p/Temp/Medrix_VA.Bin", PreparedFontPath("/p/Temp", "Medrix", "_VA.Bin"));
    EXPECT_EQ("/p/Temp/Tavset_TableTC.Bin", PreparedFontPath("/p/Temp/", "Tavset", "_TableTC.Bin"));
}

TEST(FontIds, ItemsUsedLettersAndPreselection)
{
    auto items = FontIdItems("V", {'A', 'C'});
    ASSERT_EQ(26u, items.size());
    EXPECT_EQ("VA:Used", items[0]);
    EXPECT_EQ("VB", items[1]);
    EXPECT_EQ("VZ", items[25]);
    EXPECT_EQ(1, FirstFreeFontIdItem(items));
    std::set<char> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.insert(c);
    items = FontIdItems("T", all);
    EXPECT_EQ("TZ:Used", items[25]);
    EXPECT_EQ(0, FirstFreeFontIdItem(items));

    // A printer lists the ID first; a drive lists object-file names that start with the prefix.
    EXPECT_EQ((std::set<char>{'A', 'Q'}), UsedFontIds({"A   (12 KB)", "Q   (3 KB)"}, false, 1));
    EXPECT_EQ((std::set<char>{'B', 'K'}), UsedFontIds({"VB", "VK", "V"}, true, 1));
    EXPECT_EQ((std::set<char>{'2'}), UsedFontIds({"AZ2"}, true, 2));
}

TEST(AsianFontFile, SlotCountsOfEveryEncoding)
{
    EXPECT_EQ(87 * 157, AsianSlotCount(AsianEncodingAt(0)));
    EXPECT_EQ(8178, AsianSlotCount(AsianEncodingAt(1)));
    EXPECT_EQ(11340, AsianSlotCount(AsianEncodingAt(2)));
    EXPECT_EQ(8742, AsianSlotCount(AsianEncodingAt(3)));
}

// Every glyph is filled with the low byte of a running slot number, so the walk order shows.
class CountingGlyphs : public AsianGlyphSource {
public:
    explicit CountingGlyphs(int dots) : dots_(dots) {}
    void DrawDoubleByte(unsigned char lead, unsigned char trail, unsigned char* rows) override
    {
        pairs.push_back(lead * 256 + trail);
        for (int i = 0; i < dots_ * dots_ / 8; ++i) rows[i] = static_cast<unsigned char>(pairs.size());
    }
    void DrawHalfWidth(unsigned char code, unsigned char* rows) override
    {
        halfCodes.push_back(code);
        for (int i = 0; i < dots_ * (dots_ - 8) / 8; ++i) rows[i] = 0xA5;
    }
    std::vector<int> pairs;
    std::vector<int> halfCodes;

private:
    int dots_;
};

TEST(AsianFontFile, WalkOrderAndSizes)
{
    struct Case {
        int encoding, dots, d, f;
    };
    for (const Case c : {Case{0, 24, 983448, 989592}, Case{1, 16, 261696, 263744}, Case{2, 16, 362880, 364928},
                         Case{3, 16, 279744, 281792}}) {
        CountingGlyphs glyphs(c.dots);
        int d = 0;
        const std::string data = RenderAsianGlyphs(AsianEncodingAt(c.encoding), c.dots, glyphs, &d);
        EXPECT_EQ(c.d, d) << c.encoding;
        EXPECT_EQ(c.f, static_cast<int>(data.size())) << c.encoding;
        ASSERT_EQ(127u, glyphs.halfCodes.size()) << "code 0 is never drawn";
    }
    // Big5: lead outer, trail inner, the trail bytes 127 to 160 passed over, the second lead range
    // after the first.
    CountingGlyphs big5(16);
    RenderAsianGlyphs(AsianEncodingAt(0), 16, big5, nullptr);
    EXPECT_EQ(0xA140, big5.pairs[0]);
    EXPECT_EQ(0xA17E, big5.pairs[62]);
    EXPECT_EQ(0xA1A1, big5.pairs[63]);
    EXPECT_EQ(0xA240, big5.pairs[157]);
    EXPECT_EQ(0xC940, big5.pairs[38 * 157]);
    EXPECT_EQ(0xF9FE, big5.pairs.back());
    // Shift-JIS walks its full trail range.
    CountingGlyphs sjis(16);
    RenderAsianGlyphs(AsianEncodingAt(2), 16, sjis, nullptr);
    EXPECT_EQ(0x817F, sjis.pairs[63]);
    EXPECT_EQ(0xE040, sjis.pairs[31 * 189]);
}

TEST(AsianFontFile, CommandLineAndBlocks)
{
    const AsianEncoding& gb = AsianEncodingAt(1);
    const std::string head = "\r\r\r\n~MDELA,3\r\n~c,3,ChinaGB,16,16,2,3\r";
    EXPECT_EQ(head + Bytes({0x06, 0x05, 0x03, 0x07}) + "~X5", AsianFontFileBytes(Bytes({1, 2, 4}), gb, 3, 16, 2));

    // A multiple of 1000 ends with an empty block written as the single byte 0.
    const std::string k(1000, '\x5A');
    std::string file = AsianFontFileBytes(k, AsianEncodingAt(0), 1, 24, 1000);
    std::string line = "\r\r\r\n~MDELA,1\r\n~C,1,ChinaBig5,24,24,1000,1000\r";
    EXPECT_EQ(line + k + '\0' + '\0' + "~X5", file);

    file = AsianFontFileBytes(k + "\x33", AsianEncodingAt(3), 4, 24, 1000);
    line = "\r\r\r\n~MDELA,4\r\n~F,4,Korean,24,24,1000,1001\r";
    EXPECT_EQ(line + k + '\0' + Bytes({0x00, 0x33}) + "~X5", file);
    EXPECT_EQ("AZ4", AsianObjectName(4));
}

}  // namespace
