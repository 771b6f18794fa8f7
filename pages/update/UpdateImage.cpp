/*
 * Reads an update file into memory owned by the returned shared pointer, and searches such a copy
 * for marker bytes. ReadImageFile lets platform::ReadFileOnce fill a string, maps each failing
 * status to a reason, and hands out a pointer to a QByteArray that views that string. The string
 * therefore lives as long as some holder of the array. ImageFileHoldsMarker reads the file this
 * way with the default limit and runs a Boyer–Moore–Horspool search over the bytes.
 */
#include "pages/update/UpdateImage.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <functional>
#include <limits>

std::shared_ptr<const QByteArray> ReadImageFile(const std::string& path, std::string* reason, qint64 maxSize,
                                                bool inManagedFolder)
{
    // The bytes live in a string that the array views (its const functions read it in place), so
    // the file is in memory once; the string goes with the last holder of the array.
    struct Held {
        std::string bytes;
        QByteArray view;
    };
    auto held = std::make_shared<Held>();
    std::string error;
    unsigned long long size = 0;
    // A negative maxSize becomes 0, and the limit never exceeds half the largest qsizetype, so the
    // later cast of the size to qsizetype stays in range; with the default limit the cap is
    // 67108864 bytes.
    const size_t cap = static_cast<size_t>(std::clamp<qint64>(maxSize, 0, std::numeric_limits<qsizetype>::max() / 2));
    const platform::FileReadStatus status =
        platform::ReadFileOnce(path, cap, inManagedFolder ? platform::LinkRule::Refuse : platform::LinkRule::Follow,
                               held->bytes, &error, &size);
    switch (status) {
    case platform::FileReadStatus::Ok:
        break;
    case platform::FileReadStatus::Missing:
        if (reason) *reason = "The file " + path + " does not exist.";
        return nullptr;
    case platform::FileReadStatus::TooLarge:
        if (reason)
            *reason = "The file " + path + " holds " + std::to_string(size) + " bytes; files of more than " +
                      std::to_string(cap) + " bytes are not sent.";
        return nullptr;
    case platform::FileReadStatus::Changed:
        if (reason) *reason = "The file " + error + " Nothing was sent; try again once the file is complete.";
        return nullptr;
    default:
        if (reason) *reason = error;
        return nullptr;
    }
    // An empty file gives a fresh empty array rather than a view of an empty string's data.
    if (held->bytes.empty()) return std::make_shared<const QByteArray>();
    held->view = QByteArray::fromRawData(held->bytes.data(), static_cast<qsizetype>(held->bytes.size()));
    // Aliasing constructor: the pointer shares ownership of held but points at its view member, so
    // the string the view reads outlives every copy of the result.
    return std::shared_ptr<const QByteArray>(held, &held->view);
}

bool ImageFileHoldsMarker(const std::string& path, const std::string& marker, std::string* reason)
{
    const std::shared_ptr<const QByteArray> bytes = ReadImageFile(path, reason);
    // An empty marker counts as not found, although std::search would match it at the start.
    if (!bytes || marker.empty()) return false;
    const char* begin = bytes->constData();
    const char* end = begin + bytes->size();
    return std::search(begin, end, std::boyer_moore_horspool_searcher(marker.begin(), marker.end())) != end;
}
