/*
 * Turns label, text, table, bitmap, soft font, TrueType and Asian font sources into objects made
 * of one header and a body, and turns delimited text into a table image of header, field bytes,
 * padding and an offset table. Each object's header comes from UDiskHeader, through Finish or
 * directly, and carries the finished body's sizes. The parsers check lengths before they read, and
 * they report damaged input by throwing std::runtime_error with a message meant for the user.
 * DelimitedTableScanner parses input that arrives in chunks and hands field bytes to a Sink, which
 * is how DelimitedTable collects its fields.
 */
#include "pages/download/UDiskFormats.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void PutLE(std::string& out, size_t at, uint32_t value, int bytes)
{
    // Overwrites bytes that already exist, low byte first: 0x7FFF over two bytes becomes FF 7F.
    // The string must already reach at + bytes.
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

unsigned Byte(const std::string& s, size_t at) { return static_cast<unsigned char>(s[at]); }

uint32_t GetLE32(const std::string& s, size_t at)
{
    return Byte(s, at) | (Byte(s, at + 1) << 8) | (Byte(s, at + 2) << 16) | (static_cast<uint32_t>(Byte(s, at + 3)) << 24);
}
int GetLE16(const std::string& s, size_t at) { return static_cast<int>(Byte(s, at) | (Byte(s, at + 1) << 8)); }
// Reads big-endian and signed, so the bytes FF FE give -2.
int16_t GetBE16(const std::string& s, size_t at) { return static_cast<int16_t>((Byte(s, at) << 8) | Byte(s, at + 1)); }

void AppendBE16(std::string& out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits from at up to the byte stop; gives the position after stop.
size_t ReadNumberUpTo(const std::string& s, size_t at, char stop, long long* value, const char* what)
{
    // An empty digit run gives 0. The check after each digit stops at the int32 maximum long
    // before long long could overflow. A stop byte that never comes is a failure.
    long long v = 0;
    while (at < s.size() && s[at] != stop) {
        if (!IsDigit(s[at])) Fail(std::string("The soft font file is damaged: bad number in ") + what + ".");
        v = v * 10 + (s[at] - '0');
        if (v > std::numeric_limits<int32_t>::max()) Fail(std::string("The soft font file is damaged: ") + what + " too large.");
        ++at;
    }
    if (at >= s.size()) Fail(std::string("The soft font file is cut short in ") + what + ".");
    *value = v;
    return at + 1;
}

// The header's total counts the body plus the header itself.
UDiskObject Finish(const std::string& name, std::string body, int16_t type, int16_t sub, int32_t parameter)
{
    UDiskObject o;
    const int32_t size = static_cast<int32_t>(body.size());
    o.header = UDiskHeader(name, size + kUDiskHeaderSize, size, type, sub, parameter);
    o.body = std::move(body);
    return o;
}

}  // namespace

void AppendLE32(std::string& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // Writes two's complement, low byte first: -1 becomes FF FF FF FF, just as AppendLE16 writes
    // the soft font's empty table entries as FF FF.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void AppendLE16(std::string& out, int16_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void AppendLE8(std::string& out, uint8_t value) { out += static_cast<char>(value); }

std::string UDiskInitialHeader()
{
    std::string h(kUDiskHeaderSize, '\xFF');
    // No name or sizes are written: apart from four 16-bit values at 296 to 302, every byte stays
    // 0xFF.
    for (size_t at = 296; at < 304; at += 2) PutLE(h, at, 0x7FFF, 2);
    return h;
}

std::string UDiskHeader(const std::string& name, int32_t totalSize, int32_t bodySize, int16_t type, int16_t subCode,
                        int32_t typeParameter, uint8_t byte307)
{
    // A name of at most 255 bytes puts its zero byte at 255 at the latest, before the fixed fields
    // that start at 256.
    if (name.size() > 255)
        Fail("The object name \"" + name.substr(0, 40) + "...\" is longer than 255 bytes; no file was written.");
    // Starting from all 0xFF leaves every byte that is not set below at 0xFF: the rest after the
    // name's zero byte, 262 to 267, and 308 to 509.
    std::string h(kUDiskHeaderSize, '\xFF');
    std::memcpy(&h[0], name.data(), name.size());
    h[name.size()] = '\0';
    std::memcpy(&h[256], "LABEL", 6);  // with its zero byte; six 0xFF follow
    PutLE(h, 268, static_cast<uint32_t>(totalSize), 4);
    PutLE(h, 272, static_cast<uint32_t>(bodySize), 4);
    PutLE(h, 276, static_cast<uint16_t>(type), 2);
    PutLE(h, 278, static_cast<uint16_t>(subCode), 2);
    PutLE(h, 280, static_cast<uint32_t>(typeParameter), 4);
    for (size_t at = 284; at < 304; ++at) h[at] = '\0';
    h[304] = '\0';
    h[305] = '\x80';
    h[306] = '\x80';
    h[307] = static_cast<char>(byte307);
    h[510] = '\xAA';
    h[511] = '\x55';
    return h;
}

UDiskObject LabelObject(const std::string& source, const std::string& objectName)
{
    std::string body = source;
    // Cuts the body at the last 'E' found from the end down to the second byte, dropping it and
    // everything after it, so "xyEab" becomes "xy"; with an 'E' only in the first byte, or none at
    // all, the whole source is kept.
    for (size_t i = body.size(); i >= 2; --i) {
        if (body[i - 1] == 'E') {
            body.resize(i - 1);
            break;
        }
    }
    return Finish(objectName, std::move(body), UDiskLabel, -1, 0);
}

UDiskObject TextObject(const std::string& source, const std::string& objectName)
{
    // Text goes in unchanged with sub code -1; TableObject uses 0.
    return Finish(objectName, source, UDiskText, -1, 0);
}

UDiskObject TableObject(const std::string& source, const std::string& objectName)
{
    return Finish(objectName, source, UDiskTable, 0, 0);
}

UDiskObject BitmapObject(const std::string& bmp, const std::string& objectName)
{
    const std::string bad = "The picture \"" + objectName + "\" is not a usable one-bit bitmap.";
    // 62 bytes is the 14-byte file header, a 40-byte info header and two 4-byte palette entries.
    if (bmp.size() < 62 || bmp[0] != 'B' || bmp[1] != 'M') Fail(bad);
    const uint32_t dataOffset = GetLE32(bmp, 10);
    const uint32_t infoSize = GetLE32(bmp, 14);
    if (infoSize < 40 || infoSize > bmp.size()) Fail(bad);
    const int32_t width = static_cast<int32_t>(GetLE32(bmp, 18));
    const int32_t rawHeight = static_cast<int32_t>(GetLE32(bmp, 22));
    // Only one bit per pixel (offset 28) and no compression (offset 30 holding 0) are accepted.
    if (GetLE16(bmp, 28) != 1 || GetLE32(bmp, 30) != 0) Fail(bad);
    if (width <= 0 || width > 0x7FFF || rawHeight == 0 || rawHeight < -0x7FFF || rawHeight > 0x7FFF) Fail(bad);
    // A negative height marks rows stored top-down; only its size is used, and the rows are copied
    // in file order.
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    // The palette follows the 14-byte file header and the info header of infoSize bytes.
    const size_t palette = 14 + static_cast<size_t>(infoSize);
    if (palette + 8 > bmp.size()) Fail(bad);
    // An entry's lightness is the sum of its first three bytes. When entry 0 is no lighter than
    // entry 1, every stored byte is inverted below, so the pixels of index 0 come out as 1 bits.
    auto lightness = [&](size_t at) { return Byte(bmp, at) + Byte(bmp, at + 1) + Byte(bmp, at + 2); };
    // The Part of the format that stores ink as 1 expects black at palette index 0.
    const bool inkIsZero = lightness(palette) <= lightness(palette + 4);

    // Example width 20: b is 3 bytes per row, o is 1 because b is odd, stride is 4 because file
    // rows are padded to 4 bytes, and the mask index (8 - 20 % 8) % 8 = 4 gives 0xF0, which keeps
    // the last byte's four pixels and clears its padding bits.
    const int b = (width + 7) / 8;
    const int o = b % 2;
    const size_t stride = static_cast<size_t>((b + 3) / 4 * 4);
    static const unsigned char masks[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
    const unsigned char mask = masks[(8 - width % 8) % 8];
    // The last row needs only its b bytes, not a whole stride; the subtraction runs only once
    // dataOffset is known to lie within the file.
    if (dataOffset > bmp.size() || (bmp.size() - dataOffset) < stride * (height - 1) + b) Fail(bad);

    std::string body;
    body += '\0';
    // An odd byte count gets a zero byte on each row and the declared width grows by 8, so width
    // 20 is declared as 28 and each row holds 4 bytes.
    AppendBE16(body, width + 8 * o);
    AppendBE16(body, height);
    for (int row = 0; row < height; ++row) {
        const size_t at = dataOffset + stride * row;
        for (int i = 0; i < b; ++i) {
            unsigned char v = static_cast<unsigned char>(bmp[at + i]);
            if (inkIsZero) v = static_cast<unsigned char>(~v);
            if (i == b - 1) v &= mask;
            body += static_cast<char>(v);
        }
        if (o) body += '\0';
    }
    body += '\0';
    body += '\0';
    UDiskObject obj;
    // The bitmap's total is its body plus 510, as the printers have always been given it.
    const int32_t size = static_cast<int32_t>(body.size());
    obj.header = UDiskHeader(objectName, size + 510, size, UDiskBitmap, 0, 0, 3);
    obj.body = std::move(body);
    return obj;
}

UDiskObject SoftFontObject(const std::string& s, const std::string& objectName)
{
    // The font header is the first ")s" after the first "~J"; its digits up to 'W' are read and
    // checked, and the 64-byte descriptor starts right after the 'W'.
    const size_t j = s.find("~J");
    const size_t hs = j == std::string::npos ? j : s.find(")s", j);
    if (hs == std::string::npos) Fail("The soft font file has no font header; no file was written.");
    // Only objectName[1] is used, both as the one-letter object name and as the sub code.
    if (objectName.size() < 2) Fail("The soft font's object name \"" + objectName + "\" carries no ID letter.");
    long long count = 0;
    const size_t desc = ReadNumberUpTo(s, hs + 2, 'W', &count, "the font header");
    if (s.size() < desc + 64) Fail("The soft font file is cut short in its font descriptor.");
    // Baseline and pitch are signed big-endian values at descriptor offsets 6 and 16; the body
    // opens with pitch / 4.
    const int baseline = GetBE16(s, desc + 6);
    const int pitch = GetBE16(s, desc + 16);

    std::string body;
    AppendBE16(body, pitch / 4);
    // Holds one entry for each character code from 0 to 511; codes with no glyph keep -1.
    std::vector<int16_t> block(512, -1), offset(512, -1);

    size_t at = desc + 64;
    while (true) {
        // A glyph is ESC '*', one skipped byte, the code digits up to 'E', then ESC '(', one
        // skipped byte, the size digits up to 'W', and after that a 16-byte glyph header followed
        // by its rows.
        const size_t star = s.find("\x1b*", at);
        if (star == std::string::npos) break;
        if (star + 3 > s.size()) Fail("The soft font file is cut short in a character code.");
        long long code = 0;
        size_t p = ReadNumberUpTo(s, star + 3, 'E', &code, "a character code");
        const size_t paren = s.find("\x1b(", p);
        if (paren == std::string::npos || paren + 3 > s.size()) Fail("The soft font file is cut short in a character.");
        p = ReadNumberUpTo(s, paren + 3, 'W', &count, "a character size");
        // Fewer than 16 bytes after the size digits end the scan without a failure, and the glyphs
        // found so far are kept.
        if (s.size() - p < 16) break;
        if (code < 0 || code > 511) Fail("The soft font file holds the character code " + std::to_string(code) + ", beyond 511.");
        const int left = GetBE16(s, p + 6);
        const int top = GetBE16(s, p + 8);
        const int width = GetBE16(s, p + 10);
        const int height = GetBE16(s, p + 12);
        const int deltaX = GetBE16(s, p + 14);
        if (width < 0 || height < 0) Fail("The soft font file holds a character of negative size.");
        p += 16;
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        // Dividing the remaining bytes avoids multiplying rowBytes by height; a glyph of zero
        // width has no row bytes to check.
        if (rowBytes && (s.size() - p) / rowBytes < static_cast<size_t>(height))
            Fail("The soft font file is cut short in the rows of character " + std::to_string(code) + ".");
        // A record is located by the 512-byte block it starts in and its offset within that block:
        // a record starting at body byte 1030 gets block 2 and offset 6.
        block[code] = static_cast<int16_t>(body.size() / 512);
        offset[code] = static_cast<int16_t>(body.size() % 512);
        AppendLE16(body, static_cast<int16_t>(width));
        AppendLE16(body, static_cast<int16_t>(height));
        AppendLE16(body, static_cast<int16_t>(left));
        // The glyph's top is stored relative to the font's baseline, and its advance deltaX is
        // shifted right by 2.
        AppendLE16(body, static_cast<int16_t>(baseline - top));
        AppendLE16(body, static_cast<int16_t>(deltaX >> 2));
        for (int r = 0; r < height; ++r) {
            body.append(s, p, rowBytes);
            p += rowBytes;
            // Rows of odd length get a zero byte so that each row has even length: width 20 gives
            // 3 bytes plus 1.
            if (rowBytes % 2) body += '\0';
        }
        at = p;
    }
    // The glyph data is padded with 0xFF to whole 512-byte blocks, and the two 512-entry tables of
    // 1024 bytes each follow.
    if (body.size() % 512) body.append(512 - body.size() % 512, '\xFF');
    for (int16_t v : block) AppendLE16(body, v);
    for (int16_t v : offset) AppendLE16(body, v);
    const char letter = objectName[1];
    return Finish(std::string(1, letter), std::move(body), UDiskSoftFont, static_cast<unsigned char>(letter), 0);
}

UDiskObject TrueTypeObject(const std::string& s)
{
    const size_t h = s.find("~H");
    if (h == std::string::npos || h + 6 >= s.size())
        Fail("The TrueType download file has no download command; no file was written.");
    const bool font = s[h + 6] == ',';  // ",TTF," rather than ",TTF_TABLE,"
    // The letter comes 7 bytes after "~H" in the ",TTF," form and 13 bytes after it in the
    // ",TTF_TABLE," form.
    const size_t letterAt = font ? h + 7 : h + 13;
    if (letterAt >= s.size()) Fail("The TrueType download file is cut short in its command.");
    const char letter = s[letterAt];
    const size_t cr = s.find('\r', letterAt + 1);
    if (cr == std::string::npos) Fail("The TrueType download file has no end to its command line.");
    std::string name(1, letter);
    long long number = 0;
    // Every byte up to the carriage return except '\n' goes into the name; number restarts at each
    // non-digit, so it ends as the value of the last digit run.
    for (size_t i = letterAt + 1; i < cr; ++i) {
        const char c = s[i];
        if (c == '\n') continue;
        name += c;
        number = IsDigit(c) ? number * 10 + (c - '0') : 0;
        if (number > std::numeric_limits<int32_t>::max()) Fail("The TrueType download file declares a size beyond range.");
    }
    // The last digit run and the byte before it are cut off: for a line ending in ",12345", number
    // is 12345 and cut is 6, leaving the letter and everything before that comma. The body is
    // everything after the CR.
    const size_t cut = std::to_string(number).size() + 1;
    name.resize(name.size() > cut ? name.size() - cut : 0);
    // The two forms differ only in type; both carry the letter as sub code and the declared size
    // as parameter.
    return Finish(name, s.substr(cr + 1), font ? UDiskTrueType : UDiskTrueTypeTable, static_cast<unsigned char>(letter),
                  static_cast<int32_t>(number));
}

UDiskObject AsianFontObject(const std::string& s)
{
    size_t k = std::string::npos;
    int kind = 0;
    // The first '~' followed by C, c, f or F starts the command, and that letter's position in
    // "CcfF" gives the kind 1 to 4, so "~f" gives 3.
    for (size_t i = s.find('~'); i != std::string::npos && i + 1 < s.size(); i = s.find('~', i + 1)) {
        const std::string kinds = "CcfF";
        const size_t at = kinds.find(s[i + 1]);
        if (at != std::string::npos) {
            k = i;
            kind = static_cast<int>(at) + 1;
            break;
        }
    }
    if (k == std::string::npos) Fail("The Asian font file has no download command; no file was written.");
    const size_t cr = s.find('\r', k);
    if (cr == std::string::npos || k + 3 > cr) Fail("The Asian font file has no end to its command line.");
    std::vector<std::string> fields;
    // The fields start three bytes after the '~' and end at the CR, and they are split at every
    // comma, so a trailing comma gives an empty last field.
    std::string line = s.substr(k + 3, cr - (k + 3));
    size_t from = 0;
    while (true) {
        const size_t comma = line.find(',', from);
        fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    auto number = [&](size_t i) {
        // Nine digits at most keep the value below 1,000,000,000, which fits in int32.
        if (i >= fields.size() || fields[i].empty() || fields[i].size() > 9) Fail("The Asian font file's command line is damaged.");
        long long v = 0;
        for (char c : fields[i]) {
            if (!IsDigit(c)) Fail("The Asian font file's command line is damaged.");
            v = v * 10 + (c - '0');
        }
        return static_cast<int32_t>(v);
    };
    // Field 0 must begin with an ID digit from 1 to 4, field 1 is the encoding name, and fields 2
    // to 5 hold width, height, double size and total byte count.
    if (fields.size() < 6 || fields[0].empty() || fields[0][0] < '1' || fields[0][0] > '4')
        Fail("The Asian font file's command line is damaged.");
    const int id = fields[0][0] - '0';
    const std::string encodingName = fields[1];
    const int width = number(2), height = number(3), doubleSize = number(4), total = number(5);
    if (width > 255 || height > 255) Fail("The Asian font file's command line is damaged.");

    std::string body;
    body += '\0';
    body += static_cast<char>(kind);
    body += static_cast<char>(width);
    body += static_cast<char>(height);
    AppendLE32(body, doubleSize);
    // Blocks of 1000 bytes (the last one shorter), each followed by its check byte.
    const size_t blocks = static_cast<size_t>(total) / 1000 + (total % 1000 ? 1 : 0);
    // For total 2500 there are 3 blocks of 1000, 1000 and 500 bytes, so at least 2503 bytes must
    // follow the CR.
    if (s.size() - (cr + 1) < static_cast<size_t>(total) + blocks)
        Fail("The Asian font file is cut short in its glyph data.");
    size_t p = cr + 1;
    size_t copied = 0;
    while (copied < static_cast<size_t>(total)) {
        const size_t len = std::min<size_t>(1000, total - copied);
        unsigned char x = 0;
        // Each byte of a block is XORed with the XOR of all the block's bytes; the check byte
        // after the block is never read.
        for (size_t i = 0; i < len; ++i) x ^= Byte(s, p + i);
        for (size_t i = 0; i < len; ++i) body += static_cast<char>(Byte(s, p + i) ^ x);
        p += len + 1;  // the block's check byte is skipped
        copied += len;
    }
    // The name is "A", then a letter from the ID (1 gives "A", 4 gives "D"), then the encoding
    // name; the ID is also the sub code, and the total is the parameter.
    return Finish("A" + std::string(1, static_cast<char>(64 + id)) + encodingName, std::move(body), UDiskAsianFont,
                  static_cast<int16_t>(id), total);
}

std::vector<std::string> SplitTableLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        // CR, LF and CRLF each end one line: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a",
        // "" and "b". A last line with no terminator is kept, and a trailing terminator adds no
        // empty line.
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> SplitTableFields(const std::string& line, const std::string& delimiter)
{
    std::vector<std::string> fields;
    // An empty line has no fields at all, while "a," has two, the second one empty.
    if (line.empty()) return fields;
    // Only the delimiter's first byte counts, and ',' is used when the delimiter is empty; the
    // scanner does the same.
    const char d = delimiter.empty() ? ',' : delimiter[0];
    size_t i = 0;
    while (true) {
        std::string field;
        // A quoted field drops its quotes and turns "" into one quote, and bytes after the closing
        // quote up to the delimiter are appended, so "a""b"x,c gives a"bx and c. An unclosed quote
        // runs to the end of the line.
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        }
        while (i < line.size() && line[i] != d) field += line[i++];
        fields.push_back(field);
        if (i >= line.size()) break;
        ++i;  // past the delimiter; a delimiter at the end leaves one empty field
    }
    return fields;
}

// Splits lines and fields as SplitTableLines and SplitTableFields do, but state_, fields_ and
// afterCr_ carry over between Feed calls, so input can be cut anywhere, even between a CR and its
// LF.
DelimitedTableScanner::DelimitedTableScanner(const std::string& delimiter, Sink& sink)
    : delimiter_(delimiter.empty() ? ',' : delimiter[0]), sink_(sink)
{
}

void DelimitedTableScanner::EndField()
{
    sink_.FieldEnd();
}

void DelimitedTableScanner::EndLine()
{
    // A line that never started a field, an empty one, counts as a line with no fields and sends
    // no FieldEnd.
    if (state_ != State::LineStart) EndField();
    ++lines_;
    lastFields_ = fields_;
    fields_ = 0;
    state_ = State::LineStart;
}

void DelimitedTableScanner::Feed(const char* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const char c = data[i];
        // An LF right after a CR, even at the start of the next chunk, is swallowed, so CRLF ends
        // only one line.
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') {
                ++i;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            EndLine();
            afterCr_ = c == '\r';
            ++i;
            continue;
        }
        switch (state_) {
        case State::LineStart:
            ++fields_;
            state_ = State::FieldStart;
            // LineStart counts the new field and then handles the same byte again without
            // consuming it.
            continue;  // the same byte again, now at the start of a field
        case State::FieldStart:
            if (c == '"') {
                state_ = State::InQuotes;
            } else if (c == delimiter_) {
                // A delimiter right at a field's start ends an empty field and counts the next
                // field.
                EndField();
                ++fields_;
            } else {
                state_ = State::Unquoted;
                continue;
            }
            ++i;
            continue;
        case State::InQuotes: {
            // A run of quoted bytes goes on at once.
            size_t end = i;
            while (end < size && data[end] != '"' && data[end] != '\r' && data[end] != '\n') ++end;
            // Quotes cannot span lines: a CR or LF stops the run here and then ends the line at
            // the top of the loop.
            if (end > i) sink_.FieldBytes(data + i, end - i);
            i = end;
            if (i < size && data[i] == '"') {
                state_ = State::QuotePending;
                ++i;
            }
            continue;
        }
        case State::QuotePending:
            if (c == '"') {
                sink_.FieldBytes(&c, 1);
                state_ = State::InQuotes;
                ++i;
                continue;
            }
            state_ = State::Unquoted;
            continue;  // the quotes are closed; the byte counts as an unquoted one
        case State::Unquoted: {
            if (c == delimiter_) {
                EndField();
                ++fields_;
                state_ = State::FieldStart;
                ++i;
                continue;
            }
            // Unquoted bytes up to the next delimiter or line end go to the sink in one call; a
            // quote here is an ordinary byte.
            size_t end = i;
            while (end < size && data[end] != delimiter_ && data[end] != '\r' && data[end] != '\n') ++end;
            sink_.FieldBytes(data + i, end - i);
            i = end;
            continue;
        }
        }
    }
}

void DelimitedTableScanner::Finish()
{
    // Ends a last line that had no terminator and forgets any pending CR, so a leading LF in a
    // later Feed still ends a line.
    if (state_ != State::LineStart) EndLine();
    afterCr_ = false;
}

std::string DelimitedTableHeader(int64_t lastLineFields, int64_t lines, int64_t fieldBytes)
{
    // "CSV" with its zero byte, four 32-bit values and 76 zero bytes make a 96-byte header, so the
    // field bytes start at offset 96 and the fourth value is where the offset table begins.
    std::string t("CSV", 4);
    AppendLE32(t, 1);
    AppendLE32(t, static_cast<int32_t>(lastLineFields));
    AppendLE32(t, static_cast<int32_t>(lines));
    AppendLE32(t, static_cast<int32_t>(96 + fieldBytes + DelimitedTablePadding(fieldBytes)));
    t.append(76, '\0');
    return t;
}

std::string DelimitedTable(const std::string& body, const std::string& delimiter)
{
    struct Collect : DelimitedTableScanner::Sink {
        std::string fields;
        std::string offsets;
        // The offsets start with the first field's start, 96, and each FieldEnd appends the end of
        // that field, which is also the next field's start; fields "ab" and "c" give 96, 98 and
        // 99, one offset more than there are fields.
        Collect() { AppendLE32(offsets, 96); }
        void FieldBytes(const char* data, size_t size) override { fields.append(data, size); }
        void FieldEnd() override { AppendLE32(offsets, static_cast<int32_t>(96 + fields.size())); }
    } collect;
    DelimitedTableScanner scanner(delimiter, collect);
    scanner.Feed(body.data(), body.size());
    scanner.Finish();
    const int64_t n = static_cast<int64_t>(collect.fields.size());
    // The limit is checked once the whole body has been scanned, against the total field bytes.
    if (n > kMaxTableFieldBytes) Fail("The table's fields hold more bytes than a table file can give offsets for.");
    // Layout: header, field bytes, the padding from DelimitedTablePadding, then the offset table,
    // which starts where the header's fourth value says.
    return DelimitedTableHeader(scanner.LastLineFields(), scanner.Lines(), n) + collect.fields +
           std::string(static_cast<size_t>(DelimitedTablePadding(n)), '\0') + collect.offsets;
}

std::string UDiskAutoFileCopyBytes()
{
    const std::string body = "\r\n\r\n~MCPY,d:*.*,f:*.*\r\n\r\n";
    const int32_t size = static_cast<int32_t>(body.size());
    // The copy command text gets a UDiskText header with sub code 0, whereas TextObject uses -1.
    return UDiskHeader("AutoFileCopy", size + kUDiskHeaderSize, size, UDiskText, 0, 0) + body;
}
