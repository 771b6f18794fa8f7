// One instance per program word: a second lock on the same word fails, other words are free.
#include "common/support_tempdir.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

TEST(SingleInstance, SecondLockOfTheSameWordIsRefused)
{
    const TempDir folder("ralvo-lock");
    const std::string& dir = folder.path();
    EXPECT_EQ(AcquireInstanceLock(dir, "Medrix"), InstanceLock::Acquired);
    // Another open of the same file conflicts even within one process.
    EXPECT_EQ(AcquireInstanceLock(dir, "Medrix"), InstanceLock::HeldByAnother);
    EXPECT_EQ(AcquireInstanceLock(dir, "Tavset"), InstanceLock::Acquired);

    // A child process sees the lock as held, and the lock file is left in place.
    pid_t child = ::fork();
    if (child == 0) ::_exit(AcquireInstanceLock(dir, "Medrix") == InstanceLock::HeldByAnother ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/Medrix.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder that cannot hold the lock: the program starts anyway.
    EXPECT_EQ(AcquireInstanceLock(dir + "/missing", "Medrix"), InstanceLock::Unavailable);
    // A link planted in place of the lock file is not followed.
    ASSERT_EQ(::symlink("/etc/passwd", (dir + "/Evil.lock").c_str()), 0);
    EXPECT_EQ(AcquireInstanceLock(dir, "Evil"), InstanceLock::Unavailable);
}

}  // namespace

namespace {

TEST(SingleInstance, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
    const TempDir folder("ralvo-lock");
    const std::string& dir = folder.path();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // Take the lock, then become another program.
        if (AcquireInstanceLock(dir, "Medrix") != InstanceLock::Acquired) ::_exit(3);
        ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ::close(ready[1]);
    // The pipe's end closes on exec: from then on the child is "sleep".
    char c;
    EXPECT_EQ(::read(ready[0], &c, 1), 0);
    ::close(ready[0]);
    EXPECT_EQ(AcquireInstanceLock(dir, "Medrix"), InstanceLock::Acquired);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
