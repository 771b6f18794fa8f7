/*
 * Implements the byte-string helpers: trimming, Latin-1 case mapping, replacing, splitting, strict
 * decimal parsing and text decoding. Each helper treats bytes as unsigned and returns a new value.
 * The pointer form of ParseDecimalInt writes its result only on success. FileTextToUtf8 joins the
 * last two helpers: IsValidUtf8 decides whether the bytes stay as they are, and otherwise
 * Windows1252ToUtf8 re-encodes every byte.
 */
#include "platform/AnsiText.h"

#include <climits>

std::string TrimAnsi(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string UpperAnsi(std::string text)
{
    for (auto& c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Latin-1 lower-case letters 0xE0–0xFE sit 32 above their upper-case forms; 0xF7 is
        // skipped because it is no letter, and 0xFF is left as it is.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 32);
    }
    return text;
}

std::string LowerAnsi(std::string text)
{
    for (auto& c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Mirror of UpperAnsi: 0xC0–0xDE, except 0xD7, move up by 32.
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 32);
    }
    return text;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    if (what.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Searching resumes after the inserted text, so a replacement that contains what is never
        // replaced again; "aa" with "a" replaced by "aa" gives "aaaa".
        pos += with.size();
    }
    return text;
}

std::vector<std::string> SplitAt(const std::string& delimiter, const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(delimiter, start);
        if (pos == std::string::npos) break;
        pieces.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    // The tail after the last delimiter is always a piece, so "a;b;" split at ";" gives "a", "b"
    // and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

bool ParseDecimalInt(const std::string& text, int* value)
{
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // A lone sign or an empty text has no digits and fails.
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stopping once v passes INT_MAX+1 keeps v far from long long overflow for any length.
        // INT_MAX+1 itself is allowed so that "-2147483648" parses, while "2147483648" fails at
        // the range check below.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

std::optional<int> ParseDecimalInt(const std::string& text)
{
    int v = 0;
    if (!ParseDecimalInt(text, &v)) return std::nullopt;
    return v;
}

bool IsValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the sequence length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
        // continuation byte or a lead of 0xF8 and above gives 0 and fails.
        const size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned long cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong encodings (a value that fits a shorter form), values past U+10FFFF, and
        // UTF-16 surrogates.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::string Windows1252ToUtf8(const std::string& bytes)
{
    static const unsigned short k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Only 0x80–0x9F go through the table; every other byte is its own code point. Table
        // values fit in unsigned short, so each byte yields at most three UTF-8 bytes.
        const unsigned cp = c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string FileTextToUtf8(const std::string& bytes) { return IsValidUtf8(bytes) ? bytes : Windows1252ToUtf8(bytes); }
