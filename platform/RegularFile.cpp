#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileReadStatus StatusOfErrno(int e)
{
    return e == ENOENT || e == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Failed;
}

}  // namespace

std::string FileReadMessage(const std::string& path, FileReadStatus status, size_t maxSize, int errorNumber)
{
    switch (status) {
    case FileReadStatus::Ok:
        return std::string();
    case FileReadStatus::Missing:
        return path + " does not exist.";
    case FileReadStatus::NotRegular:
        return path + " is not a regular file.";
    case FileReadStatus::TooLarge:
        return path + " is larger than " + std::to_string(maxSize) + " bytes.";
    case FileReadStatus::Failed:
        break;
    }
    return "Unable to read " + path + (errorNumber ? " (" + std::string(std::strerror(errorNumber)) + ")." : ".");
}

int OpenRegularFile(const std::string& path, FileReadStatus* status, std::string* error, unsigned long long* size)
{
    auto fail = [&](FileReadStatus s, int e) {
        if (status) *status = s;
        if (error) *error = FileReadMessage(path, s, 0, e);
        return -1;
    };
    struct stat st;
    if (path.empty()) return fail(FileReadStatus::Missing, 0);
    if (::stat(path.c_str(), &st) != 0) return fail(StatusOfErrno(errno), errno);
    if (!S_ISREG(st.st_mode)) return fail(FileReadStatus::NotRegular, 0);
    // The path may have been swapped between the check and the open: the open itself never waits
    // (a named pipe without writer, a device) and the descriptor is checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(StatusOfErrno(errno), errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        ::close(fd);
        return fail(S_ISREG(st.st_mode) ? FileReadStatus::Failed : FileReadStatus::NotRegular, e);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (status) *status = FileReadStatus::Ok;
    if (size) *size = static_cast<unsigned long long>(st.st_size);
    return fd;
}

FileReadStatus ReadRegularFile(const std::string& path, size_t maxSize, std::string& bytes, std::string* error)
{
    bytes.clear();
    FileReadStatus status = FileReadStatus::Ok;
    unsigned long long size = 0;
    const int fd = OpenRegularFile(path, &status, error, &size);
    if (fd < 0) return status;
    auto fail = [&](FileReadStatus s, int e) {
        ::close(fd);
        bytes.clear();
        bytes.shrink_to_fit();
        if (error) *error = FileReadMessage(path, s, maxSize, e);
        return s;
    };
    if (size > maxSize) return fail(FileReadStatus::TooLarge, 0);
    // The stated size is only a hint (sysfs states 4096 for every attribute); one byte past the
    // cap tells a file that grew too large.
    bytes.resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxSize) return fail(FileReadStatus::TooLarge, 0);
            size_t next = got + (got < 4096 ? 4096 : got / 2);
            if (next > maxSize + 1) next = maxSize + 1;
            bytes.resize(next);
        }
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(FileReadStatus::Failed, errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxSize) return fail(FileReadStatus::TooLarge, 0);
    ::close(fd);
    bytes.resize(got);
    return FileReadStatus::Ok;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

}  // namespace platform
