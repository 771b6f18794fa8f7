/*
 * Takes a non-blocking exclusive flock on "<folder>/<word>.lock" and keeps the descriptor open on
 * success, so the lock lasts for the life of the process.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock AcquireInstanceLock(const std::string& folder, const std::string& word)
{
    if (folder.empty() || word.empty() || word.find('/') != std::string::npos) return InstanceLock::Unavailable;
    const std::string path = folder + "/" + word + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open on purpose
    // errno is saved before close can change it; only EWOULDBLOCK means another process holds the
    // lock.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::HeldByAnother : InstanceLock::Unavailable;
}
