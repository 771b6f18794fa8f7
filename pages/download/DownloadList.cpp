/*
 * Keeps the download list as five parallel vectors of equal length: Append pushes to each, Remove
 * erases the same index from each and Clear empties all, so index i names one entry across them.
 * Find searches linearly and returns the first match. Append does not check for duplicates, so
 * callers remove an older entry first. SnapshotOf copies each entry into a TDownloadEntry, so a
 * download run keeps its own copy while the list changes.
 */
#include "pages/download/DownloadList.h"

TDownloadList DownloadList;

void TDownloadList::Append(const std::string& type, const std::string& name, const std::string& path, int64_t size,
                           const std::string& extra)
{
    DownloadTypes.push_back(type);
    DownloadNames.push_back(name);
    DownloadPaths.push_back(path);
    DownloadExtras.push_back(extra);
    DownloadSizes.push_back(size);
}

bool TDownloadList::Remove(long long index)
{
    // The unsigned comparison comes after the negative check, so -1 cannot wrap to a huge index.
    if (index < 0 || static_cast<unsigned long long>(index) >= Count()) return false;
    const auto i = static_cast<std::ptrdiff_t>(index);
    DownloadTypes.erase(DownloadTypes.begin() + i);
    DownloadNames.erase(DownloadNames.begin() + i);
    DownloadPaths.erase(DownloadPaths.begin() + i);
    DownloadExtras.erase(DownloadExtras.begin() + i);
    DownloadSizes.erase(DownloadSizes.begin() + i);
    return true;
}

void TDownloadList::Clear()
{
    DownloadTypes.clear();
    DownloadNames.clear();
    DownloadPaths.clear();
    DownloadExtras.clear();
    DownloadSizes.clear();
}

long long TDownloadList::Find(const std::string& type, const std::string& name) const
{
    for (size_t i = 0; i < Count(); ++i)
        if (DownloadTypes[i] == type && DownloadNames[i] == name) return static_cast<long long>(i);
    return -1;
}

std::vector<TDownloadEntry> SnapshotOf(const TDownloadList& list)
{
    std::vector<TDownloadEntry> out;
    out.reserve(list.Count());
    for (size_t i = 0; i < list.Count(); ++i)
        out.push_back({list.DownloadTypes[i], list.DownloadNames[i], list.DownloadPaths[i], list.DownloadExtras[i],
                       list.DownloadSizes[i]});
    return out;
}
