// Writers of the object files that a USB flash drive's "LABELDIR" tree holds: a 512-byte header
// followed by the object's body. One subclass per kind of download-list entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The parameters an Asian font file's command line gives.
struct __ASIAFONTPARAM {
    unsigned char Reserved = 0;
    int FontId = 0;
    std::string Name;
    int Width = 0;
    int Height = 0;
    int DoubleByteSize = 0;
    int TotalSize = 0;
};

class clsUDisk {
public:
    explicit clsUDisk(const std::string& sourcePath);
    virtual ~clsUDisk();
    clsUDisk(const clsUDisk&) = delete;
    clsUDisk& operator=(const clsUDisk&) = delete;

    // Writes header and body to the target, replacing an existing file (a new file and a rename;
    // a link or anything but a regular file in its place is refused). False when the source could
    // not be read or the target not written; ErrorText() tells why.
    virtual bool SaveObject(const std::string& targetPath);
    // Writes header and the delimited table built from the body (delimiter: its first character,
    // "," for comma-separated text). The table is written as it is read, in bounded memory.
    virtual bool SaveTable(const std::string& targetPath, const std::string& delimiter);
    // The same into a sub-folder of a drive's "LABELDIR" base folder, reached without following
    // any symbolic link.
    bool SaveObjectIn(const std::string& base, const std::string& sub, const std::string& file);
    bool SaveTableIn(const std::string& base, const std::string& sub, const std::string& file,
                     const std::string& delimiter);

    const std::string& ErrorText() const { return error_; }

    // Called after each piece of a body read from its source while a file is written (a table
    // of a large file takes a while); false stops the writing, and no file is left.
    std::function<bool()> ServeWhileWriting;

    unsigned char Header[512];
    std::string Body;
    std::string SourcePath;
    unsigned char Scratch[4] = {0, 0, 0, 0};

protected:
    // Hands the body to consume piece by piece; false (with the reason) when it could not be read
    // or consume refused a piece. A writer that does not hold its body reads its source here.
    virtual bool ReadBody(const std::function<bool(const char*, size_t)>& consume, std::string* reason) const;
    // ReadBody with ServeWhileWriting called after each piece.
    bool ReadServed(const std::function<bool(const char*, size_t)>& consume, std::string* reason) const;
    // Little-endian writers into a byte string, low byte first.
    static void WriteLE32(std::string& out, int32_t value);
    static void WriteLE16(std::string& out, int16_t value);
    static void WriteLE8(std::string& out, uint8_t value);
    void AppendBytes(const char* data, size_t length);
    void AppendByte(uint8_t value);
    void AppendLE16(int16_t value);

    std::string error_;
    bool loaded_ = false;
};

class clsUDiskLabel : public clsUDisk {
public:
    clsUDiskLabel(const std::string& sourcePath, const std::string& objectName);
};

class clsUDiskTxt : public clsUDisk {
public:
    clsUDiskTxt(const std::string& sourcePath, const std::string& objectName);
};

class clsUDiskBmp : public clsUDisk {
public:
    clsUDiskBmp(const std::string& sourcePath, const std::string& objectName);
};

// A database or table file is not held in memory: the writer keeps its source open and copies
// or converts it while the object file is written.
class clsUDiskDBF : public clsUDisk {
public:
    clsUDiskDBF(const std::string& sourcePath, const std::string& objectName);
    ~clsUDiskDBF() override;

protected:
    bool ReadBody(const std::function<bool(const char*, size_t)>& consume, std::string* reason) const override;

private:
    int source_ = -1;
    int64_t size_ = 0;
};

class clsUDiskSoftFont : public clsUDisk {
public:
    clsUDiskSoftFont(const std::string& sourcePath, const std::string& objectName);
};

class clsUDiskAsiaFont : public clsUDisk {
public:
    clsUDiskAsiaFont(const std::string& sourcePath, const std::string& objectName);
    __ASIAFONTPARAM Param;
};

class clsUDiskTTF : public clsUDisk {
public:
    clsUDiskTTF(const std::string& sourcePath, const std::string& objectName);
};
