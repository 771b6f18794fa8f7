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

// True when path names a regular file (after following links).
bool IsRegularFile(const std::string& path);

// True when path names anything at all (a dangling link counts): "exists" for the decision
// whether a missing file may be created.
bool PathExists(const std::string& path);

// The message for a status: "<path> is not a regular file.", "<path> is larger than N bytes.", ...
std::string FileReadMessage(const std::string& path, FileReadStatus status, size_t maxSize = 0,
                            int errorNumber = 0);

}  // namespace platform
