/*
 * Gives each test its own folder under /tmp, made by mkdtemp and removed with all its contents
 * when the TempDir is destroyed, plus helpers that write, read, test and create paths. File writes
 * through WriteFile, so both report a failed write as a test failure rather than throwing.
 */
#include "common/support_tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <vector>

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    // Links inside are removed, never followed.
    std::error_code error;
    // The error_code overload keeps the destructor from throwing; the failure is reported to the
    // test instead.
    std::filesystem::remove_all(path_, error);
    if (error) ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
}

std::string TempDir::File(const std::string& name, const std::string& bytes) const
{
    const std::string path = path_ + "/" + name;
    WriteFile(path, bytes);
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    // Closing first means a failed final flush also counts as a write failure.
    f.close();
    if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link whose target is gone reads as absent.
    return ::stat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path)
{
    // The search starts past index 0 so a leading '/' never gives an empty prefix; "/a/b" makes
    // "/a", then the whole path "/a/b". mkdir errors such as an existing folder are ignored.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        ::mkdir(path.substr(0, pos).c_str(), 0755);
        if (pos == std::string::npos) break;
    }
}
