// Ini files in the Windows profile format: "[Section]" lines, "Key=Value" lines, CR LF line ends,
// texts as bytes in the ANSI code page. Sections and keys match without regard to case; values are
// read with surrounding blanks (and one pair of enclosing quotes) removed; the first match wins.
// Lines the program does not write (comments, blank lines, unknown keys) are kept as they are, and
// so are an existing file's line ends. A file that is valid UTF-8 as a whole (with or without a
// byte-order mark) is read as UTF-8 and written back the same way; any other file is taken as
// bytes of the ANSI code page.
#pragma once

#include "platform/AnsiText.h"

#include <string>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(const std::string& path) { Load(path); }

    // Reads the file; false (and an empty document) when it is missing or unreadable. Files over
    // 16 MiB are not read.
    bool Load(const std::string& path);
    void LoadFromBytes(const std::string& bytes);
    std::string ToBytes() const;

    // Writes the document to path through a temporary file in the same folder that is renamed
    // over the target, so the old file survives any failure. ownerOnly makes the file readable
    // by its owner only. On failure gives false and a message naming the file.
    bool Save(const std::string& path, bool ownerOnly = false, std::string* error = nullptr) const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A decimal integer (optional sign, blanks around it allowed) or a "0x" hexadecimal one;
    // anything else gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Set for any integer other than 0; def when the value is no integer.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const;   // key names
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    void Clear() { lines_.clear(); }

    bool IsUtf8() const { return utf8_; }

private:
    enum class LineType { Other, Section, Key };
    struct Line {
        LineType type = LineType::Other;
        std::string raw;        // the line as read, without its line end
        std::string name;       // section name or key name
        std::string value;      // key value as read (trimmed, quotes removed)
    };
    // Index of the section header line; -1 when missing. Lines before any header belong to the
    // nameless section "", whose header index is -2.
    long FindSection(const std::string& section) const;
    long FindKey(const std::string& section, const std::string& key) const;
    // One past the last line of the section that starts at header.
    size_t SectionEnd(long header) const;
    std::vector<Line> lines_;
    std::string lineEnd_ = "\r\n";   // the line end the file used, kept on writing
    bool utf8_ = false;               // the file is UTF-8; texts are held in the ANSI code page
    bool bom_ = false;                // it began with a UTF-8 byte-order mark
};
