/*
 * Keeps an INI document as its raw text and answers reads and writes against that text without
 * splitting it into lines. A hash index of open-addressed slots maps each section name, and each
 * key of a section, to the byte offset of the line where it first appears. Every search goes
 * through Lookup, which confirms a hash hit by parsing that line again. A write to one line moves
 * the stored offsets with Shift, while erasing rebuilds the index with Reindex. Callers use ANSI
 * strings, converted to UTF-8 only when the loaded file was UTF-8, and Save writes a temporary
 * file that is renamed over the target.
 */
#include "services/IniFile.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// True when the bytes are valid UTF-8; multiByte tells whether any character took more than one.
bool ValidUtf8(const std::string& s, bool* multiByte)
{
    bool multi = false;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A
        // continuation byte, or a byte from 0xF8 up, gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // The lead byte's payload bits, to which each continuation byte adds six more: "é" as C3
        // A9 gives 0x03, then (0x03<<6)|0x29 = 0xE9.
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
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // Continuation bytes are not checked here, and any lead byte above 0xEF counts as a
        // four-byte start. A sequence cut off at the end uses only the bits present.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        unsigned long cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // Code points up to 0xFF become the Latin-1 byte of the same value; U+20AC, for example,
        // becomes "?".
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
            // Every byte from 0x80 up is taken as Latin-1 and takes two bytes: 0xE9 gives C3 A9.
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
    // Needs "0x" or "0X" and at least one digit after an optional sign, so "0x" alone and "1F"
    // fail here.
    if (t.size() < i + 3 || t[i] != '0' || (t[i + 1] != 'x' && t[i + 1] != 'X')) return false;
    // 0xFFFFFFFF reads as -1 and 0x80000000 as INT_MIN, while "-0x10" gives -16.
    long long v = 0;
    for (i += 2; i < t.size(); ++i) {
        char c = t[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + d;
        // Stopping as soon as the value passes 32 bits keeps v from overflowing, however many
        // digits follow.
        if (v > 0xFFFFFFFFLL) return false;
    }
    // Hexadecimal texts may name the full 32 bits, as the profile functions read them.
    if (v > INT_MAX) v -= 0x100000000LL;
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

std::string DirName(const std::string& path)
{
    // A bare file name lies in the current folder; "/x.ini" gives "/" and "a/b.ini" gives "a".
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

// FNV-1a with ASCII letters folded to lower case, its start value mixed with owner so that the
// same name under two owners usually hashes differently. The final shift folds high bits into the
// low 32 bits that callers keep.
uint64_t HashName(uint32_t owner, const char* p, size_t n)
{
    uint64_t h = 1469598103934665603ULL ^ (static_cast<uint64_t>(owner) * 0x9E3779B97F4A7C15ULL);
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h ^ (h >> 29);
}

// Folds case exactly as HashName does, so two names that compare equal always hash alike.
bool SameText(const char* a, size_t an, const char* b, size_t bn)
{
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string OneLine(std::string s)
{
    for (auto& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

// Index owners: a key's owner is the number of its section (counting first sections of a name
// only), or kNamelessOwner before any header; a section's slot holds kSectionFlag and its number.
constexpr uint32_t kNamelessOwner = 0x7FFFFFFFu;
constexpr uint32_t kSectionFlag = 0x80000000u;
// What section names are hashed with.
constexpr uint32_t kSectionHash = 0xFFFFFFFFu;
// Documents are indexed up to here (far beyond what is read from files).
constexpr size_t kIndexLimit = 0xFFFFFFF0u;

}  // namespace

// Offsets into text_ of one parsed line; an Other line leaves them all zero.
struct IniFile::Parsed {
    enum Type { Other, Section, Key } type = Other;
    size_t nameBegin = 0, nameEnd = 0;     // section or key name
    size_t valueBegin = 0, valueEnd = 0;   // key value, trimmed, one pair of enclosing quotes removed
};

// Gives the line that starts at byte pos. end excludes the LF and one CR before it, and next is
// where the following line starts, or text_.size(). For "a\r\nb", position 0 gives {0,1,3} and
// position 3 gives {3,4,4}.
IniFile::LineView IniFile::LineAt(size_t pos) const
{
    const char* data = text_.data();
    const void* lf = std::memchr(data + pos, '\n', text_.size() - pos);
    const size_t nl = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : text_.size();
    size_t end = nl;
    if (end > pos && data[end - 1] == '\r') --end;
    return {pos, end, lf ? nl + 1 : text_.size()};
}

IniFile::Parsed IniFile::Parse(const LineView& l) const
{
    const char* d = text_.data();
    auto trim = [d](size_t& b, size_t& e) {
        while (b < e && IsBlank(d[b])) ++b;
        while (e > b && IsBlank(d[e - 1])) --e;
    };
    Parsed p;
    size_t b = l.begin, e = l.end;
    trim(b, e);
    // Blank lines and lines whose first non-blank byte is ";" are Other.
    if (b == e || d[b] == ';') return p;
    if (d[b] == '[') {
        // A header without "]" takes the rest of the line as its name, and text after "]" is
        // ignored: "[ Main ] x" names "Main".
        const void* close = std::memchr(d + b + 1, ']', e - b - 1);
        p.type = Parsed::Section;
        p.nameBegin = b + 1;
        p.nameEnd = close ? static_cast<size_t>(static_cast<const char*>(close) - d) : e;
        trim(p.nameBegin, p.nameEnd);
        return p;
    }
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". A line that is
    // neither a header nor contains "=" is Other.
    const void* eq = std::memchr(d + b, '=', e - b);
    if (!eq) return p;
    const size_t at = static_cast<size_t>(static_cast<const char*>(eq) - d);
    p.type = Parsed::Key;
    p.nameBegin = b;
    p.nameEnd = at;
    trim(p.nameBegin, p.nameEnd);
    p.valueBegin = at + 1;
    p.valueEnd = e;
    trim(p.valueBegin, p.valueEnd);
    // Quotes are removed only when the same quote stands at both ends, and only once: 'x' gives x,
    // while "x' stays as it is.
    if (p.valueEnd - p.valueBegin >= 2 && (d[p.valueBegin] == '"' || d[p.valueBegin] == '\'') &&
        d[p.valueEnd - 1] == d[p.valueBegin]) {
        ++p.valueBegin;
        --p.valueEnd;
    }
    return p;
}

const IniFile::Slot* IniFile::Lookup(uint32_t owner, const char* name, size_t length) const
{
    if (index_.empty()) return nullptr;
    const auto tag = static_cast<uint32_t>(HashName(owner, name, length));
    // index_ has a power-of-two size (16, then doubled), so the mask stands in for a modulo.
    // Insert keeps the table at most three-quarters full, so each probe meets an empty slot.
    const size_t mask = index_.size() - 1;
    for (size_t i = tag & mask; index_[i].line != 0; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        // Searching with kSectionHash looks only at section slots. Any other owner must match
        // exactly, so a key is never found from another section.
        if (s.hash != tag || (owner == kSectionHash ? (s.owner & kSectionFlag) == 0 : s.owner != owner)) continue;
        const Parsed p = Parse(LineAt(s.line - 1));
        if (SameText(text_.data() + p.nameBegin, p.nameEnd - p.nameBegin, name, length)) return &s;
    }
    return nullptr;
}

void IniFile::Insert(uint32_t owner, size_t line, uint64_t hash)
{
    // Grows before the table passes three-quarters: 16 slots take 12 entries, and the 13th makes
    // (12+1)*4 = 52 > 48, doubling the table to 32.
    if ((indexed_ + 1) * 4 > index_.size() * 3) {
        std::vector<Slot> old;
        old.swap(index_);
        index_.assign(old.empty() ? 16 : old.size() * 2, Slot());
        const size_t mask = index_.size() - 1;
        // Old slots are placed again by their stored hash, so no line is parsed again.
        for (const Slot& s : old) {
            if (s.line == 0) continue;
            size_t i = s.hash & mask;
            while (index_[i].line != 0) i = (i + 1) & mask;
            index_[i] = s;
        }
    }
    const size_t mask = index_.size() - 1;
    Slot slot;
    // The offset is stored plus 1, so 0 can mark an empty slot even for the line at offset 0.
    // kIndexLimit keeps the offset within 32 bits.
    slot.line = static_cast<uint32_t>(line + 1);
    slot.owner = owner;
    slot.hash = static_cast<uint32_t>(hash);
    size_t i = slot.hash & mask;
    while (index_[i].line != 0) i = (i + 1) & mask;
    index_[i] = slot;
    ++indexed_;
}

// Indexes one line during an in-order pass. A header with a new name starts the next owner number.
// A header whose name was already seen sets live to false, keeping its keys out until a new
// section begins. A key is indexed only while live is true, and only the first time its name
// appears under that owner.
void IniFile::IndexLine(size_t line, uint32_t* owner, bool* live)
{
    const Parsed p = Parse(LineAt(line));
    if (p.type == Parsed::Other) return;
    const char* name = text_.data() + p.nameBegin;
    const size_t length = p.nameEnd - p.nameBegin;
    if (p.type == Parsed::Section) {
        *live = Lookup(kSectionHash, name, length) == nullptr;
        if (*live) {
            *owner = sections_++;
            Insert(kSectionFlag | *owner, line, HashName(kSectionHash, name, length));
        }
        return;
    }
    if (*live && Lookup(*owner, name, length) == nullptr) Insert(*owner, line, HashName(*owner, name, length));
}

void IniFile::Reindex()
{
    index_.clear();
    // After clear the table has size 0, so the first Insert starts again from 16 slots.
    index_.shrink_to_fit();
    indexed_ = 0;
    sections_ = 0;
    uint32_t owner = kNamelessOwner;
    bool live = true;   // keys of a later section of a name already seen are never found
    const char* d = text_.data();
    // Bytes past kIndexLimit are not indexed, so every stored offset plus 1 fits in 32 bits.
    const size_t size = text_.size() < kIndexLimit ? text_.size() : kIndexLimit;
    for (size_t pos = 0; pos < size;) {
        // Runs of blank lines are passed over byte by byte.
        size_t q = pos;
        while (q < size && IsBlank(d[q])) ++q;
        if (q == size) break;
        // Backs up to the start of the line holding the first non-blank byte, so LineAt gives that
        // line whole and its next offset.
        size_t start = q;
        while (start > pos && d[start - 1] != '\n') --start;
        pos = LineAt(start).next;
        IndexLine(start, &owner, &live);
    }
}

// Adds added and takes removed from every offset at or after from; earlier lines keep theirs.
// Replacing 5 bytes at 30 with 8 bytes gives from = 35, and a line at 40 moves to 43.
void IniFile::Shift(size_t from, size_t added, size_t removed)
{
    for (Slot& s : index_) {
        if (s.line != 0 && s.line - 1 >= from) s.line = static_cast<uint32_t>(s.line - removed + added);
    }
}

// The document's encoding shows only in these two conversions; the rest of the class speaks ANSI
// toward callers.
std::string IniFile::Encoded(const std::string& ansi) const { return utf8_ ? AnsiToUtf8(ansi) : ansi; }

std::string IniFile::Decoded(const std::string& fileText) const { return utf8_ ? Utf8ToAnsi(fileText) : fileText; }

bool IniFile::Load(const std::string& path, std::string* error)
{
    Clear();
    std::string bytes;
    // Clear has already run, so a failed read leaves an empty document.
    if (platform::ReadRegularFile(path, kMaxSize, bytes, error) != platform::FileReadStatus::Ok) return false;
    LoadFromBytes(std::move(bytes));
    return true;
}

void IniFile::Clear()
{
    // Nothing of a document read before stays: not its line end, encoding or byte-order mark.
    *this = IniFile();
}

void IniFile::LoadFromBytes(std::string bytes)
{
    Clear();
    // A document this large stays empty, so every offset fits the index.
    if (bytes.size() >= kIndexLimit) return;
    // compare gives non-zero for strings shorter than three bytes, so short input is handled.
    bom_ = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (bom_) bytes.erase(0, 3);
    bool multiByte = false;
    // Plain ASCII stays as it is; a byte-order mark or a multi-byte character makes it UTF-8.
    utf8_ = ValidUtf8(bytes, &multiByte) && (bom_ || multiByte);
    // The file's own line end: LF only when no line ends in CR LF.
    const auto firstLf = bytes.find('\n');
    // Only the first LF decides the line end: "a\r\nb\n" keeps CR LF, and a text with no LF at all
    // gets CR LF.
    lineEnd_ = firstLf != std::string::npos && (firstLf == 0 || bytes[firstLf - 1] != '\r') ? "\n" : "\r\n";
    text_ = std::move(bytes);
    Reindex();
}

// Writes every line, the last one included, with the document's line end. A last line without an
// end gains one, and mixed ends become uniform; LineAt already drops the CR before LF, so it is
// not doubled.
std::string IniFile::ToBytes() const
{
    std::string out;
    if (bom_) out = "\xEF\xBB\xBF";
    out.reserve(text_.size() + 3);
    for (size_t pos = 0; pos < text_.size();) {
        const LineView l = LineAt(pos);
        out.append(text_, l.begin, l.end - l.begin);
        out += lineEnd_;
        pos = l.next;
    }
    return out;
}

bool IniFile::Save(const std::string& path, bool ownerOnly, std::string* error) const
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "Unable to write to " + path + (why.empty() ? std::string() : " (" + why + ")");
        return false;
    };
    // A symbolic link is written through to its target; the link itself stays.
    std::string target = path;
    struct stat st;
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return fail("a symbolic link whose target cannot be found");
        target = resolved;
        std::free(resolved);
        // From here on it is the target's own type and mode that are checked and kept.
        exists = ::lstat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
    mode_t mode;
    if (exists) {
        // An existing file keeps its permission bits; a new file gets 0666 less the umask, as open
        // would give it.
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    // ownerOnly clears the group and other bits: 0644 becomes 0600.
    if (ownerOnly) mode &= 0700;

    // The temporary file lies in the target's folder, so rename stays on one file system and
    // replaces the target in one step.
    std::string tmpl = DirName(target) + "/.ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp fills in the X's and creates the file with mode 0600.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(std::strerror(errno));
    const std::string tmp(name.data());
    const std::string bytes = ToBytes();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried, and a short write continues from where it
        // stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(why);
        }
        done += static_cast<size_t>(n);
    }
    ::fchmod(fd, mode);
    // The mode is set and the data flushed before the rename, so the file has its content and mode
    // as soon as it appears under the target's name. On any failure the temporary file is removed
    // and the target stays as it was.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

// Gives the header's offset and the section's owner number. An unknown empty name gives kNameless
// (the keys before any header, owner kNamelessOwner), and any other unknown name gives kNone. A
// "[]" header in the file is found first, so it answers an empty name.
size_t IniFile::FindSection(const std::string& section, uint32_t* owner) const
{
    const std::string name = Encoded(section);
    if (const Slot* slot = Lookup(kSectionHash, name.data(), name.size())) {
        if (owner) *owner = slot->owner & ~kSectionFlag;
        return slot->line - 1;
    }
    if (owner) *owner = kNamelessOwner;
    return section.empty() ? kNameless : kNone;
}

// Gives the offset of the next header after header, or text_.size(). For kNameless the search
// starts at 0, so the nameless section ends at the first header.
size_t IniFile::SectionEnd(size_t header) const
{
    size_t pos = header == kNameless ? 0 : LineAt(header).next;
    while (pos < text_.size()) {
        const LineView l = LineAt(pos);
        if (Parse(l).type == Parsed::Section) break;
        pos = l.next;
    }
    return pos;
}

size_t IniFile::FindKey(const std::string& section, const std::string& key) const
{
    uint32_t owner;
    if (FindSection(section, &owner) == kNone) return kNone;
    const std::string name = Encoded(key);
    const Slot* slot = Lookup(owner, name.data(), name.size());
    return slot ? slot->line - 1 : kNone;
}

// A missing key gives def, while a key with an empty value gives an empty string. The value comes
// back with quotes removed as Parse does, converted to ANSI when the file is UTF-8.
std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const size_t i = FindKey(section, key);
    if (i == kNone) return def;
    const Parsed p = Parse(LineAt(i));
    return Decoded(text_.substr(p.valueBegin, p.valueEnd - p.valueBegin));
}

// Unlike ReadString, the value of a UTF-8 file comes back unconverted; other files' values go
// through Windows1252ToUtf8.
std::string IniFile::ReadText(const std::string& section, const std::string& key, const std::string& def) const
{
    const size_t i = FindKey(section, key);
    if (i == kNone) return def;
    const Parsed p = Parse(LineAt(i));
    const std::string value = text_.substr(p.valueBegin, p.valueEnd - p.valueBegin);
    return utf8_ ? value : Windows1252ToUtf8(value);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    int v;
    const size_t i = FindKey(section, key);
    if (i == kNone) return def;
    const Parsed p = Parse(LineAt(i));
    const std::string text = text_.substr(p.valueBegin, p.valueEnd - p.valueBegin);
    // Tries decimal first, then "0x" hexadecimal; a value that neither parser accepts gives def.
    if (!ParseDecimalInt(text, &v) && !ParseHexInt(text, &v)) return def;
    return v;
}

// Any non-zero integer reads as true, so "2" and "0x10" give true, and a value that is not a
// number gives def.
bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& rawKey, const std::string& rawValue)
{
    // A line break in a key or value would start a line of its own (a key or section the caller
    // never wrote): each becomes a blank.
    const std::string key = Encoded(OneLine(rawKey));
    const std::string value = Encoded(OneLine(rawValue));
    // The key is searched in the caller's ANSI form, because FindKey encodes it itself.
    const size_t i = FindKey(section, OneLine(rawKey));
    if (i != kNone) {
        // The line keeps its name: only the offsets of the lines after it move.
        const LineView l = LineAt(i);
        const Parsed p = Parse(l);
        // The key keeps its stored spelling and case, and the value is written as given. On
        // reading, Parse strips the value's outer blanks and quotes again, which ExactValue guards
        // against.
        const std::string line = text_.substr(p.nameBegin, p.nameEnd - p.nameBegin) + "=" + value;
        const size_t removed = l.end - l.begin;
        text_.replace(l.begin, removed, line);
        // Offsets past kIndexLimit would not fit the slots, so the index is rebuilt only up to the
        // limit.
        if (text_.size() >= kIndexLimit) return Reindex();
        Shift(l.begin + removed, line.size(), removed);
        return;
    }
    uint32_t owner;
    const size_t h = FindSection(section, &owner);
    std::string insert;
    size_t at;
    // An unknown section is appended at the document's end as a header line followed by the key
    // line.
    if (h == kNone) {
        at = text_.size();
        insert = "[" + Encoded(OneLine(section)) + "]" + lineEnd_ + key + "=" + value + lineEnd_;
    } else {
        // After the section's last non-blank line.
        const size_t start = h == kNameless ? 0 : LineAt(h).next;
        at = start;
        // at ends after the section's last non-blank line, so trailing blank lines stay in front
        // of the next header. A section with no such line gets the key right after its header.
        for (size_t pos = start, end = SectionEnd(h); pos < end;) {
            const LineView l = LineAt(pos);
            pos = l.next;
            size_t b = l.begin;
            while (b < l.end && IsBlank(text_[b])) ++b;
            if (b < l.end) at = l.next;
        }
        insert = key + "=" + value + lineEnd_;
    }
    // The document's last line may lack its line end.
    if (at == text_.size() && at > 0 && text_.back() != '\n') insert.insert(0, lineEnd_);
    text_.insert(at, insert);
    if (text_.size() >= kIndexLimit) return Reindex();
    // Shift with from = at also moves a slot that begins exactly at at, since the new text goes in
    // front of that line.
    Shift(at, insert.size(), 0);
    // Index the new lines as a reading of the file would; a key line that reads as a section
    // header (its key begins with "[") changes the sections: then everything is indexed anew.
    bool live = true;
    for (size_t pos = at; pos < at + insert.size();) {
        const LineView l = LineAt(pos);
        pos = l.next;
        // With h == kNone the inserted header is expected and IndexLine registers it; otherwise a
        // header can only come from a key that begins with "[".
        if (h != kNone && Parse(l).type == Parsed::Section) return Reindex();
        IndexLine(l.begin, &owner, &live);
    }
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

// Written as "1" or "0", which ReadBool reads back through ReadInteger.
void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// Quotes a value whose first or last byte is a blank or a quote, so Parse's trimming and quote
// removal give it back unchanged. " a" is stored as "\" a\"" and reads as " a"; 'x' is stored as
// "'x'" and reads as 'x'.
std::string IniFile::ExactValue(const std::string& raw)
{
    const std::string value = OneLine(raw);
    if (value.empty()) return value;
    const char first = value.front(), last = value.back();
    const bool edge = IsBlank(first) || IsBlank(last) || first == '"' || first == '\'' || last == '"' || last == '\'';
    return edge ? "\"" + value + "\"" : value;
}

void IniFile::WriteExactString(const std::string& section, const std::string& key, const std::string& value)
{
    WriteString(section, key, ExactValue(value));
}

// Without a "[]" header an empty name gives false, even when keys stand before the first header.
bool IniFile::SectionExists(const std::string& section) const
{
    const size_t h = FindSection(section);
    return h != kNone && h != kNameless;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) != kNone;
}

// Lists every header in file order, duplicates included, though the other methods find only the
// first section of each name.
std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (size_t pos = 0; pos < text_.size();) {
        const LineView l = LineAt(pos);
        pos = l.next;
        const Parsed p = Parse(l);
        if (p.type == Parsed::Section) names.push_back(Decoded(text_.substr(p.nameBegin, p.nameEnd - p.nameBegin)));
    }
    return names;
}

// Lists the keys of the first section of the name up to the next header, repeated key names
// included. An empty name with no "[]" header lists the keys before the first header.
std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    const size_t h = FindSection(section);
    if (h == kNone) return keys;
    for (size_t pos = h == kNameless ? 0 : LineAt(h).next, end = SectionEnd(h); pos < end;) {
        const LineView l = LineAt(pos);
        pos = l.next;
        const Parsed p = Parse(l);
        if (p.type == Parsed::Key) keys.push_back(Decoded(text_.substr(p.nameBegin, p.nameEnd - p.nameBegin)));
    }
    return keys;
}

// Removes the first section of the name, from its header up to the next header, comments and blank
// lines included. A later section of the same name stays and, after Reindex, becomes the one
// found.
void IniFile::EraseSection(const std::string& section)
{
    const size_t h = FindSection(section);
    if (h == kNone) return;
    const size_t end = SectionEnd(h);
    if (h == kNameless) {
        // The nameless section keeps its comments and blank lines; only its keys go.
        std::string kept;
        for (size_t pos = 0; pos < end;) {
            const LineView l = LineAt(pos);
            pos = l.next;
            if (Parse(l).type != Parsed::Key) kept.append(text_, l.begin, l.next - l.begin);
        }
        // Only the key lines of the nameless part go; the text from the first header on is
        // untouched.
        text_.replace(0, end, kept);
    } else {
        text_.erase(h, end - h);
    }
    Reindex();
}

// Removes the line of the first key of that name, with its line end. A later line of the same key
// in that section stays and becomes the one found after Reindex.
void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const size_t i = FindKey(section, key);
    if (i == kNone) return;
    text_.erase(i, LineAt(i).next - i);
    Reindex();
}
