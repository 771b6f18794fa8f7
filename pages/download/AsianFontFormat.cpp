/*
 * Builds the glyph data and the download bytes of an Asian double-byte font. A fixed list of four
 * encodings gives each one its lead-byte ranges, trail range and Big5 flag. AsianSlotCount sizes
 * the double-byte part from these. RenderAsianGlyphs fills every slot through an AsianGlyphSource
 * and then adds 128 half-width glyphs, and AsianFontFileBytes wraps that glyph text in a command
 * header followed by XOR-checked blocks. The optional callbacks run once per lead, per glyph or
 * per block.
 */
#include "pages/download/AsianFontFormat.h"

#include <algorithm>
#include <vector>

namespace {

const std::vector<AsianEncoding>& Encodings()
{
    // A function-local static, so the list is built once, on its first use.
    static const std::vector<AsianEncoding> list = {
        {0, 'C', "ChinaBig5", "CP950", {{161, 198}, {201, 249}}, 64, 254, true},
        {1, 'c', "ChinaGB", "CP936", {{161, 247}}, 161, 254, false},
        {2, 'f', "Japan", "CP932", {{129, 159}, {224, 252}}, 64, 252, false},
        {3, 'F', "Korean", "CP949", {{161, 253}}, 161, 254, false},
    };
    return list;
}

// Big5 trails 127 to 160 have no slot. The count and the rendering both skip them, so the two stay
// in step.
bool SkippedTrail(bool big5, int trail) { return big5 && trail >= 127 && trail <= 160; }

}  // namespace

const AsianEncoding& AsianEncodingAt(int index)
{
    const auto& list = Encodings();
    // An index outside the list, such as -1 or 4, gives entry 0.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : list[0];
}

// Example: a lead range 161 to 198 with trails 64 to 254 and Big5 set gives 38 leads and 191 - 34
// = 157 trails, so 5966 slots.
int AsianSlotCount(const AsianEncoding& e)
{
    int trails = 0;
    for (int t = e.firstTrail; t <= e.lastTrail; ++t)
        if (!SkippedTrail(e.big5, t)) ++trails;
    int leads = 0;
    for (const auto& r : e.leadRanges) leads += r.second - r.first + 1;
    return leads * trails;
}

void RenderDoubleByteGlyphs(std::string& out, int firstLead, int firstTrail, int lastLead, int lastTrail, int dots,
                            bool big5, AsianGlyphSource& source, const std::function<void()>& afterLead)
{
    // Each glyph is dots rows of dots/8 bytes: 24 dots give 72 bytes. The buffer is cleared before
    // each draw, so a source that writes nothing leaves a blank glyph.
    const size_t glyphBytes = static_cast<size_t>(dots) * (dots / 8);
    std::vector<unsigned char> rows(glyphBytes);
    for (int lead = firstLead; lead <= lastLead; ++lead) {
        for (int trail = firstTrail; trail <= lastTrail; ++trail) {
            if (SkippedTrail(big5, trail)) continue;
            std::fill(rows.begin(), rows.end(), 0);
            source.DrawDoubleByte(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail), rows.data());
            out.append(reinterpret_cast<const char*>(rows.data()), rows.size());
        }
        if (afterLead) afterLead();
    }
}

void RenderHalfWidthGlyphs(std::string& out, int dots, AsianGlyphSource& source, const std::function<void()>& afterGlyph)
{
    // Half-width rows are 8 dots narrower, so 24 dots give 24 rows of 2 bytes, 48 bytes in all.
    const size_t glyphBytes = static_cast<size_t>(dots) * ((dots - 8) / 8);
    std::vector<unsigned char> rows(glyphBytes);
    for (int code = 0; code < 128; ++code) {
        std::fill(rows.begin(), rows.end(), 0);
        // Code 0 is an empty text: its glyph stays blank.
        if (code != 0) source.DrawHalfWidth(static_cast<unsigned char>(code), rows.data());
        out.append(reinterpret_cast<const char*>(rows.data()), rows.size());
        if (afterGlyph) afterGlyph();
    }
}

std::string RenderAsianGlyphs(const AsianEncoding& e, int dots, AsianGlyphSource& source, int* doubleByteSize,
                              const std::function<void()>& afterLead)
{
    std::string out;
    out.reserve(static_cast<size_t>(AsianSlotCount(e)) * dots * (dots / 8) + 128 * dots * ((dots - 8) / 8));
    for (const auto& r : e.leadRanges)
        RenderDoubleByteGlyphs(out, r.first, e.firstTrail, r.second, e.lastTrail, dots, e.big5, source, afterLead);
    // Taken before the half-width glyphs are added, so it counts only the double-byte part; the
    // header then carries it next to the total.
    if (doubleByteSize) *doubleByteSize = static_cast<int>(out.size());
    RenderHalfWidthGlyphs(out, dots, source);
    return out;
}

std::string AsianObjectName(int id) { return "AZ" + std::to_string(id); }

std::string AsianFontFileBytes(const std::string& glyphs, const AsianEncoding& e, int id, int dots, int doubleByteSize,
                               const std::function<void()>& afterBlock)
{
    const size_t total = glyphs.size();
    std::string out = "\r\r";
    out += "\r\n~MDELA," + std::to_string(id) + "\r\n~" + e.kind + "," + std::to_string(id) + "," + e.name + "," +
           std::to_string(dots) + "," + std::to_string(dots) + "," + std::to_string(doubleByteSize) + "," +
           std::to_string(total) + "\r";
    out.reserve(out.size() + total + total / 1000 + 8);
    // Each block is written XORed with the XOR of its bytes, followed by that XOR; the last block
    // (possibly empty) the same way.
    size_t at = 0;
    // Blocks hold 1000 bytes each. A total of 2500 gives blocks of 1000, 1000 and 500, while a
    // total of 2000 ends with an empty block, written as its single XOR byte 0.
    while (true) {
        const size_t len = std::min<size_t>(1000, total - at);
        unsigned char x = 0;
        for (size_t i = 0; i < len; ++i) x ^= static_cast<unsigned char>(glyphs[at + i]);
        for (size_t i = 0; i < len; ++i) out += static_cast<char>(static_cast<unsigned char>(glyphs[at + i]) ^ x);
        out += static_cast<char>(x);
        at += len;
        if (afterBlock) afterBlock();
        if (len < 1000) break;
    }
    out += "~X5";
    return out;
}
