/*
 * Composes the exact byte streams the update tests expect a printer to receive, repeatable test
 * images, and waits that poll rather than block. Both firmware streams share one core: twenty
 * carriage returns, a header naming the image size, the image, a two-byte CRC trailer over the
 * image and a 128-byte counting tail. The LCD stream wraps that core in "~@MW" and "~Z" lines. The
 * graphic stream instead cuts the file into "~LOA" records.
 */
#include "update/support_update.h"

#include "tools/Simulator.h"

#include <chrono>
#include <thread>

// Each byte is XORed into the low end, then shifted out one bit at a time; empty data returns the
// start value 0xFFFF unchanged.
uint16_t BitwiseCrc16(const std::string& data)
{
    uint16_t crc = 0xFFFF;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::string CrcTrailer(const std::string& data)
{
    const uint16_t crc = BitwiseCrc16(data);
    // A CRC of 0x1234 gives the bytes 0x34 then 0x12.
    return std::string{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
}

std::string CountingTail()
{
    std::string t;
    for (int i = 0; i < 128; ++i) t.push_back(static_cast<char>(i));
    return t;
}

// The size is written in decimal: a 4-byte image gives
// "~O\r\nRALVO_FW_MARK_STRING,\r\nD0,4\r\n\r\r".
static std::string Header(const std::string& image)
{
    return "~O\r\nRALVO_FW_MARK_STRING,\r\nD0," + std::to_string(image.size()) + "\r\n\r\r";
}

std::string ExpectedFirmwareStream(const std::string& image, bool factoryPc)
{
    std::string s;
    // The factory line comes before the twenty carriage returns, and only when factoryPc is set.
    if (factoryPc) s += "\r\n~~INTERNALCOMMANDU,UPDATAALLMAINFW\r\n\r\n";
    s += std::string(20, '\r');
    s += Header(image);
    s += image;
    // The CRC covers the image alone, not the header or the returns before it.
    s += CrcTrailer(image);
    s += CountingTail();
    return s;
}

std::string ExpectedLcdFirmwareStream(const std::string& image)
{
    std::string s = "~@MW\r\n\r\n~O\r\n\r\n~@MW\r\n\r\n";
    s += std::string(20, '\r');
    s += Header(image);
    s += image;
    s += CrcTrailer(image);
    s += CountingTail();
    s += "~Z\r\n\r\n";
    return s;
}

std::string ExpectedLcdGraphicStream(const std::string& file)
{
    std::string s = "~@MW\r\n\r\n";
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (file.compare(i, 4, "~LOA") == 0) starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        // A record's header is its first 23 bytes, cut at the file's end; a "~LOA" starting inside
        // it does not end the record. Starts at 0, 10 and 40 in a 60-byte file give the records 0
        // to 40 and 40 to 60.
        const size_t headerEnd = std::min(begin + 23, file.size());
        size_t end = file.size();
        for (size_t j = k + 1; j < starts.size(); ++j) {
            if (starts[j] >= headerEnd) {
                end = starts[j];
                break;
            }
        }
        s += std::string(9, '\r');
        s += file.substr(begin, end - begin);
        s += "\r\r\r\r";
        // Records that begin inside a header are part of that record.
        while (k + 1 < starts.size() && starts[k + 1] < end) ++k;
    }
    // With no "~LOA" in the file, only the opening line and the two closing lines remain.
    s += "~Z\r\n\r\n~Z\r\n\r\n";
    return s;
}

std::string TestImage(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // Xorshift steps from a start mixed with the seed, so the same n and seed give the same bytes.
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = static_cast<char>(x & 0xFF);
        // Replacing every '~' keeps "~LOA" and "~Z" out of any image.
        if (c == '~') c = '#';  // no command or record marker by chance
        s[i] = c;
    }
    return s;
}

std::shared_ptr<const QByteArray> Shared(const std::string& bytes)
{
    return std::make_shared<const QByteArray>(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // After the deadline, done() is asked once more, so a condition met during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WaitQuiet(const sim::Printer& printer, int quietMs, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    // The count is read once here, so a connection accepted after this call is not awaited.
    printer.WaitForConnectionsEnded(printer.ConnectionCount(), timeoutMs);
    size_t last = printer.Received().size();
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        const size_t n = printer.Received().size();
        if (n != last) {
            last = n;
            lastChange = now;
        } else if (now - lastChange >= std::chrono::milliseconds(quietMs)) {
            return;
        }
        // The limit counts from the start, including the time spent waiting for connections.
        if (now - start >= std::chrono::milliseconds(timeoutMs)) return;
    }
}
