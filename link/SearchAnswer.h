// The answer a printer sends to the network search question.
#pragma once

#include <cstddef>
#include <string>

// The most bytes of one answer the search reads.
constexpr size_t kSearchAnswerMax = 1024;

// Reads a search answer. Its first byte must be "P"; it is text in lines ending in CR LF, where
// the first 12 bytes after the third line end are passed over whatever they hold, and the fifth
// line is the printer's TCP port. Gives true and that port text only for an answer whose fifth
// line is a decimal port from 1 to 65535 (at most 9 characters); any other answer is skipped.
bool ParseSearchAnswer(const char* data, size_t size, std::string* portText);
