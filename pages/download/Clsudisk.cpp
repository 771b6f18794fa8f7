#include "pages/download/Clsudisk.h"

#include <cstring>

namespace {
constexpr const char* kNotAvailable = "Writing USB-disk object files is not available.";
}

clsUDisk::clsUDisk(const std::string& sourcePath) : SourcePath(sourcePath)
{
    std::memset(Header, 0xFF, sizeof(Header));
    error_ = kNotAvailable;
}

clsUDisk::~clsUDisk() = default;

bool clsUDisk::SaveObject(const std::string& /*targetPath*/)
{
    error_ = kNotAvailable;
    return false;
}

bool clsUDisk::SaveTable(const std::string& /*targetPath*/, const std::string& /*delimiter*/)
{
    error_ = kNotAvailable;
    return false;
}

void clsUDisk::WriteLE32(std::string& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void clsUDisk::WriteLE16(std::string& out, int16_t value)
{
    const auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void clsUDisk::WriteLE8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }

void clsUDisk::AppendBytes(const char* data, size_t length) { Body.append(data, length); }

void clsUDisk::AppendByte(uint8_t value) { WriteLE8(Body, value); }

void clsUDisk::AppendLE16(int16_t value) { WriteLE16(Body, value); }

clsUDiskLabel::clsUDiskLabel(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath) {}
clsUDiskTxt::clsUDiskTxt(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath) {}
clsUDiskBmp::clsUDiskBmp(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath) {}
clsUDiskDBF::clsUDiskDBF(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath) {}
clsUDiskSoftFont::clsUDiskSoftFont(const std::string& sourcePath, const std::string& /*objectName*/)
    : clsUDisk(sourcePath)
{
}
clsUDiskAsiaFont::clsUDiskAsiaFont(const std::string& sourcePath, const std::string& /*objectName*/)
    : clsUDisk(sourcePath)
{
}
clsUDiskTTF::clsUDiskTTF(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath) {}
