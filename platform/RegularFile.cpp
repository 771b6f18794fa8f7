/*
 * Reads settings and data files while refusing anything that is not a regular file and anything
 * past a size cap. OpenRegularFile is the shared first step of RegularFileSize and
 * ReadRegularFile: stat, a non-blocking open, a second check on the descriptor, then blocking mode
 * again. ReadFileOnce does its own lookup, optionally relative to a folder opened without
 * following links. It compares the file's identity, size and modification time before and after
 * reading, so a file that changes underneath gives Changed instead of mixed contents.
 * FileReadMessage turns each status into the text callers pass on.
 */
#include "platform/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileReadStatus StatusOfErrno(int e)
{
    // ENOTDIR counts as missing: a path through a regular file, such as "a.txt/b", names nothing.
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
    case FileReadStatus::Changed:
        return path + " changed while it was being read.";
    case FileReadStatus::UnknownSize:
        return path + " is a file whose size the system does not know (as those under /proc are); only files of "
                      "a known size are read.";
    case FileReadStatus::Failed:
        break;
    }
    // Failed ends here; the errno text is added only when a nonzero errno was given.
    return "Unable to read " + path + (errorNumber ? " (" + std::string(std::strerror(errorNumber)) + ")." : ".");
}

int OpenRegularFile(const std::string& path, FileReadStatus* status, std::string* error, unsigned long long* size)
{
    auto fail = [&](FileReadStatus s, int e) {
        if (status) *status = s;
        // Messages from here pass maxSize 0, which only TooLarge would print, and this function
        // never gives TooLarge.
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
        // When fstat itself failed, st still holds the earlier stat of a regular file, so the
        // result is Failed with fstat's errno; otherwise the descriptor is no regular file.
        return fail(S_ISREG(st.st_mode) ? FileReadStatus::Failed : FileReadStatus::NotRegular, e);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK gives callers ordinary blocking reads; if F_GETFL fails, the descriptor
    // stays non-blocking.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (status) *status = FileReadStatus::Ok;
    if (size) *size = static_cast<unsigned long long>(st.st_size);
    return fd;
}

FileReadStatus RegularFileSize(const std::string& path, unsigned long long& size, std::string* error)
{
    size = 0;
    FileReadStatus status = FileReadStatus::Ok;
    unsigned long long stated = 0;
    const int fd = OpenRegularFile(path, &status, error, &stated);
    if (fd < 0) return status;
    // A stated size of 0 is not trusted on its own, since files under /proc state 0 yet have
    // contents.
    if (stated == 0) {
        // Stated empty: a byte to read tells a file whose size the system does not know.
        char one;
        ssize_t n;
        do {
            n = ::read(fd, &one, 1);
        } while (n < 0 && errno == EINTR);
        const int e = errno;
        ::close(fd);
        if (n < 0) {
            if (error) *error = FileReadMessage(path, FileReadStatus::Failed, 0, e);
            return FileReadStatus::Failed;
        }
        if (n > 0) {
            if (error) *error = FileReadMessage(path, FileReadStatus::UnknownSize);
            return FileReadStatus::UnknownSize;
        }
        return FileReadStatus::Ok;
    }
    ::close(fd);
    size = stated;
    return FileReadStatus::Ok;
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
    // Only the stated size is checked here; the loop below catches a file that holds more than it
    // states.
    if (size > maxSize) return fail(FileReadStatus::TooLarge, 0);
    // The stated size is only a hint (sysfs states 4096 for every attribute); one byte past the
    // cap tells a file that grew too large.
    bytes.resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxSize) return fail(FileReadStatus::TooLarge, 0);
            // With maxSize 10000 and a stated 4096, the buffer goes 4097, then 8193, then 12289
            // capped to 10001; filling those 10001 bytes exceeds maxSize, so the next pass gives
            // TooLarge.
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

namespace {

// Atomic because it is set on one thread and loaded on the thread running ReadFileOnce.
std::atomic<ReadOnceHook> g_readOnceHook{nullptr};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Same device and inode, same size and same modification time to the nanosecond.
bool SameState(const struct stat& a, const struct stat& b)
{
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A descriptor closed with the object.
struct Descriptor {
    // Closes on every return from ReadFileOnce, including the early failures.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void SetReadOnceHook(ReadOnceHook hook) { g_readOnceHook.store(hook); }

FileReadStatus ReadFileOnce(const std::string& path, size_t maxSize, LinkRule links, std::string& bytes,
                            std::string* error, unsigned long long* size)
{
    bytes.clear();
    if (size) *size = 0;
    auto fail = [&](FileReadStatus s, const std::string& text) {
        bytes.clear();
        bytes.shrink_to_fit();
        if (error) *error = text;
        return s;
    };
    auto failWith = [&](FileReadStatus s, int e) { return fail(s, FileReadMessage(path, s, maxSize, e)); };
    auto changed = [&](const char* how) {
        return fail(FileReadStatus::Changed, path + " changed while it was being read (" + how + ").");
    };
    if (path.empty()) return failWith(FileReadStatus::Missing, 0);

    // Where the name is looked up: the current folder for a followed path; for a managed folder,
    // that folder itself, opened without following a link in its place.
    Descriptor folder;
    int at = AT_FDCWD;
    std::string name = path;
    int noFollow = 0;
    // Under Refuse, "/a/b/c.txt" opens "/a" following links, then "b" under it with O_NOFOLLOW,
    // and "c.txt" is looked up inside that folder.
    if (links == LinkRule::Refuse) {
        noFollow = AT_SYMLINK_NOFOLLOW;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            name = path.substr(slash + 1);
            std::string folderPath = path.substr(0, slash);
            const size_t up = folderPath.rfind('/');
            // An empty folder part means the path was "/name", so the folder is the root.
            if (folderPath.empty()) {
                folder.fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            } else if (up == std::string::npos || folderPath.substr(up + 1).empty() || folderPath.substr(up + 1) == "." ||
                       folderPath.substr(up + 1) == "..") {
                // A folder named by one component ("dir/c.txt"), or whose last component is empty,
                // "." or "..", is opened as named.
                folder.fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            } else {
                Descriptor parent;
                // up == 0 means the folder sits directly under the root, as in "/a/c.txt".
                parent.fd = ::open(up == 0 ? "/" : folderPath.substr(0, up).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (parent.fd < 0) return failWith(StatusOfErrno(errno), errno);
                const std::string last = folderPath.substr(up + 1);
                folder.fd = ::openat(parent.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // Either errno can come from a link under O_NOFOLLOW with O_DIRECTORY; the lstat
                // tells a link apart for its own message, and other causes fall to the errno
                // message below.
                if (folder.fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
                    struct stat st;
                    if (::fstatat(parent.fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                        return fail(FileReadStatus::NotRegular,
                                    folderPath + " is a symbolic link; folders are never followed through links here.");
                }
            }
            if (folder.fd < 0) return failWith(StatusOfErrno(errno), errno);
            at = folder.fd;
        }
        // A path ending in "/" leaves no file name.
        if (name.empty()) return failWith(FileReadStatus::NotRegular, 0);
    }

    struct stat named;
    // Under Follow the flags are 0 and the lookup follows links, so only Refuse can see a link
    // here.
    if (::fstatat(at, name.c_str(), &named, noFollow) != 0) return failWith(StatusOfErrno(errno), errno);
    if (S_ISLNK(named.st_mode))
        return fail(FileReadStatus::NotRegular, path + " is a symbolic link; it is not followed here.");
    if (!S_ISREG(named.st_mode)) return failWith(FileReadStatus::NotRegular, 0);
    // Opened without waiting (a pipe or device swapped in after the look is never waited on) and
    // looked at again on the descriptor.
    Descriptor file;
    file.fd = ::openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    // ELOOP here means a link appeared at the name after the lookup and O_NOFOLLOW refused it.
    if (file.fd < 0) return failWith(errno == ELOOP ? FileReadStatus::NotRegular : StatusOfErrno(errno), errno);
    struct stat before;
    if (::fstat(file.fd, &before) != 0) return failWith(FileReadStatus::Failed, errno);
    if (!S_ISREG(before.st_mode)) return failWith(FileReadStatus::NotRegular, 0);
    // Device and inode from the lookup and from the descriptor must match, or the name was swapped
    // between the two.
    if (!SameFile(named, before)) return changed("it was replaced");
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    const unsigned long long expected = static_cast<unsigned long long>(before.st_size);
    if (size) *size = expected;
    // Refused before anything is read; *size already holds the size found, for the caller's
    // message.
    if (expected > maxSize) return failWith(FileReadStatus::TooLarge, 0);

    // An allowed size may still exceed available memory; that is reported as ENOMEM instead of
    // throwing.
    try {
        bytes.resize(static_cast<size_t>(expected));
    } catch (const std::bad_alloc&) {
        return failWith(FileReadStatus::Failed, ENOMEM);
    } catch (const std::length_error&) {
        return failWith(FileReadStatus::Failed, ENOMEM);
    }
    size_t got = 0;
    while (got < bytes.size()) {
        const size_t want = bytes.size() - got < kReadOncePiece ? bytes.size() - got : kReadOncePiece;
        const ssize_t n = ::read(file.fd, &bytes[got], want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failWith(FileReadStatus::Failed, errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (const ReadOnceHook hook = g_readOnceHook.load()) hook(path, got);
    }
    if (got < bytes.size()) {
        // Shorter than it was when opened; a file whose own size says otherwise all along (a
        // kernel attribute file) never was what it claimed.
        struct stat now;
        // Fewer bytes with an unchanged state means the file never matched its size; a changed
        // state means it was truncated during the read.
        if (::fstat(file.fd, &now) == 0 && SameState(before, now))
            return fail(FileReadStatus::UnknownSize, path + " gave fewer bytes than its size says.");
        return changed("it became shorter");
    }
    char extra;
    for (;;) {
        // One more byte past the stated size; only end of file here keeps the read exact.
        const ssize_t n = ::read(file.fd, &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failWith(FileReadStatus::Failed, errno);
        if (n > 0) {
            // More than its size says while nothing about it changed: the system does not know
            // the file's size (stated empty, as for a /proc file) or states a wrong one.
            struct stat now;
            if (::fstat(file.fd, &now) == 0 && SameState(before, now))
                return before.st_size == 0 ? failWith(FileReadStatus::UnknownSize, 0)
                                           : fail(FileReadStatus::UnknownSize, path + " gave more bytes than its size says.");
            return changed("it grew");
        }
        break;
    }
    struct stat after;
    if (::fstat(file.fd, &after) != 0) return failWith(FileReadStatus::Failed, errno);
    // Size comparisons come first for the more specific reason; the state check then catches a
    // same-length rewrite through the modification time.
    if (after.st_size < before.st_size) return changed("it became shorter");
    if (after.st_size > before.st_size) return changed("it grew");
    if (!SameState(before, after)) return changed("it was modified");
    // The name must still lead to the file that was read.
    struct stat now;
    // Looked up again with the same folder and flags; a name that no longer resolves also counts
    // as replaced.
    if (::fstatat(at, name.c_str(), &now, noFollow) != 0 || !SameFile(now, after)) return changed("it was replaced");
    return FileReadStatus::Ok;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file gives true and a dangling link false.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow, so a dangling link still counts as existing.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

}  // namespace platform
