// The one way the programs open files they read as settings, texts or data: only a regular file
// is opened (a named pipe, a device, a socket or a folder in its place is never waited on), and
// only up to a size cap. Symbolic links are followed to their target.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class FileReadStatus {
    Ok,
    Missing,      // no such file (or a link whose target is missing)
    NotRegular,   // a folder, named pipe, device or socket
    TooLarge,     // more bytes than the cap
    Failed,       // no permission or a read error
    Changed,      // the file changed while it was read (ReadFileOnce)
    UnknownSize,  // the system states no size for it, or one that is not its own (a /proc file)
};

// Opens path for reading when it is a regular file: checked with stat before opening, opened
// without blocking and checked again on the open descriptor. Gives the descriptor (close-on-exec,
// blocking again for reading) or -1 with the status (and, when error is given, a message naming
// the file). size receives the file's size.
int OpenRegularFile(const std::string& path, FileReadStatus* status, std::string* error = nullptr,
                    unsigned long long* size = nullptr);

// Reads the whole of a regular file of at most maxSize bytes into bytes (cleared first). Files
// whose stated size is wrong (sysfs attributes) are read up to their end all the same, never
// beyond maxSize. On failure bytes is empty and error names the file and the reason.
FileReadStatus ReadRegularFile(const std::string& path, size_t maxSize, std::string& bytes,
                               std::string* error = nullptr);

// The size of a regular file (a link to one is followed), as the system states it. A file stated
// empty that yet gives a byte (a /proc file, whose size the system does not know) gives
// UnknownSize; the other failures are OpenRegularFile's. error names the file and the reason.
FileReadStatus RegularFileSize(const std::string& path, unsigned long long& size, std::string* error = nullptr);

// How ReadFileOnce takes a path whose last components are symbolic links.
enum class LinkRule {
    Follow,   // a file the user chose: a link to a regular file is followed
    Refuse,   // a file in a folder the program manages: neither the file nor its own folder is
              // reached through a link (the folders above it are followed)
};

// Reads the whole of a regular file of at most maxSize bytes into bytes (cleared first), once, as
// it stood at one moment: the open descriptor's size, modification time and identity are taken
// before the read and again after it, the read must give exactly that size (no short read, no
// byte beyond it), and the path must still name the file that was read. A file that changed
// meanwhile gives Changed and error says how ("it became shorter", "it grew", "it was modified",
// "it was replaced"); nothing of it is kept. A file that gives other bytes than its size says
// while nothing about it changed (a /proc file, stated empty; a kernel attribute file) gives
// UnknownSize: reading it again cannot help. A file above maxSize gives TooLarge before anything
// is read. size receives the file's size as it was found (also for TooLarge). Only a regular file
// is opened, without waiting on a pipe or device in its place.
FileReadStatus ReadFileOnce(const std::string& path, size_t maxSize, LinkRule links, std::string& bytes,
                            std::string* error = nullptr, unsigned long long* size = nullptr);

// For tests: called by ReadFileOnce on the reading thread after each piece it read (pieces of
// kReadOncePiece bytes), with the path and the bytes read so far; null (the default) for none.
using ReadOnceHook = void (*)(const std::string& path, size_t bytesRead);
void SetReadOnceHook(ReadOnceHook hook);
constexpr size_t kReadOncePiece = size_t(1) << 20;

// True when path names a regular file (after following links).
bool IsRegularFile(const std::string& path);

// True when path names anything at all (a dangling link counts): "exists" for the decision
// whether a missing file may be created.
bool PathExists(const std::string& path);

// The message for a status: "<path> is not a regular file.", "<path> is larger than N bytes.", ...
std::string FileReadMessage(const std::string& path, FileReadStatus status, size_t maxSize = 0,
                            int errorNumber = 0);

}  // namespace platform
