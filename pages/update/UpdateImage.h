// The file of an update run: mapped read-only, never copied, and shared by every thread of the
// run; the mapping goes when the last holder lets it go.
#pragma once

#include <QByteArray>

#include <memory>
#include <string>

// Maps a regular file read-only. The byte array views the mapping (its const functions read it in
// place); an empty file gives an empty array. Null, with a reason naming the file, when the file
// is missing, is not a regular file or cannot be mapped.
std::shared_ptr<const QByteArray> MapImageFile(const std::string& path, std::string* reason);

// Whether the file holds the marker bytes somewhere, searched in such a mapping; false when the
// file cannot be mapped (reason then says why) or holds no such bytes.
bool MappedFileHoldsMarker(const std::string& path, const std::string& marker, std::string* reason = nullptr);
