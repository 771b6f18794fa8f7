// The object files of a USB flash drive's "LABELDIR" tree: the 512-byte header, the body of every
// object type built from its source bytes, the delimited table and the auto-copy file. Plain
// functions over bytes; every parser is bounds-checked and throws std::runtime_error with a clear
// message for a source it cannot use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kUDiskHeaderSize = 512;

// Object type codes of the header.
enum UDiskType : int16_t {
    UDiskText = 0,
    UDiskBitmap = 1,
    UDiskSoftFont = 2,
    UDiskTrueTypeTable = 3,
    UDiskTrueType = 4,
    UDiskLabel = 5,
    UDiskTable = 6,
    UDiskAsianFont = 10,
};

struct UDiskObject {
    std::string header;  // always kUDiskHeaderSize bytes
    std::string body;
};

// Little-endian writers, low byte first.
void AppendLE32(std::string& out, int32_t value);
void AppendLE16(std::string& out, int16_t value);
void AppendLE8(std::string& out, uint8_t value);

// The header as a writer starts it: every field at its initial value.
std::string UDiskInitialHeader();
// The header of a finished object. The name takes the 256-byte field with its zero byte; a name
// over 255 bytes is refused.
std::string UDiskHeader(const std::string& name, int32_t totalSize, int32_t bodySize, int16_t type, int16_t subCode,
                        int32_t typeParameter, uint8_t byte307 = 1);

// Label: the source cut before its last "E" (searched from the last byte back to the second).
UDiskObject LabelObject(const std::string& source, const std::string& objectName);
// Text and database objects: the source unchanged.
UDiskObject TextObject(const std::string& source, const std::string& objectName);
UDiskObject TableObject(const std::string& source, const std::string& objectName);
// Bitmap object from a BMP file of one bit per pixel; ink is the darker of its two palette
// colours, so a file with the palette (black, white) and one with (white, black) that show the
// same picture give the same object.
UDiskObject BitmapObject(const std::string& monoBmp, const std::string& objectName);
// Soft font object from a prepared soft font file; the object name is "V" and the ID letter.
UDiskObject SoftFontObject(const std::string& source, const std::string& objectName);
// TrueType font or table object from a prepared TrueType download file.
UDiskObject TrueTypeObject(const std::string& source);
// Asian font object from a prepared Asian font download file.
UDiskObject AsianFontObject(const std::string& source);

// The lines of a text as a string list reads them: CR LF, LF or CR end a line; a last line
// without an end counts, an end at the very end adds no empty line.
std::vector<std::string> SplitTableLines(const std::string& text);
// The fields of a line, split at the delimiter's first character only: blanks stay in their
// fields, a field in double quotes may hold the delimiter ("" is one quote). An empty line has
// no field.
std::vector<std::string> SplitTableFields(const std::string& line, const std::string& delimiter);
// The delimited table written after the header.
std::string DelimitedTable(const std::string& body, const std::string& delimiter);

// Reads a delimited text piece by piece, with the line and field rules above, and hands on the
// fields as they come: their bytes (a field may come in several pieces) and their ends. It holds
// no more than its state, whatever the text's size.
class DelimitedTableScanner {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void FieldBytes(const char* data, size_t size) = 0;
        virtual void FieldEnd() = 0;
    };
    DelimitedTableScanner(const std::string& delimiter, Sink& sink);
    void Feed(const char* data, size_t size);
    // The text has ended: a last line without its line end counts.
    void Finish();
    int64_t Lines() const { return lines_; }
    int64_t LastLineFields() const { return lastFields_; }

private:
    enum class State { LineStart, FieldStart, InQuotes, QuotePending, Unquoted };
    void EndField();
    void EndLine();
    char delimiter_;
    Sink& sink_;
    State state_ = State::LineStart;
    bool afterCr_ = false;
    int64_t lines_ = 0;
    int64_t lastFields_ = 0;
    int64_t fields_ = 0;  // fields of the line under way
};

// The table's header (the 96 bytes at its start) once the fields are known: n the bytes of all
// fields.
std::string DelimitedTableHeader(int64_t lastLineFields, int64_t lines, int64_t fieldBytes);
// Zero bytes after the fields: 16 minus (n mod 16).
inline int DelimitedTablePadding(int64_t fieldBytes) { return static_cast<int>(16 - fieldBytes % 16); }
// The largest sum of field bytes whose offsets still fit the table's signed 32-bit fields.
constexpr int64_t kMaxTableFieldBytes = 0x7FFFFFFF - 96 - 16;

// The whole auto-copy file "AutoFileCopy.TXT" (537 bytes).
std::string UDiskAutoFileCopyBytes();
