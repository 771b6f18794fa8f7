#include "pages/download/Clsudisk.h"

#include "pages/download/FontFormats.h"
#include "pages/download/MonoBitmap.h"
#include "pages/download/UDiskFormats.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

namespace {

// Fills a writer from its source; a source that cannot be read or used leaves the writer unloaded
// with the reason.
void Load(clsUDisk& writer, std::string& error, bool& loaded, const std::function<UDiskObject()>& build)
{
    try {
        const UDiskObject object = build();
        std::memcpy(writer.Header, object.header.data(), sizeof writer.Header);
        writer.Body = object.body;
        loaded = true;
    } catch (const std::exception& e) {
        error = e.what();
        loaded = false;
    }
}

}  // namespace

clsUDisk::clsUDisk(const std::string& sourcePath) : SourcePath(sourcePath)
{
    const std::string initial = UDiskInitialHeader();
    std::memcpy(Header, initial.data(), sizeof Header);
}

clsUDisk::~clsUDisk() = default;

bool clsUDisk::SaveObject(const std::string& targetPath)
{
    if (!loaded_) return false;
    try {
        SaveWholeFile(targetPath, std::string(reinterpret_cast<const char*>(Header), sizeof Header) + Body);
        return true;
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
}

bool clsUDisk::SaveTable(const std::string& targetPath, const std::string& delimiter)
{
    if (!loaded_) return false;
    try {
        // The header keeps the sizes of the source file.
        SaveWholeFile(targetPath,
                      std::string(reinterpret_cast<const char*>(Header), sizeof Header) + DelimitedTable(Body, delimiter));
        return true;
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
}

void clsUDisk::WriteLE32(std::string& out, int32_t value) { ::AppendLE32(out, value); }

void clsUDisk::WriteLE16(std::string& out, int16_t value) { ::AppendLE16(out, value); }

void clsUDisk::WriteLE8(std::string& out, uint8_t value) { ::AppendLE8(out, value); }

void clsUDisk::AppendBytes(const char* data, size_t length) { Body.append(data, length); }

void clsUDisk::AppendByte(uint8_t value) { WriteLE8(Body, value); }

void clsUDisk::AppendLE16(int16_t value) { WriteLE16(Body, value); }

clsUDiskLabel::clsUDiskLabel(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return LabelObject(LoadWholeFile(sourcePath), objectName); });
}

clsUDiskTxt::clsUDiskTxt(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return TextObject(LoadWholeFile(sourcePath), objectName); });
}

clsUDiskBmp::clsUDiskBmp(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    // The picture goes through the same one-bit conversion as a picture sent to the printer.
    Load(*this, error_, loaded_, [&] {
        QString why;
        const QByteArray bmp = MonoBmpFromFile(QString::fromLocal8Bit(sourcePath.c_str()), &why);
        if (bmp.isEmpty())
            throw std::runtime_error("Cannot convert the picture " + sourcePath + ": " + why.toLocal8Bit().toStdString());
        return BitmapObject(bmp.toStdString(), objectName);
    });
}

clsUDiskDBF::clsUDiskDBF(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return TableObject(LoadWholeFile(sourcePath), objectName); });
}

clsUDiskSoftFont::clsUDiskSoftFont(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return SoftFontObject(LoadWholeFile(sourcePath), objectName); });
}

clsUDiskAsiaFont::clsUDiskAsiaFont(const std::string& sourcePath, const std::string& /*objectName*/)
    : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return AsianFontObject(LoadWholeFile(sourcePath)); });
    if (loaded_ && Body.size() >= 8) {
        auto le = [this](size_t at, int bytes) {
            uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(Header[at + i]);
            return v;
        };
        Param.Reserved = 0;
        Param.FontId = static_cast<int>(le(278, 2));
        Param.Name = reinterpret_cast<const char*>(Header);
        Param.Width = static_cast<unsigned char>(Body[2]);
        Param.Height = static_cast<unsigned char>(Body[3]);
        Param.DoubleByteSize = static_cast<int>(static_cast<unsigned char>(Body[4]) | (static_cast<unsigned char>(Body[5]) << 8) |
                                                (static_cast<unsigned char>(Body[6]) << 16) |
                                                (static_cast<uint32_t>(static_cast<unsigned char>(Body[7])) << 24));
        Param.TotalSize = static_cast<int>(le(280, 4));
    }
}

clsUDiskTTF::clsUDiskTTF(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return TrueTypeObject(LoadWholeFile(sourcePath)); });
}
