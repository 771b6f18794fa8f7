// The reader of the factory-PC list file; it needs nothing but zlib, so it can be built alone
// (for example into a fuzzing target).
#include "services/FactoryPc.h"

#include <climits>
#include <cstring>
#include <zlib.h>

namespace {

constexpr char kHeader[] = "QCompress,";
constexpr size_t kHeaderSize = sizeof kHeader - 1;
// The line feed that ends the header must lie within this many bytes after the comma.
constexpr size_t kLineFeedWindow = 20;
// Output room given to each inflate call.
constexpr size_t kInflateChunk = 2048;

bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The declared length as a C long reads it: blanks, an optional sign, digits up to the first
// other byte. Saturates instead of overflowing.
long long ReadDeclaredLength(const unsigned char* data, size_t size, size_t at)
{
    while (at < size && IsCSpace(data[at])) ++at;
    bool negative = false;
    if (at < size && (data[at] == '+' || data[at] == '-')) {
        negative = data[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < size && data[at] >= '0' && data[at] <= '9'; ++at) {
        if (value < LLONG_MAX / 10) value = value * 10 + (data[at] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

void ParseFactoryPcList(const unsigned char* data, size_t size, std::vector<std::string>& list)
{
    list.clear();
    if (!data || size < kHeaderSize || std::memcmp(data, kHeader, kHeaderSize) != 0) return;
    const long long declared = ReadDeclaredLength(data, size, kHeaderSize);

    size_t start = 0;
    const size_t windowEnd = kHeaderSize + kLineFeedWindow < size ? kHeaderSize + kLineFeedWindow : size;
    for (size_t i = kHeaderSize; i < windowEnd; ++i) {
        if (data[i] == '\n') {
            start = i + 1;
            break;
        }
    }
    if (start == 0) return;

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return;
    std::string text;
    long long total = 0;
    bool ended = false;     // the stream reached its end
    bool capped = false;    // the text outgrew what is held
    bool damaged = false;   // inflate found the stream broken
    size_t at = start;
    // One input byte per call, each call with fresh output room. The loop ends at the end of the
    // stream, at any error, once the input is used up (a truncated stream makes inflate report
    // Z_OK with nothing left to give it), once the output passed the declared length, and once
    // the text reached its cap.
    while (at < size) {
        unsigned char out[kInflateChunk];
        stream.next_in = const_cast<unsigned char*>(data + at);
        stream.avail_in = 1;
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(sizeof out);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        at += 1 - stream.avail_in;
        const size_t produced = sizeof out - stream.avail_out;
        total += static_cast<long long>(produced);
        const size_t room = kFactoryPcTextMax - text.size();
        text.append(reinterpret_cast<const char*>(out), produced < room ? produced : room);
        if (produced > room) capped = true;
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc != Z_OK) {
            damaged = true;
            break;
        }
        if (capped || total > declared) break;
    }
    inflateEnd(&stream);
    // A broken stream may have given wrong text before inflate noticed (the checksum is only
    // checked at its end): nothing of it is used.
    if (damaged) return;

    // The text ends at its first zero byte.
    const size_t zero = text.find('\0');
    const bool cutAtZero = zero != std::string::npos;
    if (cutAtZero) text.resize(zero);

    // Lines are separated by CR LF; a separator at the end gives an empty last line.
    for (size_t from = 0;;) {
        const size_t at = text.find("\r\n", from);
        if (at == std::string::npos) {
            if (!text.empty()) list.push_back(text.substr(from));
            break;
        }
        list.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    // A text that did not end with its stream may have lost the rest of its last line; only
    // whole lines are kept.
    if ((!ended || capped || cutAtZero) && !list.empty()) list.pop_back();
}

