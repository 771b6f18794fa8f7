/*
 * Keeps an ini document as a list of lines, each with its raw text and the section or key name and
 * value parsed from it, so untouched lines are written back from their raw text. LoadFromBytes
 * settles the encoding and line end once, converts UTF-8 to single-byte text and classifies each
 * line. ToBytes reverses the conversion, and Save puts the result in place through a temporary
 * file and a rename. Every lookup goes through FindSection, SectionEnd and FindKey. A section runs
 * from its header to the next header, and lines before any header form the nameless section with
 * index -2. Write and erase methods change only lines_; nothing reaches the disk until Save.
 */
#include "shell/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Load checks the size against this before allocating a buffer as large as the file.
constexpr std::streamsize kMaxIniSize = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Folds ASCII letters only, since 'a' - 'A' is 32; bytes of 0x80 and above must match exactly.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Strips quotes only when both ends hold the same quote character: "\"a\"" gives a, while "'a\""
// and a lone quote stay as they are.
std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// True when the bytes are valid UTF-8; multiByte tells whether any character took more than one.
bool ValidUtf8(const std::string& s, bool* multiByte)
{
    bool multi = false;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6 (two bytes), 0xE2 >> 4 is 0xE (three),
        // 0xF0 >> 3 is 0x1E (four). A continuation byte in lead position gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned long cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (n > 1) multi = true;
        i += n;
    }
    *multiByte = multi;
    return true;
}

// UTF-8 to the ANSI code page (Latin-1 stands in for it); characters it lacks become "?".
std::string Utf8ToAnsi(const std::string& s)
{
    // Called only on text ValidUtf8 accepted. "é" (C3 A9) gives code point 0xE9 and so the byte
    // 0xE9; "€" (E2 82 AC) gives 0x20AC, which is above 0xFF, so it becomes '?' and is saved as
    // '?'.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        unsigned long cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp < 0x100 ? static_cast<char>(cp) : '?';
        i += n;
    }
    return out;
}

std::string AnsiToUtf8(const std::string& s)
{
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool ParseHexInt(const std::string& text, int* value)
{
    std::string t = Trim(text);
    bool negative = false;
    size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        i = 1;
    }
    // At least one digit must follow "0x", so "0x" alone and "-0x" fail.
    if (t.size() < i + 3 || t[i] != '0' || (t[i + 1] != 'x' && t[i + 1] != 'X')) return false;
    long long v = 0;
    for (i += 2; i < t.size(); ++i) {
        char c = t[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + d;
        // Stopping once past 32 bits keeps v from overflowing and rejects texts such as
        // "0x100000000". A full-width text like "0xFFFFFFFF" then wraps to -1 below.
        if (v > 0xFFFFFFFFLL) return false;
    }
    // Hexadecimal texts may name the full 32 bits, as the profile functions read them.
    if (v > INT_MAX) v -= 0x100000000LL;
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

std::string DirName(const std::string& path)
{
    // "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/". The temporary file therefore
    // lands in the target's folder, where the rename stays on one file system.
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

}  // namespace

bool IniFile::Load(const std::string& path)
{
    // Cleared first, so any failed Load leaves an empty document.
    lines_.clear();
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    std::streamsize size = f.tellg();
    // tellg gives -1 when the stream cannot report a position, which is refused like an oversized
    // file.
    if (size < 0 || size > kMaxIniSize) return false;
    f.seekg(0, std::ios::beg);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0 && !f.read(&bytes[0], size)) return false;
    LoadFromBytes(bytes);
    return true;
}

void IniFile::LoadFromBytes(const std::string& raw)
{
    lines_.clear();
    std::string bytes = raw;
    // compare on a text shorter than three bytes just returns unequal, so an empty or tiny file is
    // handled without a throw.
    bom_ = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (bom_) bytes.erase(0, 3);
    bool multiByte = false;
    // Plain ASCII stays as it is; a byte-order mark or a multi-byte character makes it UTF-8.
    utf8_ = ValidUtf8(bytes, &multiByte) && (bom_ || multiByte);
    if (utf8_) bytes = Utf8ToAnsi(bytes);
    // The file's own line end: LF only when no line ends in CR LF.
    const auto firstLf = bytes.find('\n');
    // Only the first LF is looked at: "a\nb\r\n" gives LF, "a\r\nb\n" gives CR LF, and a file
    // without any LF keeps CR LF.
    lineEnd_ = firstLf != std::string::npos && (firstLf == 0 || bytes[firstLf - 1] != '\r') ? "\n" : "\r\n";
    size_t pos = 0;
    // A final LF does not produce an empty last line, because pos then equals the size; a last
    // line without an end is still read. On writing, every line gets lineEnd_.
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        std::string raw = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? bytes.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.raw = raw;
        std::string t = Trim(raw);
        // The name ends at the first ']', or runs to the end when there is none: "[abc" names abc.
        // Anything after ']' is ignored.
        if (!t.empty() && t[0] == '[') {
            auto close = t.find(']');
            line.type = LineType::Section;
            line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (!t.empty() && t[0] != ';') {
            auto eq = t.find('=');
            if (eq != std::string::npos) {
                line.type = LineType::Key;
                line.name = Trim(t.substr(0, eq));
                // "Key = \"a b\" " gives name Key and value a b.
                line.value = Unquote(Trim(t.substr(eq + 1)));
            }
        }
        lines_.push_back(line);
    }
}

std::string IniFile::ToBytes() const
{
    std::string out;
    for (const auto& l : lines_) {
        out += l.raw;
        out += lineEnd_;
    }
    // Converts the whole joined text at once, since every raw line is held as single-byte text.
    if (utf8_) out = AnsiToUtf8(out);
    if (bom_) out.insert(0, "\xEF\xBB\xBF");
    return out;
}

bool IniFile::Save(const std::string& path, bool ownerOnly, std::string* error) const
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "Unable to write to " + path + (why.empty() ? std::string() : " (" + why + ")");
        return false;
    };
    // mkstemp creates and opens a uniquely named file with owner-only access; the six X's are
    // replaced in name.
    std::string tmpl = DirName(path) + "/.ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(std::strerror(errno));
    const std::string tmp(name.data());
    const std::string bytes = ToBytes();
    size_t done = 0;
    while (done < bytes.size()) {
        // Loops because write may store fewer bytes than asked; an interrupted call is simply
        // retried.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(why);
        }
        done += static_cast<size_t>(n);
    }
    // umask can only be read by setting it, so it is set to 0 and restored at once; with mask 022
    // the mode becomes 0644.
    mode_t mode = 0600;
    if (!ownerOnly) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::fchmod(fd, mode);
    // fsync runs before the rename so the new content is on disk before it replaces the target.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    // Until this succeeds the target file is untouched; on any failure above, the temporary file
    // is removed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

long IniFile::FindSection(const std::string& section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        // The first header with a matching name wins. An explicit "[]" line is therefore found for
        // "" before the -2 of the nameless section applies.
        if (lines_[i].type == LineType::Section && SameText(lines_[i].name, section)) return static_cast<long>(i);
    }
    if (section.empty()) return -2;
    return -1;
}

size_t IniFile::SectionEnd(long header) const
{
    size_t i = header == -2 ? 0 : static_cast<size_t>(header) + 1;
    while (i < lines_.size() && lines_[i].type != LineType::Section) ++i;
    return i;
}

long IniFile::FindKey(const std::string& section, const std::string& key) const
{
    long h = FindSection(section);
    if (h == -1) return -1;
    size_t start = h == -2 ? 0 : static_cast<size_t>(h) + 1;
    size_t end = SectionEnd(h);
    // Only lines between the header and the next header are searched, and the first matching key
    // wins. In a section name that appears twice, only the first copy is searched.
    for (size_t i = start; i < end; ++i) {
        if (lines_[i].type == LineType::Key && SameText(lines_[i].name, key)) return static_cast<long>(i);
    }
    return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    long i = FindKey(section, key);
    return i < 0 ? def : lines_[static_cast<size_t>(i)].value;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    int v;
    long i = FindKey(section, key);
    if (i < 0) return def;
    const std::string& text = lines_[static_cast<size_t>(i)].value;
    // Decimal is tried first; only a value ParseDecimalInt rejects is tried as hexadecimal.
    if (!ParseDecimalInt(text, &v) && !ParseHexInt(text, &v)) return def;
    return v;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // def maps to 1 or 0, so a missing or non-integer value yields def, while "2" or "-1" read as
    // true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& rawKey, const std::string& rawValue)
{
    // A line break in a key or value would start a line of its own (a key or section the caller
    // never wrote): each becomes a blank.
    auto oneLine = [](std::string s) {
        for (auto& c : s) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        return s;
    };
    const std::string key = oneLine(rawKey);
    const std::string value = oneLine(rawValue);
    long i = FindKey(section, key);
    if (i >= 0) {
        Line& l = lines_[static_cast<size_t>(i)];
        // An existing line is rebuilt from the stored key name, so its original spacing and
        // anything after the value are replaced. value is trimmed and unquoted as on loading, so
        // it reads back the same.
        l.raw = l.name + "=" + value;
        l.value = Unquote(Trim(value));
        return;
    }
    Line line;
    line.type = LineType::Key;
    line.name = key;
    line.raw = key + "=" + value;
    line.value = Unquote(Trim(value));
    long h = FindSection(section);
    // A missing section is appended at the end with its own header.
    if (h == -1) {
        Line header;
        header.type = LineType::Section;
        header.name = oneLine(section);
        header.raw = "[" + header.name + "]";
        lines_.push_back(header);
        lines_.push_back(line);
        return;
    }
    // After the section's last non-blank line.
    size_t start = h == -2 ? 0 : static_cast<size_t>(h) + 1;
    size_t at = SectionEnd(h);
    while (at > start && Trim(lines_[at - 1].raw).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<long>(at), line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    // std::to_string writes plain decimal such as "-5", which ReadInteger reads back.
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// The nameless section without a "[]" line gives -2, so it never counts as existing.
bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) >= 0;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const auto& l : lines_) {
        // Lists names in file order with duplicates; the nameless section appears only as an
        // explicit "[]" line.
        if (l.type == LineType::Section) names.push_back(l.name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    long h = FindSection(section);
    if (h == -1) return keys;
    size_t start = h == -2 ? 0 : static_cast<size_t>(h) + 1;
    for (size_t i = start, end = SectionEnd(h); i < end; ++i) {
        if (lines_[i].type == LineType::Key) keys.push_back(lines_[i].name);
    }
    return keys;
}

void IniFile::EraseSection(const std::string& section)
{
    long h = FindSection(section);
    if (h == -1) return;
    // A named section loses its header and every line up to the next header, comments included.
    size_t start = h == -2 ? 0 : static_cast<size_t>(h);
    size_t end = SectionEnd(h);
    if (h == -2) {
        // The nameless section keeps its comments and blank lines; only its keys go.
        for (size_t i = end; i-- > start;) {
            if (lines_[i].type == LineType::Key) lines_.erase(lines_.begin() + static_cast<long>(i));
        }
        return;
    }
    lines_.erase(lines_.begin() + static_cast<long>(start), lines_.begin() + static_cast<long>(end));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    long i = FindKey(section, key);
    // Only the first match goes, so a later duplicate of the key in that section becomes the one
    // read.
    if (i >= 0) lines_.erase(lines_.begin() + i);
}
