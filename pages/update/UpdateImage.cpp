#include "pages/update/UpdateImage.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

std::shared_ptr<const QByteArray> MapImageFile(const std::string& path, std::string* reason)
{
    platform::FileReadStatus status = platform::FileReadStatus::Ok;
    std::string error;
    unsigned long long size = 0;
    const int fd = platform::OpenRegularFile(path, &status, &error, &size);
    if (fd < 0) {
        if (reason) *reason = status == platform::FileReadStatus::Missing ? "The file " + path + " does not exist." : error;
        return nullptr;
    }
    if (size == 0) {
        ::close(fd);
        return std::make_shared<const QByteArray>();
    }
    if (size > static_cast<unsigned long long>(std::numeric_limits<qsizetype>::max() / 2) ||
        size > std::numeric_limits<size_t>::max()) {
        ::close(fd);
        if (reason) *reason = "The file " + path + " is too large to be sent.";
        return nullptr;
    }
    const size_t length = static_cast<size_t>(size);
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);
    if (address == MAP_FAILED) {
        if (reason) *reason = "The file " + path + " cannot be read for sending: " + std::strerror(mapError) + ".";
        return nullptr;
    }
    ::madvise(address, length, MADV_SEQUENTIAL);
    auto* view = new QByteArray(QByteArray::fromRawData(static_cast<const char*>(address), static_cast<qsizetype>(length)));
    return std::shared_ptr<const QByteArray>(view, [address, length](const QByteArray* v) {
        delete v;
        ::munmap(address, length);
    });
}

bool MappedFileHoldsMarker(const std::string& path, const std::string& marker, std::string* reason)
{
    const std::shared_ptr<const QByteArray> bytes = MapImageFile(path, reason);
    if (!bytes || marker.empty()) return false;
    const char* begin = bytes->constData();
    const char* end = begin + bytes->size();
    return std::search(begin, end, std::boyer_moore_horspool_searcher(marker.begin(), marker.end())) != end;
}
