// The download list of the download page: five parallel lists, entry i being element i of each
// and row i + 1 of the page's grid. One list serves the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TDownloadList {
    std::vector<std::string> DownloadTypes;   // "IMG", "LBL", "DBF", "CSV", "ANY", "TXT", "FNT", "ASIAN", "TTF", "TTF_TABLE"
    std::vector<std::string> DownloadNames;   // object name, in the printer's 8-bit code page
    std::vector<std::string> DownloadPaths;   // full path of the source (or prepared) file, local 8-bit
    std::vector<std::string> DownloadExtras;  // the CSV delimiter of "CSV" entries, else empty
    std::vector<int64_t> DownloadSizes;       // the file's size in bytes when the entry was added

    size_t Count() const { return DownloadTypes.size(); }
    bool Empty() const { return DownloadTypes.empty(); }
    // Appends one element to each of the five lists.
    void Append(const std::string& type, const std::string& name, const std::string& path, int64_t size,
                const std::string& extra = std::string());
    // Removes entry index from all five lists; false (nothing changed) when there is no such entry.
    bool Remove(long long index);
    void Clear();
    // The first entry of that type with that object name, or -1.
    long long Find(const std::string& type, const std::string& name) const;
};

// One entry, copied out of the list (a download run works on a snapshot of the list).
struct TDownloadEntry {
    std::string Type;
    std::string Name;
    std::string Path;
    std::string Extra;
    int64_t Size = 0;
};
std::vector<TDownloadEntry> SnapshotOf(const TDownloadList& list);

// The program's download list.
extern TDownloadList DownloadList;

// Entry types.
namespace downloadtype {
constexpr const char* Img = "IMG";
constexpr const char* Lbl = "LBL";
constexpr const char* Dbf = "DBF";
constexpr const char* Csv = "CSV";
constexpr const char* Any = "ANY";
constexpr const char* Txt = "TXT";
constexpr const char* Fnt = "FNT";
constexpr const char* Asian = "ASIAN";
constexpr const char* Ttf = "TTF";
constexpr const char* TtfTable = "TTF_TABLE";
}  // namespace downloadtype
