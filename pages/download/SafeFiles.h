// Files the download page writes and deletes in folders it manages (the "Temp" folder and a USB
// flash drive's "LABELDIR" tree): a file is replaced whole through a new file in the same folder
// and a rename, never through a symbolic link; only regular files are deleted. Every refusal and
// failure comes back as a text naming the file. Paths are local 8-bit, with "/".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace safefiles {

// An open folder descriptor, closed with the object.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Opens a folder by its path, following links on the way (a folder the user or the program
// named: the program's folder, a drive's root). Fails with the reason.
Folder OpenFolder(const std::string& path, std::string* reason);
// Opens the folder name inside parent without following a link: a link, a file or anything else
// in its place is refused with the reason. With create, a missing folder is made first.
Folder OpenSubFolder(const Folder& parent, const std::string& name, bool create, std::string* reason);
// Opens base (its last component without following a link) and then each folder of the
// relative path ("LBL", "" for base itself) the same way.
Folder OpenConfined(const std::string& base, const std::string& relative, bool create, std::string* reason);

// What an entry of a folder is, without following a link.
enum class EntryKind { Missing, Regular, Folder, Link, Other };
EntryKind KindOf(const Folder& folder, const std::string& name);
// "a symbolic link", "a folder", "not a regular file" for a refusal message.
std::string KindText(EntryKind kind);

// Writes the file name in folder: the fill function writes the whole content to the descriptor
// of a new file in the same folder (false with the reason when it cannot), which then replaces
// the old file in one rename. The old file must be a regular file (a link, folder or pipe in its
// place is refused and left as it is) that may be written: a read-only file (no write permission
// for anyone) is refused and left as it is. The new file keeps the old one's permissions. The
// new file's name is a temporary name (IsTemporaryName) until the rename.
using FillFunction = std::function<bool(int fd, std::string* reason)>;
bool ReplaceFile(const Folder& folder, const std::string& name, const FillFunction& fill, std::string* reason);
bool ReplaceFile(const Folder& folder, const std::string& name, const std::string& bytes, std::string* reason);
// The same for a path in a folder the program manages (its "Temp" folder): the folders above are
// opened by path, the file's own folder and the file itself are never reached through a link.
bool ReplaceFileAtPath(const std::string& path, const std::string& bytes, std::string* reason);
// Writes all bytes to a descriptor; false with the reason naming the file.
bool WriteAll(int fd, const char* data, size_t size, const std::string& path, std::string* reason);

// Deletes name from folder when it is a regular file; a link, folder or anything else is left
// and refused with the reason. A missing file is no failure when missingIsFine.
bool DeleteRegularFile(const Folder& folder, const std::string& name, bool missingIsFine, std::string* reason);
// Deletes every regular file of the folder; sub-folders stay. Anything else that is not a folder
// (a link, a pipe) is left, and each such entry, like each file that could not be deleted, gives
// a line in problems.
void DeleteRegularFiles(const Folder& folder, std::vector<std::string>* problems);
// Whether a name is one ReplaceFile gives its new files before their rename (one a crash may
// have left behind): such files are never listed as the folder's files.
bool IsTemporaryName(const std::string& name);
// Removes the entry name of the folder at path, whatever it is but a folder (a link itself, never
// its target); the folder is reached as ReplaceFileAtPath reaches it. A missing entry is no failure.
bool RemoveFileAtPath(const std::string& path, std::string* reason);

// The names of the regular files of the folder, sorted, without temporary files.
std::vector<std::string> RegularFileNames(const Folder& folder);

}  // namespace safefiles
