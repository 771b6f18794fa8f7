// Reading a file once, whole, as it stood at one moment: a file that changes while it is read
// (shorter, longer, rewritten in place, replaced) is refused and nothing of it is kept; the cap
// is kept before anything is read; only regular files are opened, and in a folder the program
// manages neither the file nor that folder is reached through a link.
#include "common/support_tempdir.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the reader's hook does, once, after the reader's first piece.
std::function<void(const std::string&)> g_change;
int g_calls = 0;

void ChangeOnce(const std::string& path, size_t)
{
    if (g_calls++ == 0 && g_change) g_change(path);
}

class ReadOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_change = nullptr;
        g_calls = 0;
        platform::SetReadOnceHook(&ChangeOnce);
    }
    void TearDown() override
    {
        platform::SetReadOnceHook(nullptr);
        g_change = nullptr;
    }

    // A file of several reader pieces whose modification time lies in the past, so that a write
    // during the read always gives it a new one.
    std::string OldFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.File(name, bytes);
        const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        return path;
    }

    static std::string Content(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        return s;
    }

    TempDir dir{"ralvo-readonce"};
};

TEST_F(ReadOnce, AFileReadWholeIsTheFileAsItStood)
{
    const std::string content = Content(3 * platform::kReadOncePiece + 17);
    const std::string path = OldFile("image.bin", content);
    std::string bytes, error;
    unsigned long long size = 0;
    EXPECT_EQ(platform::ReadFileOnce(path, content.size(), platform::LinkRule::Follow, bytes, &error, &size),
              platform::FileReadStatus::Ok)
        << error;
    EXPECT_TRUE(bytes == content);
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(g_calls, 4);   // the hook sees every piece
    const std::string empty = dir.File("empty.bin", "");
    EXPECT_EQ(platform::ReadFileOnce(empty, 0, platform::LinkRule::Follow, bytes, &error), platform::FileReadStatus::Ok);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(ReadOnce, AFileThatChangesWhileItIsReadIsRefused)
{
    const std::string content = Content(3 * platform::kReadOncePiece);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* how;
    };
    const Case cases[] = {
        {"truncated to 0", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, "it became shorter"},
        {"truncated to half",
         [&](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(content.size() / 2)), 0); },
         "it became shorter"},
        {"second half rewritten in place",
         [&](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const std::string other(content.size() / 2, 'Z');
             ASSERT_EQ(::pwrite(fd, other.data(), other.size(), static_cast<off_t>(content.size() / 2)),
                       static_cast<ssize_t>(other.size()));
             ::close(fd);
         },
         "it was modified"},
        {"grown", [](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "ab");
             ASSERT_NE(f, nullptr);
             std::fputs("more", f);
             std::fclose(f);
         },
         "it grew"},
        {"replaced by another file of the same bytes",
         [&](const std::string& p) {
             const std::string other = p + ".new";
             WriteFile(other, content);
             ASSERT_EQ(::rename(other.c_str(), p.c_str()), 0);
         },
         "it was replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OldFile("image.bin", content);
        g_calls = 0;
        g_change = c.change;
        std::string bytes = "left over", error;
        const platform::FileReadStatus status =
            platform::ReadFileOnce(path, content.size() * 2, platform::LinkRule::Follow, bytes, &error);
        g_change = nullptr;
        EXPECT_EQ(status, platform::FileReadStatus::Changed);
        EXPECT_EQ(error, path + " changed while it was being read (" + c.how + ").");
        EXPECT_TRUE(bytes.empty()) << "nothing of a changed file is kept";
    }
}

// Above the cap nothing is read: a sparse file of 1 TiB is refused at once, naming its size.
TEST_F(ReadOnce, TheCapIsKeptBeforeAnythingIsRead)
{
    const std::string path = dir.File("huge.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), 1LL << 40), 0);
    std::string bytes, error;
    unsigned long long size = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::ReadFileOnce(path, 1000, platform::LinkRule::Follow, bytes, &error, &size),
              platform::FileReadStatus::TooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(size, 1ULL << 40);
    EXPECT_EQ(error, path + " is larger than 1000 bytes.");
    EXPECT_EQ(g_calls, 0);
    const std::string edge = dir.File("edge.bin", std::string(1000, 'e'));
    EXPECT_EQ(platform::ReadFileOnce(edge, 1000, platform::LinkRule::Follow, bytes, &error), platform::FileReadStatus::Ok);
    EXPECT_EQ(platform::ReadFileOnce(edge, 999, platform::LinkRule::Follow, bytes, &error),
              platform::FileReadStatus::TooLarge);
}

// A file whose size the system does not know (a /proc file: a regular file stated empty that
// yet holds bytes) is refused as such, not as a file that changed, since reading it again cannot
// help; nothing of it is kept. Its size is refused the same way; an empty file is told apart
// from it.
TEST_F(ReadOnce, AFileWhoseSizeTheSystemDoesNotKnowIsRefusedAsSuch)
{
    const std::string proc = "/proc/self/status";
    ASSERT_TRUE(platform::IsRegularFile(proc)) << "the system calls it a regular file";
    const std::string refusal = proc + " is a file whose size the system does not know (as those under /proc "
                                       "are); only files of a known size are read.";
    std::string bytes = "left over", error;
    unsigned long long size = 1;
    EXPECT_EQ(platform::ReadFileOnce(proc, 1 << 20, platform::LinkRule::Follow, bytes, &error, &size),
              platform::FileReadStatus::UnknownSize);
    EXPECT_EQ(error, refusal);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(size, 0u);
    error.clear();
    size = 1;
    EXPECT_EQ(platform::RegularFileSize(proc, size, &error), platform::FileReadStatus::UnknownSize);
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(size, 0u);

    const std::string empty = dir.File("empty.bin", "");
    error.clear();
    EXPECT_EQ(platform::RegularFileSize(empty, size, &error), platform::FileReadStatus::Ok) << error;
    EXPECT_EQ(size, 0u);
    const std::string sized = dir.File("sized.bin", "12345");
    EXPECT_EQ(platform::RegularFileSize(sized, size, &error), platform::FileReadStatus::Ok) << error;
    EXPECT_EQ(size, 5u);
    error.clear();
    EXPECT_EQ(platform::RegularFileSize(dir.path(), size, &error), platform::FileReadStatus::NotRegular);
    EXPECT_EQ(error, dir.path() + " is not a regular file.");
}

// A chosen file may be a link to a regular file; in a managed folder neither the file nor the
// folder is a link. Pipes and folders are refused without waiting.
TEST_F(ReadOnce, OnlyRegularFilesAndLinksOnlyWhereTheUserChoseThem)
{
    const std::string target = dir.File("target.bin", "TARGET");
    const std::string link = dir.path() + "/link.bin";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    MakeDirs(dir.path() + "/elsewhere");
    const std::string inside = dir.File("elsewhere/x.bin", "OUTSIDE");
    const std::string folderLink = dir.path() + "/Temp";
    ASSERT_EQ(::symlink((dir.path() + "/elsewhere").c_str(), folderLink.c_str()), 0);
    const std::string pipe = dir.path() + "/pipe.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    (void)inside;

    struct Case {
        std::string path;
        platform::LinkRule rule;
        platform::FileReadStatus status;
        std::string error;   // empty: read
    };
    const Case cases[] = {
        {link, platform::LinkRule::Follow, platform::FileReadStatus::Ok, ""},
        {target, platform::LinkRule::Refuse, platform::FileReadStatus::Ok, ""},
        {link, platform::LinkRule::Refuse, platform::FileReadStatus::NotRegular,
         link + " is a symbolic link; it is not followed here."},
        {folderLink + "/x.bin", platform::LinkRule::Follow, platform::FileReadStatus::Ok, ""},
        {folderLink + "/x.bin", platform::LinkRule::Refuse, platform::FileReadStatus::NotRegular,
         folderLink + " is a symbolic link; folders are never followed through links here."},
        {pipe, platform::LinkRule::Follow, platform::FileReadStatus::NotRegular, pipe + " is not a regular file."},
        {dir.path(), platform::LinkRule::Follow, platform::FileReadStatus::NotRegular,
         dir.path() + " is not a regular file."},
        {dir.path() + "/missing.bin", platform::LinkRule::Refuse, platform::FileReadStatus::Missing,
         dir.path() + "/missing.bin does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes, error;
        EXPECT_EQ(platform::ReadFileOnce(c.path, 100, c.rule, bytes, &error), c.status);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes.empty(), !c.error.empty());
    }
}

}  // namespace
