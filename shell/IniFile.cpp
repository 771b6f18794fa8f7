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

constexpr std::streamsize kMaxIniSize = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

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

std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string DirName(const std::string& path)
{
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

}  // namespace

bool ParseDecimalInt(const std::string& text, int* value)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool IniFile::Load(const std::string& path)
{
    lines_.clear();
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    std::streamsize size = f.tellg();
    if (size < 0 || size > kMaxIniSize) return false;
    f.seekg(0, std::ios::beg);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0 && !f.read(&bytes[0], size)) return false;
    LoadFromBytes(bytes);
    return true;
}

void IniFile::LoadFromBytes(const std::string& bytes)
{
    lines_.clear();
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        std::string raw = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? bytes.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.raw = raw;
        std::string t = Trim(raw);
        if (!t.empty() && t[0] == '[') {
            auto close = t.find(']');
            line.type = LineType::Section;
            line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (!t.empty() && t[0] != ';') {
            auto eq = t.find('=');
            if (eq != std::string::npos) {
                line.type = LineType::Key;
                line.name = Trim(t.substr(0, eq));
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
        out += "\r\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path, bool ownerOnly, std::string* error) const
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "Unable to write to " + path + (why.empty() ? std::string() : " (" + why + ")");
        return false;
    };
    std::string tmpl = DirName(path) + "/.ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(std::strerror(errno));
    const std::string tmp(name.data());
    const std::string bytes = ToBytes();
    size_t done = 0;
    while (done < bytes.size()) {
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
    mode_t mode = 0600;
    if (!ownerOnly) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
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
    if (i < 0 || !ParseDecimalInt(lines_[static_cast<size_t>(i)].value, &v)) return def;
    return v;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    long i = FindKey(section, key);
    if (i >= 0) {
        Line& l = lines_[static_cast<size_t>(i)];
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
    if (h == -1) {
        Line header;
        header.type = LineType::Section;
        header.name = section;
        header.raw = "[" + section + "]";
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
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) >= 0;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const auto& l : lines_) {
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
    if (i >= 0) lines_.erase(lines_.begin() + i);
}
