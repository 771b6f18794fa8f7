#include "pages/download/FontFormats.h"

#include "pages/download/FerrunText.h"
#include "pages/download/SafeFiles.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace {

void PutBE16(std::string& out, size_t at, int value)
{
    const uint16_t v = ToBigEndian16(static_cast<uint16_t>(value));
    std::memcpy(&out[at], &v, 2);
}

std::string Decimal(long long value) { return std::to_string(value); }

const char kEsc = '\x1b';

}  // namespace

uint16_t ToBigEndian16(uint16_t value)
{
    // The descriptors are stored high byte first whatever the machine's order is.
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xFF)};
    uint16_t stored;
    std::memcpy(&stored, bytes, 2);
    return stored;
}

std::string SoftFontCommand(char letter)
{
    return std::string("\r\n~MDELE,") + letter + "\r\n~J" + letter + "\n";
}

std::string SoftFontHeader(const SoftFontMetrics& m)
{
    std::string d(64, '\0');
    PutBE16(d, 0, 64);
    d[2] = 0;                                  // descriptor format
    d[3] = 2;                                  // font type
    PutBE16(d, 6, m.height - m.descent);       // baseline position
    PutBE16(d, 8, m.maxCharWidth);             // cell width
    PutBE16(d, 10, m.height);                  // cell height
    d[12] = 0;                                 // orientation
    d[13] = 1;                                 // spacing
    PutBE16(d, 14, 14);                        // symbol set
    PutBE16(d, 16, 10);                        // pitch
    PutBE16(d, 18, m.height);                  // height
    PutBE16(d, 20, m.height - m.descent);      // x-height
    d[25] = 4;                                 // typeface low byte
    d[30] = static_cast<char>(m.descent / 2);  // underline distance
    d[31] = 1;                                 // underline height
    PutBE16(d, 32, 80);                        // text height
    PutBE16(d, 34, m.maxCharWidth);            // text width
    PutBE16(d, 42, 47342);                     // cap height
    // The name field holds 16 bytes: at most 15 of the name and its zero byte.
    const std::string name = m.faceName.substr(0, 15);
    std::memcpy(&d[48], name.data(), name.size());
    return std::string(1, kEsc) + ")s64W" + d;
}

int CountBlankTopRows(const SoftGlyphPicture& p)
{
    const int stride = p.Stride();
    for (int row = 0; row < p.textHeight; ++row)
        for (int i = 0; i < stride; ++i)
            if (static_cast<unsigned char>(p.rows[row * stride + i]) != 0xFF) return row;
    return 0;
}

int CountBlankBottomRows(const SoftGlyphPicture& p)
{
    const int stride = p.Stride();
    for (int row = p.textHeight - 1; row >= 0; --row)
        for (int i = 0; i < stride; ++i)
            if (static_cast<unsigned char>(p.rows[row * stride + i]) != 0xFF) return p.textHeight - 1 - row;
    return 0;
}

int CountBlankLeftColumns(const SoftGlyphPicture& p)
{
    // Only the first byte of each row is looked at: a glyph whose ink starts beyond the first
    // eight columns still loses no more than eight.
    const int stride = p.Stride();
    int smallest = 8;
    for (int row = 0; row < p.textHeight && stride > 0; ++row) {
        const unsigned char b = static_cast<unsigned char>(p.rows[row * stride]);
        int ones = 0;
        while (ones < 8 && (b & (0x80 >> ones))) ++ones;
        smallest = std::min(smallest, ones);
    }
    return smallest;
}

std::string SoftFontGlyph(int code, const SoftGlyphPicture& p, int fontDescent)
{
    const int h = p.textHeight;
    const int wp = p.PaddedWidth();
    const int stride = p.Stride();
    const int top = CountBlankTopRows(p);
    const int bottom = CountBlankBottomRows(p);
    const int left = CountBlankLeftColumns(p);
    const int rows = h - top - bottom;

    // The glyph picture: the rectangle from column left and row top, shifted to the origin;
    // columns beyond the picture's right edge stay white. Inverted, so that ink is 1.
    std::string glyph(static_cast<size_t>(rows) * stride, '\0');
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = reinterpret_cast<const unsigned char*>(p.rows.data()) + (r + top) * stride;
        for (int x = 0; x < wp; ++x) {
            const int sx = x + left;
            const bool white = sx >= wp || (src[sx / 8] & (0x80 >> (sx % 8)));
            if (!white) glyph[r * stride + x / 8] = static_cast<char>(glyph[r * stride + x / 8] | (0x80 >> (x % 8)));
        }
    }

    std::string desc(16, '\0');
    desc[0] = 4;  // format
    desc[1] = 0;  // continuation
    desc[2] = 8;  // size byte
    desc[3] = 1;  // class
    PutBE16(desc, 6, left);
    PutBE16(desc, 8, (h - fontDescent) - top);
    PutBE16(desc, 10, wp);
    PutBE16(desc, 12, rows);
    PutBE16(desc, 14, p.textWidth * 4);

    std::string out;
    out += kEsc;
    out += "*c" + Decimal(code) + "E";
    out += kEsc;
    out += "(s" + Decimal(static_cast<long long>(rows) * stride + 16) + "W";
    out += desc;
    out += glyph;
    return out;
}

std::string BuildSoftFontFile(char letter, SoftGlyphSource& source)
{
    const SoftFontMetrics metrics = source.Metrics();
    std::string out = SoftFontCommand(letter);
    out += SoftFontHeader(metrics);
    for (int code = 32; code <= 255; ++code) {
        SoftGlyphPicture picture;
        if (!source.Draw(code, picture) || picture.textHeight <= 0 || picture.textWidth <= 0) continue;
        if (picture.rows.size() != static_cast<size_t>(picture.textHeight) * picture.Stride()) continue;
        out += SoftFontGlyph(code, picture, metrics.descent);
    }
    out += "AA\nBB\n";
    return out;
}

std::string TrueTypeFontFile(char letter, const std::string& fontName, const std::string& fontBytes)
{
    return std::string("\r\n~MDELC,") + letter + "\r\n~H,TTF," + letter + fontName + "," +
           Decimal(static_cast<long long>(fontBytes.size())) + "\r" + fontBytes;
}

std::string TrueTypeTableFile(char letter, const std::string& tableName, const std::string& tableBytes)
{
    return std::string("\r\n~MDELB,") + letter + "\r\n~H,TTF_TABLE," + letter + tableName + "," +
           Decimal(static_cast<long long>(tableBytes.size())) + "\r" + tableBytes;
}

std::string TableNameOf(const std::string& path)
{
    size_t end = path.size();
    bool dotSeen = false;
    size_t i = path.size();
    while (i > 0) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.' && !dotSeen) {
            dotSeen = true;
            end = i - 1;
        }
        --i;
    }
    return path.substr(i, end - i);
}

std::string PreparedFontPath(const std::string& tempFolder, const std::string& programWord, const std::string& suffix)
{
    std::string folder = tempFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + programWord + suffix;
}

std::vector<std::string> FontIdItems(const std::string& prefix, const std::set<char>& usedLetters)
{
    std::vector<std::string> items;
    for (char c = 'A'; c <= 'Z'; ++c) items.push_back(prefix + c + (usedLetters.count(c) ? ":Used" : ""));
    return items;
}

int FirstFreeFontIdItem(const std::vector<std::string>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].find(":Used") == std::string::npos) return static_cast<int>(i);
    return 0;
}

std::set<char> UsedFontIds(const std::vector<std::string>& childTexts, bool driveNames, size_t prefixLength)
{
    std::set<char> used;
    const size_t at = driveNames ? prefixLength : 0;
    for (const std::string& text : childTexts)
        if (text.size() > at) used.insert(text[at]);
    return used;
}

std::string CannotCreateFolderText(const std::string& folder) { return "Cannot creat " + folder; }

void EnsureTempFolder(const std::string& folder)
{
    // The folders above it are the program's folder and its parents, reached as they are named.
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    struct stat st {};
    for (size_t i = 1; i < trimmed.size(); ++i) {
        if (trimmed[i] != '/') continue;
        const std::string partial = trimmed.substr(0, i);
        if (stat(partial.c_str(), &st) != 0) mkdir(partial.c_str(), 0777);
    }
    std::string why;
    if (safefiles::OpenConfined(trimmed, std::string(), true, &why).IsOpen()) return;
    if (lstat(trimmed.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw std::runtime_error(folder + " is a symbolic link; folders are never followed through links here.");
    throw std::runtime_error(CannotCreateFolderText(folder));
}

void RemoveTempFile(const std::string& path) { safefiles::RemoveFileAtPath(path, nullptr); }

std::string LoadWholeFile(const std::string& path)
{
    // Only a regular file of at most a download's largest size: a named pipe or a device in its
    // place would never end the read.
    std::string bytes;
    std::string error;
    if (platform::ReadRegularFile(path, static_cast<size_t>(kMaxDownloadFileSize), bytes, &error) !=
        platform::FileReadStatus::Ok)
        throw std::runtime_error(error);
    return bytes;
}

void SaveWholeFile(const std::string& path, const std::string& bytes)
{
    // A new file and a rename: a link or a named pipe in the file's place is refused, never
    // followed or waited on.
    std::string reason;
    if (!safefiles::ReplaceFileAtPath(path, bytes, &reason)) throw std::runtime_error(reason);
}
