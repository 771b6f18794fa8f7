// Keeps a program to one running instance per user: an exclusive lock on a file in the user's
// runtime folder, held for the life of the process.
#pragma once

#include <string>

enum class InstanceLock { Acquired, HeldByAnother, Unavailable };

// Locks "<word>.lock" in folder. Acquired: the lock is held until the process ends (the
// descriptor is kept open and closed on exec). HeldByAnother: another instance holds it.
// Unavailable: the file could not be made or locked at all (the caller starts anyway).
InstanceLock AcquireInstanceLock(const std::string& folder, const std::string& word);
