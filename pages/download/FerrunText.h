// Printer texts of the download page, without widgets: the "~MDIR" directory listing and its
// tree texts, the delete commands, the announcing commands of a download, and the checks on
// object names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tree root texts, by position.
extern const char* const kFerrunRootTexts[9];

// One line of a directory listing filed under a root.
struct DirectoryNode {
    int root = 0;  // position 0 to 8
    std::string text;
};

// The tree text of a reply line: the marker removed, the size put in parentheses after three
// blanks ("NAME   (12 KB)").
std::string FormatDirectoryEntry(const std::string& line, const std::string& marker);
// The nodes of a "~MDIR" reply in reply order; of the free-memory lines only the first is kept.
std::vector<DirectoryNode> ParsePrinterDirectory(const std::string& reply);
// Whether a "~MDIR" reply holds its free-memory line (a line with "KB free" and no object marker)
// up to its line end: the printer has sent its whole listing.
bool DirectoryListingComplete(const std::string& reply);

// The same test, fed the reply piece by piece as it arrives: each line is looked at once, when its
// line end has come, and only the line under way is kept, so a long listing costs no more than its
// length.
class DirectoryListingWatch {
public:
    // Takes the next piece; true once the reply so far holds the free-memory line (and from then
    // on).
    bool Add(const std::string& piece);
    // True when the reply so far holds the free-memory line once the printer's silence ends the
    // line under way (which then needs no line end of its own).
    bool WholeAtSilence() const;
    // Characters looked at so far, over all pieces.
    size_t Looked() const { return looked_; }

private:
    std::string line_;     // the line under way (it may end in the CR of a CR LF split here)
    bool complete_ = false;
    size_t looked_ = 0;
};

// The object name of a tree text: the text before its last "(", blanks and control characters
// stripped from the right; empty when the text has no "(".
std::string ObjectNameOfNode(const std::string& nodeText);
// The delete command of one node ("~MDELF,NAME" and the like, without line end); empty when the
// root deletes nothing or the name is not a safe object name.
std::string DeleteCommandFor(const std::string& rootText, const std::string& nodeText);
// Why the page refuses to delete a node whose root deletes objects: its name (or, for a TrueType
// font or table, its ID) cannot travel in a command. Empty when the node is deleted as usual or
// deletes nothing (a root, the free-memory line, a text without "(").
std::string DeleteRefusal(const std::string& rootText, const std::string& nodeText);

// Whether a name can travel in a command: not empty, no control character, no ",", "*" or "?".
bool IsSafeObjectName(const std::string& name);
// The reason a name is refused for an entry of the type, or empty when it is accepted (text
// entries also need their "~MSETT" line to fit its 128-byte field).
std::string ObjectNameProblem(const std::string& name, const std::string& type);

// Longest object name of a text entry: "~MSETT," name CR must fit 127 bytes.
constexpr size_t kMaxTextObjectName = 119;
// Largest text object the printer takes (eight decimal digits announce its size).
constexpr int64_t kMaxTextObjectSize = 99999998;
// Largest file the page sends.
constexpr int64_t kMaxDownloadFileSize = 0x7FFFFFFF;

// What goes before an entry's data: command lines (each sent with its CR LF) and raw pieces
// (sent as they stand, after the lines) on one connection. Empty for entries sent raw alone.
struct Announcement {
    std::vector<std::string> commands;
    std::vector<std::string> rawPieces;
};
// The announcement of an entry whose data is dataSize bytes; types without one give nothing.
Announcement AnnouncementFor(const std::string& type, const std::string& name, int64_t dataSize,
                             const std::string& delimiter);
// The eight-digit size that follows a text object's "~MSETT" line.
std::string EightDigitSize(int64_t size);
