/*
 * Manages files inside folders reached through open directory descriptors, so later steps act on
 * the folder that was checked rather than on a path that could change. Folder owns one descriptor
 * and its display path; it closes the descriptor when destroyed and hands it over on move.
 * OpenConfined opens a base path's parent by path, then each further component by name with
 * O_NOFOLLOW. ReplaceFile writes the new content under a temporary name in the same folder and
 * renames it over the old file only after fill, fsync and close have all succeeded. The delete and
 * listing helpers work on one folder's entries and check each entry's kind without following
 * links.
 */
#include "pages/download/SafeFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefiles {

namespace {

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder gives the bare name, and a trailing slash is not doubled: "/" and "a" give
    // "/a".
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string ErrorText(int error) { return std::strerror(error); }

// A name that stays one entry of its folder.
bool IsPlainName(const std::string& name)
{
    // Refusing "/", "." and ".." keeps every *at call on a single entry of the folder; an embedded
    // NUL would be cut short by c_str().
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

constexpr const char* kTemporaryPrefix = ".ralvo-";
constexpr const char* kTemporarySuffix = ".tmp";

// The name of a new file beside the one it will replace.
std::string TemporaryName()
{
    // The process id plus an atomic per-process counter gives concurrent calls in one run
    // different names; a name left by another process can still collide, and ReplaceFile's O_EXCL
    // retry moves past it.
    static std::atomic<unsigned> counter{0};
    char buf[48];
    // At most 7 + 20 + 1 + 10 + 4 = 42 characters plus the terminator, which fits in 48.
    std::snprintf(buf, sizeof buf, "%s%ld-%u%s", kTemporaryPrefix, static_cast<long>(::getpid()), counter++,
                  kTemporarySuffix);
    return buf;
}

// The folder of a path and the name in it.
void SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    // With no slash the folder is "." and the name is the whole path; "/a.bin" gives "/" and
    // "a.bin"; "/tmp/a.bin" gives "/tmp" and "a.bin". A trailing slash leaves an empty name, which
    // IsPlainName later refuses.
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder of a file in a folder the program manages: that folder is never reached through a
// link (the root and the current folder have no link to refuse).
Folder OpenManagedFolder(const std::string& folder, std::string* reason)
{
    // For "/a/b", "/a" is opened by path and "b" by name without following a link; the components
    // above "b" are resolved by the system as usual.
    if (folder == "." || folder == "/") return OpenFolder(folder, reason);
    return OpenConfined(folder, std::string(), false, reason);
}

}  // namespace

Folder::~Folder()
{
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing.
Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept
{
    // Self-assignment is skipped; otherwise the descriptor would be closed and then kept.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

std::string KindText(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Missing: return "missing";
    case EntryKind::Regular: return "a file";
    case EntryKind::Folder: return "a folder";
    case EntryKind::Link: return "a symbolic link";
    default: return "not a regular file";
    }
}

EntryKind KindOf(const Folder& folder, const std::string& name)
{
    struct stat st {};
    // A closed folder or an unusable name reads as Missing rather than as an error.
    if (!folder.IsOpen() || !IsPlainName(name)) return EntryKind::Missing;
    // AT_SYMLINK_NOFOLLOW reports a link as a link, not as its target; any stat failure, not only
    // a missing entry, reads as Missing.
    if (::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Missing;
    if (S_ISREG(st.st_mode)) return EntryKind::Regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

Folder OpenFolder(const std::string& path, std::string* reason)
{
    if (path.empty()) {
        if (reason) *reason = "No folder is given.";
        return Folder();
    }
    // This open follows links, unlike OpenSubFolder; O_DIRECTORY makes a path to a file fail with
    // ENOTDIR.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (reason) {
            if (e == ENOENT) *reason = path + " does not exist.";
            else if (e == ENOTDIR) *reason = path + " is not a folder.";
            else *reason = "Cannot open the folder " + path + ": " + ErrorText(e) + ".";
        }
        return Folder();
    }
    return Folder(fd, path);
}

Folder OpenSubFolder(const Folder& parent, const std::string& name, bool create, std::string* reason)
{
    const std::string path = Join(parent.Path(), name);
    if (!parent.IsOpen() || !IsPlainName(name)) {
        if (reason) *reason = "The folder " + path + " cannot be opened.";
        return Folder();
    }
    // EEXIST is accepted, so create also opens a folder that already exists; the open below checks
    // that the entry is really a folder.
    if (create && ::mkdirat(parent.Fd(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        if (reason) *reason = "Cannot create the folder " + path + ": " + ErrorText(errno) + ".";
        return Folder();
    }
    // O_NOFOLLOW refuses a link as the final name, and O_DIRECTORY refuses anything that is not a
    // folder.
    const int fd = ::openat(parent.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Folder(fd, path);
    // errno is saved before KindOf runs, because the lookup that words the reason can change it.
    const int e = errno;
    if (reason) {
        const EntryKind kind = KindOf(parent, name);
        if (kind == EntryKind::Missing) *reason = path + " does not exist.";
        else if (kind == EntryKind::Link) *reason = path + " is a symbolic link; folders are never followed through links here.";
        else if (kind != EntryKind::Folder) *reason = path + " is " + KindText(kind) + ", not a folder.";
        else *reason = "Cannot open the folder " + path + ": " + ErrorText(e) + ".";
    }
    return Folder();
}

Folder OpenConfined(const std::string& base, const std::string& relative, bool create, std::string* reason)
{
    std::string trimmed = base;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    // A base with no slash, such as "data", is refused, and so is "/" alone; "/srv/out" gives the
    // parent "/srv" and the name "out".
    if (trimmed.empty() || slash == std::string::npos || slash + 1 >= trimmed.size()) {
        if (reason) *reason = "The folder \"" + base + "\" cannot be used.";
        return Folder();
    }
    const Folder parent = OpenFolder(slash == 0 ? "/" : trimmed.substr(0, slash), reason);
    if (!parent.IsOpen()) return Folder();
    Folder folder = OpenSubFolder(parent, trimmed.substr(slash + 1), create, reason);
    size_t from = 0;
    while (folder.IsOpen() && from < relative.size()) {
        size_t end = relative.find('/', from);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(from, end - from);
        from = end + 1;
        // Empty parts from doubled or trailing slashes are skipped. A "." or ".." part fails
        // IsPlainName, which ends the walk with a closed Folder.
        if (part.empty()) continue;
        // The assignment closes the previous folder's descriptor; on failure the folder becomes
        // closed, and the loop stops with the reason already set.
        folder = OpenSubFolder(folder, part, create, reason);
    }
    return folder;
}

bool WriteAll(int fd, const char* data, size_t size, const std::string& path, std::string* reason)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // An interrupted write is retried; a write of 0 bytes is reported as EIO, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (reason) *reason = "Cannot write " + path + ": " + ErrorText(n < 0 ? errno : EIO) + ".";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceFile(const Folder& folder, const std::string& name, const FillFunction& fill, std::string* reason)
{
    const std::string path = Join(folder.Path(), name);
    if (!folder.IsOpen() || !IsPlainName(name)) {
        if (reason) *reason = "Cannot write " + path + ": the name cannot be a file name.";
        return false;
    }
    struct stat old {};
    // Any stat failure counts as no existing file, and the new file then keeps its creation mode.
    const bool replacing = ::fstatat(folder.Fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        EntryKind kind = S_ISDIR(old.st_mode) ? EntryKind::Folder : S_ISLNK(old.st_mode) ? EntryKind::Link : EntryKind::Other;
        if (reason) *reason = path + " is " + KindText(kind) + "; it was left as it is and nothing was written.";
        return false;
    }
    // A rename would replace a read-only file as easily as any other; whoever made it read-only
    // meant to keep it.
    if (replacing && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        if (reason) *reason = path + " is read-only; it was left as it is and nothing was written.";
        return false;
    }
    std::string temporary;
    int fd = -1;
    // Up to 100 names are tried; only EEXIST moves on to the next name, and any other error stops
    // at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName();
        // O_EXCL with O_NOFOLLOW never opens an existing entry and never writes through a link
        // placed at the temporary name.
        fd = ::openat(folder.Fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (reason) *reason = "Cannot create " + path + ": " + ErrorText(errno) + ".";
        return false;
    }
    // The new file keeps the permissions of the one it replaces (where the file system has any).
    if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
    std::string why;
    bool ok = fill(fd, &why);
    // EINVAL and EROFS from fsync are not counted as failures, since they come from file systems
    // that cannot sync.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        why = "Cannot write " + path + ": " + ErrorText(errno) + ".";
        ok = false;
    }
    // close runs on every path after the open, so the descriptor is never leaked; its error counts
    // only when nothing failed earlier.
    if (::close(fd) != 0 && ok) {
        why = "Cannot write " + path + ": " + ErrorText(errno) + ".";
        ok = false;
    }
    // A rename within one folder replaces the name in a single step, so readers see either the
    // whole old file or the whole new one.
    if (ok && ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
        why = "Cannot write " + path + ": " + ErrorText(errno) + ".";
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folder.Fd(), temporary.c_str(), 0);
        // A fill that fails without giving a reason still produces a message.
        if (reason) *reason = why.empty() ? "Cannot write " + path + "." : why;
    }
    return ok;
}

bool ReplaceFile(const Folder& folder, const std::string& name, const std::string& bytes, std::string* reason)
{
    const std::string path = Join(folder.Path(), name);
    return ReplaceFile(
        folder, name, [&](int fd, std::string* why) { return WriteAll(fd, bytes.data(), bytes.size(), path, why); },
        reason);
}

bool ReplaceFileAtPath(const std::string& path, const std::string& bytes, std::string* reason)
{
    std::string folderPath, name, why;
    SplitPath(path, &folderPath, &name);
    const Folder folder = OpenManagedFolder(folderPath, &why);
    if (!folder.IsOpen()) {
        if (reason) *reason = "Cannot create " + path + ": " + why;
        return false;
    }
    return ReplaceFile(folder, name, bytes, reason);
}

bool RemoveFileAtPath(const std::string& path, std::string* reason)
{
    std::string folderPath, name, why;
    SplitPath(path, &folderPath, &name);
    const Folder folder = OpenManagedFolder(folderPath, &why);
    if (!folder.IsOpen() || !IsPlainName(name)) {
        if (reason) *reason = "Cannot delete " + path + ": " + (why.empty() ? "the name cannot be a file name." : why);
        return false;
    }
    const EntryKind kind = KindOf(folder, name);
    // A file that is already missing counts as deleted.
    if (kind == EntryKind::Missing) return true;
    // Unlike DeleteRegularFile, this also deletes links and other non-folder entries; unlinkat on
    // a link removes the link itself, not its target.
    if (kind == EntryKind::Folder) {
        if (reason) *reason = path + " is a folder; it was left as it is.";
        return false;
    }
    // ENOENT here means the entry vanished after the check, which also counts as deleted.
    if (::unlinkat(folder.Fd(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (reason) *reason = "Cannot delete " + path + ": " + ErrorText(errno) + ".";
    return false;
}

bool IsTemporaryName(const std::string& name)
{
    const size_t prefix = std::strlen(kTemporaryPrefix);
    const size_t suffix = std::strlen(kTemporarySuffix);
    // The name must be longer than the prefix and suffix together, so the two with nothing between
    // them do not match; every name from TemporaryName does match.
    return name.size() > prefix + suffix && name.compare(0, prefix, kTemporaryPrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
}

bool DeleteRegularFile(const Folder& folder, const std::string& name, bool missingIsFine, std::string* reason)
{
    const std::string path = Join(folder.Path(), name);
    const EntryKind kind = KindOf(folder, name);
    if (kind == EntryKind::Missing) {
        // missingIsFine decides both the result and whether a reason is written.
        if (!missingIsFine && reason) *reason = path + " does not exist.";
        return missingIsFine;
    }
    if (kind != EntryKind::Regular) {
        if (reason) *reason = path + " is " + KindText(kind) + "; only files are deleted, so it was left as it is.";
        return false;
    }
    if (::unlinkat(folder.Fd(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (reason) *reason = "Cannot delete " + path + ": " + ErrorText(errno) + ".";
    return false;
}

namespace {

// Calls visit with the name of every entry of the folder but "." and "..".
template <typename Visit>
void ForEachEntry(const Folder& folder, Visit visit)
{
    if (!folder.IsOpen()) return;
    // A fresh descriptor for "." is opened because closedir closes the descriptor fdopendir took;
    // the Folder's own descriptor stays open.
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    // When fdopendir fails it has not taken the descriptor, so it is closed here.
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Names are collected and sorted before any are visited, so visit runs in byte order after the
    // stream is closed and can delete entries without disturbing readdir.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) visit(name);
}

}  // namespace

void DeleteRegularFiles(const Folder& folder, std::vector<std::string>* problems)
{
    ForEachEntry(folder, [&](const std::string& name) {
        const EntryKind kind = KindOf(folder, name);
        // Folders and vanished entries are skipped quietly; links and other kinds go to
        // DeleteRegularFile, which refuses them and records why.
        if (kind == EntryKind::Folder || kind == EntryKind::Missing) return;
        std::string why;
        // problems may be null, in which case the reasons are dropped.
        if (!DeleteRegularFile(folder, name, true, &why) && problems) problems->push_back(why);
    });
}

std::vector<std::string> RegularFileNames(const Folder& folder)
{
    std::vector<std::string> names;
    ForEachEntry(folder, [&](const std::string& name) {
        // Temporary files left by ReplaceFile are not listed, and neither are links, even links to
        // regular files.
        if (!IsTemporaryName(name) && KindOf(folder, name) == EntryKind::Regular) names.push_back(name);
    });
    return names;
}

}  // namespace safefiles
