// Text helpers for byte strings in the ANSI code page (Latin-1 stands in for it), shared by the
// whole program.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Removes blanks and control characters (every byte up to 0x20) from both ends.
std::string TrimAnsi(const std::string& text);
// Upper and lower case of the ANSI code page.
std::string UpperAnsi(std::string text);
std::string LowerAnsi(std::string text);
// Every occurrence of what replaced by with (an empty what changes nothing).
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);
// Splits at every occurrence of the delimiter. An empty text gives no piece; otherwise every
// delimiter ends a piece (possibly empty) and the rest is the last piece. An empty delimiter gives
// the whole text as the one piece.
std::vector<std::string> SplitAt(const std::string& delimiter, const std::string& text);
// A whole text as a decimal integer: an optional sign and digits only, within int. "1.5", "1e2",
// " 7", "0x10" and "" are no integers.
bool ParseDecimalInt(const std::string& text, int* value);
std::optional<int> ParseDecimalInt(const std::string& text);

// Text from files as Unicode (UTF-8).
// True when the bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& bytes);
// Bytes of Windows-1252 as UTF-8 (0x80-0x9F give the euro sign, curly quotes, dashes, ...; the
// five bytes Windows-1252 leaves free give the control characters of the same value).
std::string Windows1252ToUtf8(const std::string& bytes);
// A file's text as UTF-8: unchanged when the whole is valid UTF-8, else taken as Windows-1252.
std::string FileTextToUtf8(const std::string& bytes);
