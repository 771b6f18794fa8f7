// The prepared font files of the download page (soft fonts, TrueType fonts and TrueType tables):
// their bytes are composed here from plain values, without widgets, so that every byte can be
// checked against known files.
#pragma once

#include "pages/download/GlyphSource.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

uint16_t ToBigEndian16(uint16_t value);

// "\r\n~MDELE,<letter>\r\n~J<letter>\n"
std::string SoftFontCommand(char letter);
// ESC ")s64W" followed by the 64-byte font descriptor. Face names are cut to 15 bytes.
std::string SoftFontHeader(const SoftFontMetrics& metrics);

// Counts on a picture as drawn (white = 1).
int CountBlankTopRows(const SoftGlyphPicture& picture);
int CountBlankBottomRows(const SoftGlyphPicture& picture);
int CountBlankLeftColumns(const SoftGlyphPicture& picture);

// One character record: ESC "*c<code>E", ESC "(s<N>W", the 16-byte character descriptor and the
// glyph rows with blank rows and left columns removed (ink = 1).
std::string SoftFontGlyph(int code, const SoftGlyphPicture& picture, int fontDescent);

// The whole soft font file: command, header, the characters 32 to 255 that draw, "AA\nBB\n".
std::string BuildSoftFontFile(char letter, SoftGlyphSource& source);

// "\r\n~MDELC,<letter>\r\n~H,TTF,<letter><name>,<size>\r" followed by the font file's bytes.
std::string TrueTypeFontFile(char letter, const std::string& fontName, const std::string& fontBytes);
// "\r\n~MDELB,<letter>\r\n~H,TTF_TABLE,<letter><name>,<size>\r" followed by the table's bytes.
std::string TrueTypeTableFile(char letter, const std::string& tableName, const std::string& tableBytes);
// The file name of a path without its folder and without its last extension.
std::string TableNameOf(const std::string& path);

// The prepared file of a font: <folder>/<program word><suffix>, for example
// "Temp/Medrix_VA.Bin".
std::string PreparedFontPath(const std::string& tempFolder, const std::string& programWord, const std::string& suffix);

// The 26 items of the ID chooser: prefix and "A" to "Z", ":Used" appended for used letters.
std::vector<std::string> FontIdItems(const std::string& prefix, const std::set<char>& usedLetters);
// The item to preselect: the first with an unused letter, else the first.
int FirstFreeFontIdItem(const std::vector<std::string>& items);
// The letters (or Asian font IDs) in use, from the child texts of a tree root. A printer
// directory lists the IDs first; a drive lists object-file names, which carry the kind's prefix
// (prefixLength characters) before the ID.
std::set<char> UsedFontIds(const std::vector<std::string>& childTexts, bool driveNames, size_t prefixLength);

// Thrown for a temporary folder that cannot be made.
std::string CannotCreateFolderText(const std::string& folder);
// Makes the program's temporary folder (with its parents) when missing; throws std::runtime_error
// with "Cannot creat <folder>" when it cannot. The folder itself is never reached through a link:
// a symbolic link in its place is refused (the message says so) and left as it is.
void EnsureTempFolder(const std::string& folder);
// Removes a file of the temporary folder before it is prepared again (a link in its place is
// removed itself, never what it leads to); a missing file or a failure changes nothing.
void RemoveTempFile(const std::string& path);
// Whole-file helpers; LoadWholeFile and SaveWholeFile throw std::runtime_error with a clear
// message when the file cannot be read or written.
std::string LoadWholeFile(const std::string& path);
void SaveWholeFile(const std::string& path, const std::string& bytes);
