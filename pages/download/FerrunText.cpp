#include "pages/download/FerrunText.h"

#include "pages/download/DownloadList.h"
#include "platform/AnsiText.h"

#include <cstdio>

const char* const kFerrunRootTexts[9] = {"Label", "Graphic", "Soft Font", "Asian Font", "True Type Font",
                                         "TTF Table", "DBF", "Text", "Memory"};

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string RightTrimmed(std::string text)
{
    while (!text.empty() && IsBlankOrControl(text.back())) text.pop_back();
    return text;
}

struct Marker {
    const char* text;
    int root;
};
constexpr Marker kMarkers[] = {{" LBL ", 0},   {" IMG ", 1}, {" FNT ", 2}, {" 16x16 ", 3},     {" 24x24 ", 3},
                               {" TTF ", 4},   {" TTF_TABLE ", 5}, {" DBF ", 6}, {" TXT ", 7}};

}  // namespace

std::string FormatDirectoryEntry(const std::string& line, const std::string& marker)
{
    std::string rest = line;
    if (!marker.empty()) {
        size_t at;
        while ((at = rest.find(marker)) != std::string::npos) rest.erase(at, marker.size());
    }
    rest = RightTrimmed(rest);
    if (rest.size() > 2) rest.resize(rest.size() - 3);

    std::string result = " KB)";
    bool blankMet = false;
    bool dropping = false;
    for (size_t i = rest.size(); i-- > 0;) {
        const char c = rest[i];
        if (c != ' ') {
            result.insert(result.begin(), c);
            dropping = false;
            continue;
        }
        if (!blankMet) {
            blankMet = true;
            dropping = true;
            result.insert(0, "   (");
        } else if (!dropping) {
            result.insert(result.begin(), c);
        }
    }
    return result;
}

std::vector<DirectoryNode> ParsePrinterDirectory(const std::string& reply)
{
    std::vector<DirectoryNode> nodes;
    bool haveMemory = false;
    for (const std::string& line : SplitAt("\r\n", reply)) {
        bool filed = false;
        for (const Marker& m : kMarkers) {
            if (line.find(m.text) == std::string::npos) continue;
            nodes.push_back({m.root, FormatDirectoryEntry(line, m.text)});
            filed = true;
            break;
        }
        if (filed) continue;
        if (line.find("KB free") != std::string::npos && !haveMemory) {
            nodes.push_back({8, line});
            haveMemory = true;
        }
    }
    return nodes;
}

std::string ObjectNameOfNode(const std::string& nodeText)
{
    const size_t open = nodeText.rfind('(');
    if (open == std::string::npos) return std::string();
    return RightTrimmed(nodeText.substr(0, open));
}

std::string DeleteCommandFor(const std::string& rootText, const std::string& nodeText)
{
    if (nodeText.rfind('(') == std::string::npos) return std::string();
    const std::string name = ObjectNameOfNode(nodeText);
    if (!IsSafeObjectName(name)) return std::string();
    static const struct {
        const char* root;
        const char* command;
        bool idOnly;
    } kCommands[] = {{"Label", "~MDELF,", false},     {"Graphic", "~MDELG,", false},   {"Soft Font", "~MDELE,", false},
                     {"Asian Font", "~MDELA,", false}, {"True Type Font", "~MDELC,", true}, {"TTF Table", "~MDELB,", true},
                     {"DBF", "~MDELD,", false},        {"Text", "~MDELT,", false}};
    for (const auto& c : kCommands) {
        if (rootText != c.root) continue;
        return std::string(c.command) + (c.idOnly ? name.substr(0, 1) : name);
    }
    return std::string();
}

bool IsSafeObjectName(const std::string& name)
{
    if (name.empty()) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == ',' || c == '*' || c == '?') return false;
    }
    return true;
}

std::string ObjectNameProblem(const std::string& name, const std::string& type)
{
    if (name.empty()) return "The object name is empty.";
    if (!IsSafeObjectName(name))
        return "The object name \"" + name + "\" holds a character the printer cannot take (a control character, \",\", \"*\" or \"?\").";
    if (type == downloadtype::Txt && name.size() > kMaxTextObjectName)
        return "The object name \"" + name + "\" is too long for a text object (at most " +
               std::to_string(kMaxTextObjectName) + " characters).";
    return std::string();
}

std::string EightDigitSize(int64_t size)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lld", static_cast<long long>(size));
    return buf;
}

Announcement AnnouncementFor(const std::string& type, const std::string& name, int64_t dataSize,
                             const std::string& delimiter)
{
    Announcement a;
    const std::string size = std::to_string(dataSize);
    if (type == downloadtype::Lbl) {
        a.commands = {"\r\n~MDELF," + name, "^F" + name};
    } else if (type == downloadtype::Txt) {
        a.commands = {"\r\n~MDELT," + name};
        a.rawPieces = {"~MSETT," + name + "\r", EightDigitSize(dataSize)};
    } else if (type == downloadtype::Img) {
        a.commands = {"\r\n\r\n~MDELG," + name, "\r\n\r\n~EB," + name + "," + size};
    } else if (type == downloadtype::Dbf) {
        a.commands = {"\r\n~MDELD," + name, "\r\n~L,DBASE," + name + "," + size};
    } else if (type == downloadtype::Csv) {
        a.commands = {"\r\n~MDELD," + name, "\r\n^XSET,CSV,DELIMITER," + delimiter,
                      "\r\n~L,DBASECSV," + name + "," + size};
    }
    return a;
}
