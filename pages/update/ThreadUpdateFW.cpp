/*
 * Implements the worker base shared by the four update threads, and the main firmware sender.
 * Send, SendByte and SendCommand all add to streamed_, so Received can turn the printer's
 * delivered-byte count into file bytes. ClosePrinter then waits for delivery, and Finish marks the
 * thread done. ThreadUpdateFW::run sends twenty CR, the header, the image in 512-byte blocks with
 * a running CRC, the two CRC bytes and a 0x00..0x7F tail, and updates Sent after each write.
 */
#include "pages/update/ThreadUpdateFW.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

// The two byte tables of the table-driven CRC-16 (reflected polynomial 0xA001): the first holds
// the low bytes, the second the high bytes of the 256 entries of the 16-bit table.
struct CrcTables {
    // Each entry is built by shifting its index right eight times and XORing 0xA001 after each
    // shift that drops a 1 bit; low keeps the result's low byte and high keeps its high byte.
    std::array<unsigned char, 256> low{};
    std::array<unsigned char, 256> high{};
    CrcTables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned v = i;
            for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xA001u : v >> 1;
            low[i] = static_cast<unsigned char>(v & 0xFF);
            high[i] = static_cast<unsigned char>(v >> 8);
        }
    }
};

const CrcTables& Tables()
{
    // A function-local static, so the tables are built once, on the first CRC step, and C++11
    // makes that first build thread-safe.
    static const CrcTables tables;
    return tables;
}

std::atomic<int> g_pauseDivisor{1};

constexpr qint64 kBlockSize = 512;

}  // namespace

// The register holds the CRC with its two bytes swapped. So the index is the register's high byte
// XOR the input, the new high byte is the old low byte XOR the table's low byte, and the new low
// byte is the table's high byte alone, since shifting right by eight leaves zero there.
uint16_t UpdateCrc16(uint16_t reg, unsigned char byte)
{
    const CrcTables& t = Tables();
    const unsigned hi = reg >> 8;
    const unsigned lo = reg & 0xFF;
    const unsigned index = (hi ^ byte) & 0xFF;
    const unsigned newHi = lo ^ t.low[index];
    const unsigned newLo = t.high[index];
    return static_cast<uint16_t>((newHi << 8) | newLo);
}

uint16_t UpdateCrc16Of(const char* data, size_t size)
{
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < size; ++i) reg = UpdateCrc16(reg, static_cast<unsigned char>(data[i]));
    return reg;
}

QByteArray FirmwareHeader(qint64 size)
{
    QByteArray h("~O\r\nRALVO_FW_MARK_STRING,\r\nD0,");
    h += QByteArray::number(size);
    h += "\r\n";
    return h;
}

void SetUpdatePauseDivisor(int divisor) { g_pauseDivisor = divisor > 0 ? divisor : 1; }

void UpdatePause(int ms)
{
    const int d = g_pauseDivisor.load();
    // Microseconds keep divided pauses from rounding to nothing: with divisor 4, UpdatePause(10)
    // sleeps 10*1000/4 = 2500 µs.
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms) * 1000 / d));
}

// Base ----------------------------------------------------------------------------------------

cUpdateThread::cUpdateThread(std::shared_ptr<const QByteArray> image, const strConnPara& connection, int rowId)
    : RowId(rowId), Connection(connection), Image(std::move(image))
{
}

cUpdateThread::~cUpdateThread() { StopAndWait(); }

void cUpdateThread::StopAndWait()
{
    requestInterruption();
    wait();
}

int cUpdateThread::GetProgress() const
{
    // Asked first: a thread sets its counters before it says it is done.
    const bool endedWell = EndedWell();
    const qint64 total = Total.load();
    if (total <= 0) return 0;
    // Sent 600 of Total 1000 gives 60. A run that has not ended well is held at 99 even when Sent
    // equals Total, so 100 appears only once EndedWell is true.
    const int progress = static_cast<int>(Sent.load() * 100 / total);
    return endedWell ? progress : std::min(progress, 99);
}

bool cUpdateThread::OpenPrinter(RalvoPrinter& printer)
{
    printer.RememberConnection = false;
    streamed_ = 0;
    if (OpenByInterface(printer, Connection)) return true;
    failed_ = true;
    return false;
}

bool cUpdateThread::Send(RalvoPrinter& printer, const char* data, long length)
{
    const long r = printer.SendStream(data, length);
    // A device write gives the bytes taken; spooler and TCP writes give 1 or 0.
    const bool shortWrite = printer.Web.Com.PortType == 0 && r < length;
    if (r <= 0 || shortWrite) {
        // A send given up on the page's Stop ends the thread as stopped, not failed.
        if (isInterruptionRequested()) stopped_ = true;
        else failed_ = true;
        return false;
    }
    streamed_ += length;
    return true;
}

bool cUpdateThread::SendByte(RalvoPrinter& printer, unsigned char byte)
{
    const char c = static_cast<char>(byte);
    return Send(printer, &c, 1);
}

bool cUpdateThread::SendCommand(RalvoPrinter& printer, const std::string& text)
{
    std::string line(text.c_str());
    line += "\r\n";
    return Send(printer, line.data(), static_cast<long>(line.size()));
}

bool cUpdateThread::StopAsked()
{
    if (!isInterruptionRequested()) return false;
    stopped_ = true;
    return true;
}

void cUpdateThread::ClosePrinter(RalvoPrinter& printer, const DeliveryProgress& delivered)
{
    // Delivery is confirmed only for a run that has neither failed nor stopped. The port is closed
    // in every case, and a failed close marks the thread failed even after a good send.
    if (!failed_ && !stopped_ && printer.IsOpen() && !printer.ConfirmDelivery(delivered)) {
        if (isInterruptionRequested()) stopped_ = true;
        else failed_ = true;
    }
    if (!printer.ClosePort()) failed_ = true;
}

qint64 cUpdateThread::Received(const RalvoPrinter& printer, qint64 fileStart, qint64 handed) const
{
    return ReceivedOf(printer.DeliveredBytes(), fileStart, handed);
}

qint64 cUpdateThread::ReceivedOf(size_t delivered, qint64 fileStart, qint64 handed)
{
    // Subtracts the bytes sent before the file and clamps to what was handed. With fileStart 200
    // and handed 1024, delivered 1500 gives 1024 and delivered 150 gives 0.
    return std::clamp<qint64>(static_cast<qint64>(delivered) - fileStart, 0, handed);
}

void cUpdateThread::Finish(RalvoPrinter& printer)
{
    ClosePrinter(printer);
    Done = true;
}

// Main firmware ------------------------------------------------------------------------------

ThreadUpdateFW::ThreadUpdateFW(bool createSuspended, std::shared_ptr<const QByteArray> image,
                               const strConnPara& connection, int rowId)
    : cUpdateThread(std::move(image), connection, rowId)
{
    if (!createSuspended) start();
}

ThreadUpdateFW::~ThreadUpdateFW() { StopAndWait(); }

void ThreadUpdateFW::run()
{
    Done = false;
    if (!OpenPrinter(Printer)) return Finish(Printer);
    if (UpdateFactoryPcFlag() != 0 && !SendCommand(Printer, kFactoryFirmwareCommand)) return Finish(Printer);

    const char* data = Image ? Image->constData() : nullptr;
    const qint64 size = Image ? Image->size() : 0;

    // The twenty CR, the header and its two CR go out one byte per write, before fileStart, so
    // they never count in Sent.
    for (int i = 0; i < 20; ++i)
        if (!SendByte(Printer, 0x0D)) return Finish(Printer);
    const QByteArray header = FirmwareHeader(size) + "\r\r";
    for (char c : header)
        if (!Send(Printer, &c, 1)) return Finish(Printer);

    uint16_t reg = 0xFFFF;
    Sent = 0;
    Total = size;
    const qint64 fileStart = streamed_;
    // Whole 512-byte blocks up to blockEnd, then the rest byte by byte. Size 1300 gives blockEnd
    // 1024: two blocks, then 276 single bytes. The CRC is fed before each write.
    const qint64 blockEnd = size - size % kBlockSize;
    qint64 sent = 0;
    while (sent < size) {
        if (StopAsked()) break;
        if (sent >= blockEnd) {
            reg = UpdateCrc16(reg, static_cast<unsigned char>(data[sent]));
            if (!Send(Printer, data + sent, 1)) return Finish(Printer);
            sent += 1;
        } else {
            for (qint64 i = 0; i < kBlockSize; ++i)
                reg = UpdateCrc16(reg, static_cast<unsigned char>(data[sent + i]));
            if (sent == 0) {
                for (qint64 i = 0; i < kBlockSize; ++i)
                    if (!Send(Printer, data + i, 1)) return Finish(Printer);
            } else if (!Send(Printer, data + sent, static_cast<long>(kBlockSize))) {
                return Finish(Printer);
            }
            sent += kBlockSize;
        }
        Sent = Received(Printer, fileStart, sent);
    }
    // A stop that came after the last block still leaves the trailer out.
    if (StopAsked()) return Finish(Printer);

    if (!SendByte(Printer, static_cast<unsigned char>(reg >> 8)) ||
        !SendByte(Printer, static_cast<unsigned char>(reg & 0xFF)))
        return Finish(Printer);
    for (int i = 0; i < 0x80; ++i)
        if (!SendByte(Printer, static_cast<unsigned char>(i))) return Finish(Printer);
    // The socket may have taken the whole image at once: the row follows what the printer
    // acknowledges while the end is awaited.
    ClosePrinter(Printer, [this, fileStart, size](size_t delivered) { Sent = ReceivedOf(delivered, fileStart, size); });
    // Only a run that neither failed nor stopped is forced to the full size; otherwise Sent keeps
    // the last acknowledged count.
    if (!failed_ && !stopped_) Sent = size;
    Done = true;
}
