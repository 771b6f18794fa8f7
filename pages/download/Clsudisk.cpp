/*
 * Builds the object files of the drive writers and writes them out. Each subclass constructor
 * turns its source into a 512-byte header and a body through Load, which records failure in error_
 * and loaded_ instead of throwing; the save methods then return false at once when loaded_ is
 * false. Writing pulls the body through ReadServed, which calls the overridable ReadBody and then
 * ServeWhileWriting after each piece, and pushes it through an Output buffer to the descriptor the
 * file helpers give. The table writer makes two passes over the body, so ReadBody must hand out
 * the same bytes twice.
 */
#include "pages/download/Clsudisk.h"

#include "pages/download/FontFormats.h"
#include "pages/download/MonoBitmap.h"
#include "pages/download/UDiskFormats.h"

#include "pages/download/FerrunText.h"
#include "pages/download/SafeFiles.h"
#include "pages/download/UsbDisk.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Fills a writer from its source; a source that cannot be read or used leaves the writer unloaded
// with the reason.
void Load(clsUDisk& writer, std::string& error, bool& loaded, const std::function<UDiskObject()>& build)
{
    // build may throw any std::exception, such as an unreadable file or a malformed source; the
    // message becomes ErrorText() and loaded_ stays false, so every Save method returns false
    // without touching the target.
    try {
        const UDiskObject object = build();
        // Only the first 512 bytes (sizeof Header) of the built header are copied, so build must
        // return a header at least that long.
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
    // The header starts from the initial header, so a writer whose Load fails still holds a full
    // 512-byte header.
    const std::string initial = UDiskInitialHeader();
    std::memcpy(Header, initial.data(), sizeof Header);
}

clsUDisk::~clsUDisk() = default;

namespace {

// The Output buffer's limit and the read size of clsUDiskDBF: 1 MiB.
constexpr size_t kPiece = 1 << 20;

// Buffered writes to the new object file.
class Output {
public:
    // Once a write fails, ok_ stays false and every later Put or Flush returns false, keeping the
    // first failure's reason; callers may ignore Put's result and check Ok() once at the end.
    Output(int fd, std::string path) : fd_(fd), path_(std::move(path)) { buffer_.reserve(kPiece); }
    bool Put(const char* data, size_t size)
    {
        if (!ok_) return false;
        // Flushing before appending keeps the bytes in order: a piece that would overflow the
        // buffer first writes out what is already buffered.
        if (buffer_.size() + size > kPiece && !Flush()) return false;
        // A piece of 1 MiB or more bypasses the buffer. The buffer is empty by now, because any
        // held bytes plus such a piece pass the limit and were flushed above.
        if (size >= kPiece) return ok_ = safefiles::WriteAll(fd_, data, size, path_, &reason_);
        buffer_.append(data, size);
        return true;
    }
    bool Put(const std::string& bytes) { return Put(bytes.data(), bytes.size()); }
    bool Flush()
    {
        // The buffer is cleared even after a failed write, so the failed bytes are dropped, not
        // retried.
        if (ok_ && !buffer_.empty()) ok_ = safefiles::WriteAll(fd_, buffer_.data(), buffer_.size(), path_, &reason_);
        buffer_.clear();
        return ok_;
    }
    bool Ok() const { return ok_; }
    const std::string& Reason() const { return reason_; }

private:
    int fd_;
    std::string path_;
    std::string buffer_;
    bool ok_ = true;
    std::string reason_;
};

}  // namespace

bool clsUDisk::ReadBody(const std::function<bool(const char*, size_t)>& consume, std::string* /*reason*/) const
{
    // The base writer holds its whole body, so it hands it over in one piece; a refusal by consume
    // is the only failure.
    return consume(Body.data(), Body.size());
}

bool clsUDisk::ReadServed(const std::function<bool(const char*, size_t)>& consume, std::string* reason) const
{
    // stopped tells a stop asked for by ServeWhileWriting apart from a refusal by consume or a
    // read failure, which keep ReadBody's own reason.
    bool stopped = false;
    const bool ok = ReadBody(
        [&](const char* data, size_t size) {
            if (!consume(data, size)) return false;
            if (ServeWhileWriting && !ServeWhileWriting()) {
                stopped = true;
                return false;
            }
            return true;
        },
        reason);
    if (stopped) *reason = "The writing of the object file was stopped.";
    return ok && !stopped;
}

// The object file: the header, then the body as the writer reads it.
static bool WriteObject(const unsigned char* header,
                        const std::function<bool(const std::function<bool(const char*, size_t)>&, std::string*)>& read,
                        int fd, const std::string& path, std::string* reason)
{
    Output out(fd, path);
    out.Put(reinterpret_cast<const char*>(header), kUDiskHeaderSize);
    std::string why;
    const bool readOk = read([&](const char* data, size_t size) { return out.Put(data, size); }, &why);
    // A failed write is reported before a failed read: once the output failed, consume refused the
    // rest of the body, so the read failed only because of it.
    if (!out.Flush() || !out.Ok()) {
        *reason = out.Reason();
        return false;
    }
    if (!readOk) {
        *reason = why;
        return false;
    }
    return true;
}

// The table file: the header, the table's own header, every field's bytes and the padding in a
// first pass over the body, the offsets of the field ends in a second; then the counts.
static bool WriteTable(const unsigned char* header,
                       const std::function<bool(const std::function<bool(const char*, size_t)>&, std::string*)>& read,
                       const std::string& delimiter, int fd, const std::string& path, std::string* reason)
{
    Output out(fd, path);
    out.Put(reinterpret_cast<const char*>(header), kUDiskHeaderSize);
    // The table header goes in with zero counts; the real counts are known only after the first
    // pass and overwrite it at the end.
    out.Put(DelimitedTableHeader(0, 0, 0));

    // First pass: field bytes are written as they come, but only while the running total stays
    // within kMaxTableFieldBytes; bytes keeps counting past the limit so the overflow can be
    // reported.
    struct Fields : DelimitedTableScanner::Sink {
        Output& out;
        int64_t bytes = 0;
        explicit Fields(Output& o) : out(o) {}
        void FieldBytes(const char* data, size_t size) override
        {
            bytes += static_cast<int64_t>(size);
            if (bytes <= kMaxTableFieldBytes) out.Put(data, size);
        }
        void FieldEnd() override {}
    } fields(out);
    DelimitedTableScanner first(delimiter, fields);
    std::string why;
    bool ok = read(
        [&](const char* data, size_t size) {
            first.Feed(data, size);
            // Returning false stops the read as soon as the output fails or the limit is passed,
            // instead of scanning the rest of the source.
            return out.Ok() && fields.bytes <= kMaxTableFieldBytes;
        },
        &why);
    first.Finish();
    if (ok && fields.bytes > kMaxTableFieldBytes) {
        *reason = "The table " + path + " would hold more field bytes than a table file can give offsets for.";
        return false;
    }
    // Padding follows the field bytes; its length depends only on the total of field bytes.
    if (ok && out.Ok()) out.Put(std::string(static_cast<size_t>(DelimitedTablePadding(fields.bytes)), '\0'));

    // Second pass: each field end writes the offset just past that field, counted from 96. Fields
    // "ab" and "c" give 96 first, then 96 + 2 = 98 and 96 + 3 = 99.
    struct Offsets : DelimitedTableScanner::Sink {
        Output& out;
        int64_t bytes = 0;
        explicit Offsets(Output& o) : out(o) {}
        void FieldBytes(const char*, size_t size) override { bytes += static_cast<int64_t>(size); }
        void FieldEnd() override
        {
            std::string v;
            AppendLE32(v, static_cast<int32_t>(96 + bytes));
            out.Put(v);
        }
    } offsets(out);
    if (ok && out.Ok()) {
        std::string first96;
        // The offset list opens with 96, the start of the first field, so n fields give n + 1
        // offsets.
        AppendLE32(first96, 96);
        out.Put(first96);
        DelimitedTableScanner second(delimiter, offsets);
        ok = read(
            [&](const char* data, size_t size) {
                second.Feed(data, size);
                return out.Ok();
            },
            &why);
        second.Finish();
        // Both passes must see the same number of field bytes; a source that grew or shrank
        // between them would leave offsets that do not match the bytes already written.
        if (ok && offsets.bytes != fields.bytes) {
            ok = false;
            why = "The table's source changed while " + path + " was written.";
        }
    }
    if (!out.Flush() || !out.Ok()) {
        *reason = out.Reason();
        return false;
    }
    if (!ok) {
        *reason = why.empty() ? "Cannot read the table's source." : why;
        return false;
    }
    // Only now are the counts known. The zero-count table header is overwritten in place at
    // kUDiskHeaderSize with pwrite, which writes at that offset without moving the descriptor's
    // file position.
    const std::string counts = DelimitedTableHeader(first.LastLineFields(), first.Lines(), fields.bytes);
    if (::pwrite(fd, counts.data(), counts.size(), kUDiskHeaderSize) != static_cast<ssize_t>(counts.size())) {
        *reason = "Cannot write " + path + ".";
        return false;
    }
    return true;
}

bool clsUDisk::SaveObject(const std::string& targetPath)
{
    // error_ already holds the reason the constructor's Load failed.
    if (!loaded_) return false;
    auto read = [this](const std::function<bool(const char*, size_t)>& consume, std::string* why) {
        return ReadServed(consume, why);
    };
    // The writing runs inside the file helper, and its reason lands in error_ for ErrorText().
    return WriteWholeFileWith(targetPath, [&](int fd, std::string* why) {
        return WriteObject(Header, read, fd, targetPath, why);
    }, &error_);
}

bool clsUDisk::SaveTable(const std::string& targetPath, const std::string& delimiter)
{
    if (!loaded_) return false;
    // The header keeps the sizes of the source file.
    auto read = [this](const std::function<bool(const char*, size_t)>& consume, std::string* why) {
        return ReadServed(consume, why);
    };
    return WriteWholeFileWith(targetPath, [&](int fd, std::string* why) {
        return WriteTable(Header, read, delimiter, fd, targetPath, why);
    }, &error_);
}

bool clsUDisk::SaveObjectIn(const std::string& base, const std::string& sub, const std::string& file)
{
    if (!loaded_) return false;
    auto read = [this](const std::function<bool(const char*, size_t)>& consume, std::string* why) {
        return ReadServed(consume, why);
    };
    // path only names the file in messages; WriteDriveFile gets base, sub and file apart.
    const std::string path = base + "/" + sub + "/" + file;
    return WriteDriveFile(base, sub, file, [&](int fd, std::string* why) {
        return WriteObject(Header, read, fd, path, why);
    }, &error_);
}

bool clsUDisk::SaveTableIn(const std::string& base, const std::string& sub, const std::string& file,
                           const std::string& delimiter)
{
    if (!loaded_) return false;
    auto read = [this](const std::function<bool(const char*, size_t)>& consume, std::string* why) {
        return ReadServed(consume, why);
    };
    const std::string path = base + "/" + sub + "/" + file;
    return WriteDriveFile(base, sub, file, [&](int fd, std::string* why) {
        return WriteTable(Header, read, delimiter, fd, path, why);
    }, &error_);
}

// The protected helpers forward to the shared little-endian appenders; AppendByte and AppendLE16
// below append to Body.
void clsUDisk::WriteLE32(std::string& out, int32_t value) { ::AppendLE32(out, value); }

void clsUDisk::WriteLE16(std::string& out, int16_t value) { ::AppendLE16(out, value); }

void clsUDisk::WriteLE8(std::string& out, uint8_t value) { ::AppendLE8(out, value); }

void clsUDisk::AppendBytes(const char* data, size_t length) { Body.append(data, length); }

void clsUDisk::AppendByte(uint8_t value) { WriteLE8(Body, value); }

void clsUDisk::AppendLE16(int16_t value) { WriteLE16(Body, value); }

clsUDiskLabel::clsUDiskLabel(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    // The label source is read whole into memory and converted by LabelObject; any failure ends up
    // in error_.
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
        // An empty result means the conversion failed; throwing hands the reason to Load as the
        // writer's error.
        if (bmp.isEmpty())
            throw std::runtime_error("Cannot convert the picture " + sourcePath + ": " + why.toLocal8Bit().toStdString());
        return BitmapObject(bmp.toStdString(), objectName);
    });
}

clsUDiskDBF::clsUDiskDBF(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    platform::FileReadStatus status = platform::FileReadStatus::Ok;
    unsigned long long size = 0;
    std::string why;
    // A negative descriptor means the file could not be opened; otherwise size receives the file's
    // size.
    source_ = platform::OpenRegularFile(sourcePath, &status, &why, &size);
    // On each early return loaded_ stays false; the destructor still closes a descriptor that was
    // opened.
    if (source_ < 0) {
        error_ = why.empty() ? "Cannot read " + sourcePath + "." : why;
        return;
    }
    // The limit leaves room for the header, so header plus body stays within kMaxDownloadFileSize
    // and both sizes fit the int32 fields of the header.
    if (size > static_cast<unsigned long long>(kMaxDownloadFileSize - kUDiskHeaderSize)) {
        error_ = "The file " + sourcePath + " is too large for an object file.";
        return;
    }
    size_ = static_cast<int64_t>(size);
    // The body is the source as it stands; the writer copies it when the file is saved.
    Load(*this, error_, loaded_, [&] {
        // Body stays empty because ReadBody streams the source instead; the header records the
        // total size (body plus header) and the body size.
        UDiskObject o;
        o.header = UDiskHeader(objectName, static_cast<int32_t>(size_ + kUDiskHeaderSize), static_cast<int32_t>(size_),
                               UDiskTable, 0, 0);
        return o;
    });
}

clsUDiskDBF::~clsUDiskDBF()
{
    if (source_ >= 0) ::close(source_);
}

bool clsUDiskDBF::ReadBody(const std::function<bool(const char*, size_t)>& consume, std::string* reason) const
{
    // A source of 0 bytes gets a one-byte buffer and the loop never runs, so consume is not
    // called.
    std::vector<char> piece(std::min<int64_t>(size_, kPiece) + 1);
    int64_t at = 0;
    while (at < size_) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(size_ - at, kPiece));
        // pread reads at an explicit offset, so the same open descriptor can be read again from 0
        // for the table writer's second pass.
        const ssize_t n = ::pread(source_, piece.data(), want, at);
        // An interrupted read is retried at the same offset.
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes before size_ is reached means the file shrank after it was opened; the
        // header already promises the size taken then.
        if (n <= 0) {
            *reason = n < 0 ? "Cannot read " + SourcePath + ": " + std::strerror(errno) + "."
                            : "The file " + SourcePath + " became shorter while it was written.";
            return false;
        }
        if (!consume(piece.data(), static_cast<size_t>(n))) return false;
        at += n;
    }
    return true;
}

clsUDiskSoftFont::clsUDiskSoftFont(const std::string& sourcePath, const std::string& objectName) : clsUDisk(sourcePath)
{
    Load(*this, error_, loaded_, [&] { return SoftFontObject(LoadWholeFile(sourcePath), objectName); });
}

clsUDiskAsiaFont::clsUDiskAsiaFont(const std::string& sourcePath, const std::string& /*objectName*/)
    : clsUDisk(sourcePath)
{
    // The object name is unused: the name comes from the loaded header.
    Load(*this, error_, loaded_, [&] { return AsianFontObject(LoadWholeFile(sourcePath)); });
    // The size check guards the reads of Body[2] to Body[7].
    if (loaded_ && Body.size() >= 8) {
        // le reads bytes low byte first from Header: Header[278] = 0x41 and Header[279] = 0x01
        // give 0x0141 = 321.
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
        // Body bytes 4 to 7, low byte first, give the double-byte size.
        Param.DoubleByteSize = static_cast<int>(static_cast<unsigned char>(Body[4]) | (static_cast<unsigned char>(Body[5]) << 8) |
                                                (static_cast<unsigned char>(Body[6]) << 16) |
                                                (static_cast<uint32_t>(static_cast<unsigned char>(Body[7])) << 24));
        Param.TotalSize = static_cast<int>(le(280, 4));
    }
}

clsUDiskTTF::clsUDiskTTF(const std::string& sourcePath, const std::string& /*objectName*/) : clsUDisk(sourcePath)
{
    // The object name is unused here too; TrueTypeObject builds header and body from the file
    // alone.
    Load(*this, error_, loaded_, [&] { return TrueTypeObject(LoadWholeFile(sourcePath)); });
}
