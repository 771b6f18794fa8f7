// Ini files in the Windows profile format: "[Section]" lines, "Key=Value" lines, CR LF line ends,
// texts as bytes in the ANSI code page. Sections and keys match without regard to case; values are
// read with surrounding blanks (and one pair of enclosing quotes) removed; the first match wins.
// Lines the program does not write (comments, blank lines, unknown keys) are kept as they are, and
// so are an existing file's line ends. A file that is valid UTF-8 as a whole (with or without a
// byte-order mark) is read as UTF-8 and written back the same way; any other file is taken as
// bytes of the ANSI code page. The document is held as the file's own bytes with an index of its
// section and key lines, so reading costs time and memory in proportion to the file's size.
#pragma once

#include "platform/AnsiText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IniFile {
public:
    // Larger files are not read.
    static constexpr size_t kMaxSize = 16 * 1024 * 1024;

    IniFile() = default;
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(const std::string& path) { Load(path); }

    // Reads the file; false (and an empty document) when it is missing, no regular file (a named
    // pipe or a device is never opened), unreadable or over kMaxSize. error receives a message
    // naming the file.
    bool Load(const std::string& path, std::string* error = nullptr);
    void LoadFromBytes(std::string bytes);
    std::string ToBytes() const;

    // Writes the document to path through a temporary file in the same folder that is renamed
    // over the target, so the old file survives any failure. A replaced file keeps its
    // permissions; a new one gets the usual ones. ownerOnly keeps every file readable by its owner
    // only. A symbolic link is written through: its target is replaced the same way. A link
    // whose target cannot be found, or a target that is no regular file, is not written. On
    // failure gives false and a message naming the file.
    bool Save(const std::string& path, bool ownerOnly = false, std::string* error = nullptr) const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value as Unicode text in UTF-8: the file's own text when the file is UTF-8, else its
    // bytes taken as Windows-1252. def is UTF-8 too.
    std::string ReadText(const std::string& section, const std::string& key, const std::string& def) const;
    // A decimal integer (optional sign, blanks around it allowed) or a "0x" hexadecimal one;
    // anything else gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Set for any integer other than 0; def when the value is no integer.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Line breaks in the key or value become blanks.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Writes the value so that ReadString gives it back exactly: line breaks become blanks, and a
    // value with a blank or a quote at either end is enclosed in double quotes. Other values are
    // written as WriteString writes them.
    void WriteExactString(const std::string& section, const std::string& key, const std::string& value);
    // The text WriteExactString stores for value.
    static std::string ExactValue(const std::string& value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const;   // key names
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    void Clear();

    bool IsUtf8() const { return utf8_; }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // The owner of the keys before any section header.
    static constexpr size_t kNameless = static_cast<size_t>(-2);
    struct LineView {
        size_t begin, end, next;   // end leaves out the line end; next is the following line's start
    };
    struct Parsed;
    struct Slot {
        uint32_t line = 0;    // line start + 1; 0: empty slot
        uint32_t owner = 0;   // a key's section number; a section's number with the top bit set
        uint32_t hash = 0;    // of owner and name: finds the slot, and tells most names apart
    };
    LineView LineAt(size_t pos) const;
    Parsed Parse(const LineView& l) const;
    // Rebuilds the index of first sections by name and first keys by section and name.
    void Reindex();
    // The slot of the first section (owner kSectionHash) or first key of a section by name.
    const Slot* Lookup(uint32_t owner, const char* name, size_t length) const;
    void Insert(uint32_t owner, size_t line, uint64_t hash);
    // Indexes the line at line as the next line of a reading; owner and live follow the sections.
    void IndexLine(size_t line, uint32_t* owner, bool* live);
    // Moves the index entries of lines at from or later after an edit there.
    void Shift(size_t from, size_t added, size_t removed);
    // Header line start of the section; kNameless for "" without a header; kNone when missing.
    // owner receives the number its keys are indexed by.
    size_t FindSection(const std::string& section, uint32_t* owner = nullptr) const;
    size_t FindKey(const std::string& section, const std::string& key) const;
    // Start of the line after the last line of the section whose header starts at header.
    size_t SectionEnd(size_t header) const;
    // Names given in the ANSI code page, in the file's own encoding.
    std::string Encoded(const std::string& ansi) const;
    std::string Decoded(const std::string& fileText) const;

    std::string text_;                 // the document in the file's bytes, without a byte-order mark
    std::vector<Slot> index_;          // open addressing, a power of two long
    size_t indexed_ = 0;
    uint32_t sections_ = 0;            // sections indexed (the first of each name)
    std::string lineEnd_ = "\r\n";    // the line end the file used, kept on writing
    bool utf8_ = false;                // the file is UTF-8; texts are given out in the ANSI code page
    bool bom_ = false;                 // it began with a UTF-8 byte-order mark
};
