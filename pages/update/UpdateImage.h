// The file of an update run (and of the download page's firmware button): read once, whole, when
// the run starts, into the program's own memory, and shared read-only by every thread of the run;
// the memory goes when the last holder lets it go. Whatever happens to the file afterwards never
// reaches the printers.
#pragma once

#include <QByteArray>

#include <memory>
#include <string>

// The largest file a run reads: far above any firmware image, LCD image or setting file a printer
// takes (a few MiB), and small enough that the one copy never strains the PC.
constexpr qint64 kMaxImageFileSize = qint64(64) * 1024 * 1024;

// Reads a regular file (a link to one is followed) once, whole, into memory of its own; an empty
// file gives an empty array. Null, with a reason naming the file, when the file is missing, is not
// a regular file, cannot be read, holds more than maxSize bytes (the reason gives its size),
// changed while it was being read (size, modification time or identity differ before and after
// the read) or has no size the system knows (a /proc file). With inManagedFolder neither the file nor its own folder is reached through a link.
std::shared_ptr<const QByteArray> ReadImageFile(const std::string& path, std::string* reason,
                                                qint64 maxSize = kMaxImageFileSize, bool inManagedFolder = false);

// Whether the file holds the marker bytes somewhere, searched in such a copy; false when the file
// cannot be read (reason then says why) or holds no such bytes.
bool ImageFileHoldsMarker(const std::string& path, const std::string& marker, std::string* reason = nullptr);
