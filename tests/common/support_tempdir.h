// A fresh folder under /tmp for a test's files, and whole-file helpers that move bytes unchanged.
#pragma once

#include <string>

class TempDir {
public:
    // The folder is /tmp/<prefix>-XXXXXX; throws when it cannot be made.
    explicit TempDir(const std::string& prefix = "ralvo-test");
    // Removes the folder with everything in it.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file of these bytes into the folder and gives its full name.
    std::string File(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Writes the bytes as the whole file; a file that cannot be written is a test failure.
void WriteFile(const std::string& path, const std::string& bytes);
// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Makes the folder and every missing folder above it.
void MakeDirs(const std::string& path);
