/*
 * Turns the printer's "~MDIR" directory reply into tree entries and builds the printer commands
 * the download page sends. ParsePrinterDirectory files each reply line under the root of the first
 * marker it holds, formatting it with FormatDirectoryEntry, and keeps the first free-memory line
 * under root 8. DirectoryListingComplete and DirectoryListingWatch use the same free-memory test
 * to decide that a reply has fully arrived; the watch takes the reply piece by piece.
 * DeleteCommandFor and DeleteRefusal share one lookup and one name check, so a node whose root
 * deletes objects gets either a command or a reason.
 */
#include "pages/download/FerrunText.h"

#include "pages/download/DownloadList.h"
#include "platform/AnsiText.h"

#include <cstdio>
#include <string_view>

// Positions 0 to 7 are the root numbers in kMarkers; position 8 is where ParsePrinterDirectory
// files the free-memory line.
const char* const kFerrunRootTexts[9] = {"Label", "Graphic", "Soft Font", "Asian Font", "True Type Font",
                                         "TTF Table", "DBF", "Text", "Memory"};

namespace {

// Space, tab, CR, LF and NUL all count here; bytes from 0x80 up do not, because of the unsigned
// cast.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string RightTrimmed(std::string text)
{
    while (!text.empty() && IsBlankOrControl(text.back())) text.pop_back();
    return text;
}

// A word that files a reply line under a root; the blanks on both sides make it match only as a
// separate word.
struct Marker {
    const char* text;
    int root;
};
// The order is the match order in ParsePrinterDirectory, where the first marker found wins; "
// 16x16 " and " 24x24 " both file under root 3.
constexpr Marker kMarkers[] = {{" LBL ", 0},   {" IMG ", 1}, {" FNT ", 2}, {" 16x16 ", 3},     {" 24x24 ", 3},
                               {" TTF ", 4},   {" TTF_TABLE ", 5}, {" DBF ", 6}, {" TXT ", 7}};

}  // namespace

std::string FormatDirectoryEntry(const std::string& line, const std::string& marker)
{
    // Every occurrence of the marker goes, in one pass from the left.
    std::string rest;
    if (marker.empty()) {
        rest = line;
    } else {
        rest.reserve(line.size());
        size_t from = 0;
        for (size_t at; (at = line.find(marker, from)) != std::string::npos; from = at + marker.size())
            rest.append(line, from, at - from);
        rest.append(line, from, std::string::npos);
    }
    rest = RightTrimmed(std::move(rest));
    // The last three characters go whatever they are; a text of two characters or fewer is kept
    // whole.
    if (rest.size() > 2) rest.resize(rest.size() - 3);

    // Built from the right: the text is collected back to front and turned round once.
    std::string reversed;
    reversed.reserve(rest.size() + 4);
    bool blankMet = false;
    bool dropping = false;
    // Trace for rest "NAME  12": '2' and '1' are pushed, the first blank adds "(   ", the second
    // blank is dropped, then "EMAN" follows; turned round this gives "NAME   (12", and the
    // function returns "NAME   (12 KB)".
    for (size_t i = rest.size(); i-- > 0;) {
        const char c = rest[i];
        if (c != ' ') {
            reversed.push_back(c);
            dropping = false;
            continue;
        }
        // Only the rightmost run of blanks becomes the three blanks and "("; blanks further left
        // are all kept, and a text without blanks gets no "(" at all.
        if (!blankMet) {
            blankMet = true;
            dropping = true;
            reversed.append("(   ");
        } else if (!dropping) {
            reversed.push_back(c);
        }
    }
    return std::string(reversed.rbegin(), reversed.rend()) + " KB)";
}

bool DirectoryListingComplete(const std::string& reply)
{
    // The free-memory line: "KB free" and no object marker, ended by its line end.
    for (size_t at = reply.find("KB free"); at != std::string::npos;) {
        const size_t end = reply.find("\r\n", at);
        // A "KB free" with no CR LF after it means the line is still arriving, and no later line
        // can have ended either.
        if (end == std::string::npos) return false;
        const size_t before = at == 0 ? std::string::npos : reply.rfind("\r\n", at - 1);
        const size_t start = before == std::string::npos ? 0 : before + 2;
        const std::string line = reply.substr(start, end - start);
        bool filed = false;
        for (const Marker& m : kMarkers) filed = filed || line.find(m.text) != std::string::npos;
        if (!filed) return true;
        // The search resumes after this line's end, so a marked line that holds "KB free" is
        // skipped once.
        at = reply.find("KB free", end);
    }
    return false;
}

namespace {

// The free-memory line: "KB free" and no object marker.
bool IsFreeMemoryLine(const char* line, size_t size)
{
    const std::string_view text(line, size);
    if (text.find("KB free") == std::string_view::npos) return false;
    for (const Marker& m : kMarkers) {
        if (text.find(m.text) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

bool DirectoryListingWatch::Add(const std::string& piece)
{
    // Once the free-memory line has been seen, further pieces are ignored.
    if (complete_) return true;
    // A CR LF split between pieces: the CR is the last character kept.
    size_t from = 0;
    if (!line_.empty() && line_.back() == '\r' && !piece.empty() && piece[0] == '\n') {
        line_.pop_back();
        complete_ = IsFreeMemoryLine(line_.data(), line_.size());
        // The carried line is counted again as it is tested, plus one for the LF.
        looked_ += line_.size() + 1;
        line_.clear();
        from = 1;
        if (complete_) return true;
    }
    for (;;) {
        const size_t end = piece.find("\r\n", from);
        if (end == std::string::npos) break;
        looked_ += end + 2 - from;
        // A line that lies wholly in this piece is tested in place without copying; only a line
        // begun in an earlier piece goes through line_.
        if (line_.empty()) {
            complete_ = IsFreeMemoryLine(piece.data() + from, end - from);
        } else {
            line_.append(piece, from, end - from);
            complete_ = IsFreeMemoryLine(line_.data(), line_.size());
            looked_ += line_.size();
            line_.clear();
        }
        from = end + 2;
        if (complete_) return true;
    }
    // The tail after the last CR LF is carried in line_, where it may end in a lone CR waiting for
    // its LF.
    looked_ += piece.size() - from;
    line_.append(piece, from, std::string::npos);
    return false;
}

bool DirectoryListingWatch::WholeAtSilence() const
{
    if (complete_) return true;
    size_t size = line_.size();
    // Without this the CR would stay in the tested text; a CR alone does not stop the "KB free"
    // match, but this strips exactly what the printer's line end would.
    if (size > 0 && line_[size - 1] == '\r') --size;   // a CR the silence left without its LF
    return IsFreeMemoryLine(line_.data(), size);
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
        // Any later free-memory lines, and lines with neither a marker nor "KB free", give no
        // node.
        if (line.find("KB free") != std::string::npos && !haveMemory) {
            nodes.push_back({8, line});
            haveMemory = true;
        }
    }
    return nodes;
}

std::string ObjectNameOfNode(const std::string& nodeText)
{
    // The last "(" is used, so a name that itself holds "(" keeps it; for "NAME   (12 KB)" the
    // result is "NAME".
    const size_t open = nodeText.rfind('(');
    if (open == std::string::npos) return std::string();
    return RightTrimmed(nodeText.substr(0, open));
}

namespace {

struct DeleteCommand {
    const char* root;
    const char* command;
    // For example, a name "ABC" sends only "A".
    bool idOnly;  // only the first character of the name (the font or table ID)
};
constexpr DeleteCommand kDeleteCommands[] = {
    {"Label", "~MDELF,", false},      {"Graphic", "~MDELG,", false},   {"Soft Font", "~MDELE,", false},
    {"Asian Font", "~MDELA,", false}, {"True Type Font", "~MDELC,", true}, {"TTF Table", "~MDELB,", true},
    {"DBF", "~MDELD,", false},        {"Text", "~MDELT,", false}};

// Matched by exact root text; "Memory" has no entry, so the free-memory node never yields a
// command.
const DeleteCommand* DeleteCommandOf(const std::string& rootText)
{
    for (const DeleteCommand& c : kDeleteCommands)
        if (rootText == c.root) return &c;
    return nullptr;
}

}  // namespace

std::string DeleteCommandFor(const std::string& rootText, const std::string& nodeText)
{
    // A text without "(" is a root or the free-memory line, not an object, so nothing is deleted.
    if (nodeText.rfind('(') == std::string::npos) return std::string();
    const DeleteCommand* c = DeleteCommandOf(rootText);
    if (!c) return std::string();
    const std::string name = ObjectNameOfNode(nodeText);
    // An empty name stays empty after substr, and IsSafeObjectName then refuses it.
    const std::string sent = c->idOnly ? name.substr(0, 1) : name;
    if (!IsSafeObjectName(sent)) return std::string();
    // For root "Label" and node "SHIP   (2 KB)" this gives "~MDELF,SHIP".
    return c->command + sent;
}

std::string DeleteRefusal(const std::string& rootText, const std::string& nodeText)
{
    if (nodeText.rfind('(') == std::string::npos) return std::string();
    const DeleteCommand* c = DeleteCommandOf(rootText);
    if (!c) return std::string();
    const std::string name = ObjectNameOfNode(nodeText);
    const std::string sent = c->idOnly ? name.substr(0, 1) : name;
    // It mirrors DeleteCommandFor step by step, so it yields a message exactly when that function
    // yields nothing for an object node of a deleting root.
    if (IsSafeObjectName(sent)) return std::string();
    if (sent.empty()) return "The object \"" + nodeText + "\" has no name to delete it by.";
    return "The object \"" + name +
           "\" cannot be deleted from here: its name holds a character the printer cannot take in a command (a "
           "control character, \",\", \"*\" or \"?\").";
}

bool IsSafeObjectName(const std::string& name)
{
    if (name.empty()) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Space and bytes from 0x80 up pass; only C0 controls, DEL and the three listed characters
        // are refused.
        if (c < 0x20 || c == 0x7F || c == ',' || c == '*' || c == '?') return false;
    }
    return true;
}

std::string ObjectNameProblem(const std::string& name, const std::string& type)
{
    if (name.empty()) return "The object name is empty.";
    if (!IsSafeObjectName(name))
        return "The object name \"" + name + "\" holds a character the printer cannot take (a control character, \",\", \"*\" or \"?\").";
    // size() counts bytes, so the 119 limit applies to the encoded name, not to its characters.
    if (type == downloadtype::Txt && name.size() > kMaxTextObjectName)
        return "The object name \"" + name + "\" is too long for a text object (at most " +
               std::to_string(kMaxTextObjectName) + " characters).";
    return std::string();
}

std::string EightDigitSize(int64_t size)
{
    char buf[32];
    // Zero-padded to at least eight digits: 1234 gives "00001234"; a larger value gives more
    // digits.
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
        // The name line ends in a bare CR and the size follows with no line end, as raw pieces
        // sent after the command lines.
        a.rawPieces = {"~MSETT," + name + "\r", EightDigitSize(dataSize)};
    } else if (type == downloadtype::Img) {
        a.commands = {"\r\n\r\n~MDELG," + name, "\r\n\r\n~EB," + name + "," + size};
    } else if (type == downloadtype::Dbf) {
        a.commands = {"\r\n~MDELD," + name, "\r\n~L,DBASE," + name + "," + size};
    } else if (type == downloadtype::Csv) {
        // The delimiter is sent as given, between the delete and the load.
        a.commands = {"\r\n~MDELD," + name, "\r\n^XSET,CSV,DELIMITER," + delimiter,
                      "\r\n~L,DBASECSV," + name + "," + size};
    }
    // Any other type returns both lists empty, so its data goes out with nothing before it.
    return a;
}
