// The factory-PC list: "MacList_compress.bin" in the current folder holds the hardware addresses
// of the maker's factory PCs. The file is the text "QCompress,", the length of the list text in
// ASCII decimal, any bytes up to a line feed that lies within the 20 bytes after the comma, then
// a zlib stream of the list text: one address per line ("00-1A-2B-3C-4D-5E"), lines separated
// by CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr const char* kFactoryPcListFile = "MacList_compress.bin";
// Larger files are not read.
constexpr size_t kFactoryPcFileMax = 64 * 1024;
// The list text is never held beyond this many bytes.
constexpr size_t kFactoryPcTextMax = 2047;

// Reads the list from the file's bytes into list (cleared first). Stays within the bytes given.
// A wrong header, a missing line feed or a damaged stream give no line; a truncated stream, a
// text longer than its declared length or than kFactoryPcTextMax give the lines that came whole
// before the cut.
void ParseFactoryPcList(const unsigned char* data, size_t size, std::vector<std::string>& list);

// Reads "MacList_compress.bin" of folder (empty: the current folder) into list; an empty list
// when the file is missing, unreadable, not a regular file or larger than kFactoryPcFileMax.
void ReadFactoryPcList(std::vector<std::string>& list, const std::string& folder = std::string());

// 1 when one of the PC's hardware addresses equals a line of the list (both trimmed, compared
// with regard to case), else 0. factoryPcList receives the list read.
int IsFactoryPc(std::vector<std::string>& factoryPcList, const std::string& folder = std::string());
