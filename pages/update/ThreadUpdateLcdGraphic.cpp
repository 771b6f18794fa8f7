/*
 * Implements the start barrier shared by parallel graphic threads, and the graphic sender. Execute
 * sends "~@MW", then each record that begins with "~LOA": nine CR, its 23-byte header, its body in
 * 2048-byte chunks, then four CR. A record at offset 0 meets the other threads at the barrier
 * between its header and its body. Sent counts the records the printer has acknowledged, out of
 * Total. run always arrives at the barrier and closes the port, whatever Execute returned.
 */
#include "pages/update/ThreadUpdateLcdGraphic.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr qint64 kRecordHeader = 23;
constexpr qint64 kBodyChunk = 2048;
constexpr int kBarrierWaitMs = 10000;
}  // namespace

void cUpdateStartBarrier::Arrive()
{
    std::lock_guard<std::mutex> lock(mu_);
    ++arrived_;
    cv_.notify_all();
}

bool cUpdateStartBarrier::ArriveAndWait(int ms)
{
    std::unique_lock<std::mutex> lock(mu_);
    ++arrived_;
    cv_.notify_all();
    // Waits at most ms for all parties and returns false on time-out; Execute ignores the result
    // and goes on either way.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return arrived_ >= parties_; });
}

int cUpdateStartBarrier::Arrived() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return arrived_;
}

bool IsGraphicRecordStart(const char* data, qint64 size, qint64 pos)
{
    // Bounded by size, so a marker cut off by the end of the data, or a null image of size 0,
    // never matches.
    return pos >= 0 && pos + 4 <= size && std::memcmp(data + pos, "~LOA", 4) == 0;
}

int CountGraphicRecords(const char* data, qint64 size)
{
    int n = 0;
    for (qint64 i = 0; i + 4 <= size; ++i)
        if (IsGraphicRecordStart(data, size, i)) ++n;
    return n;
}

ThreadUpdateLcdGraphic::ThreadUpdateLcdGraphic(bool createSuspended, std::shared_ptr<cUpdateStartBarrier> barrier,
                                               std::shared_ptr<const QByteArray> image,
                                               const strConnPara& connection, int rowId)
    : cUpdateThread(std::move(image), connection, rowId), Barrier(std::move(barrier))
{
    if (!createSuspended) start();
}

ThreadUpdateLcdGraphic::~ThreadUpdateLcdGraphic() { StopAndWait(); }

void ThreadUpdateLcdGraphic::run()
{
    Done = false;
    // Cleared for each run, so record counting starts from nothing.
    arrived_ = false;
    recordEnds_.clear();
    acknowledged_ = 0;
    RalvoPrinter printer;
    const bool sentAll = Execute(printer);
    // A thread that leaves before the meeting point still counts as come, so the others need
    // not wait for it.
    if (!arrived_ && Barrier) Barrier->Arrive();
    ClosePrinter(printer, [this](size_t delivered) { CountAcknowledged(delivered); });
    // Every record, once the printer has acknowledged all that was sent.
    if (sentAll && !failed_ && !stopped_) Sent = Total.load();
    Done = true;
}

void ThreadUpdateLcdGraphic::CountAcknowledged(const RalvoPrinter& printer) { CountAcknowledged(printer.DeliveredBytes()); }

void ThreadUpdateLcdGraphic::CountAcknowledged(size_t deliveredBytes)
{
    const qint64 delivered = static_cast<qint64>(deliveredBytes);
    while (acknowledged_ < recordEnds_.size() && recordEnds_[acknowledged_] <= delivered) ++acknowledged_;
    Sent = static_cast<qint64>(acknowledged_);
}

bool ThreadUpdateLcdGraphic::Execute(RalvoPrinter& printer)
{
    Sent = 0;
    Total = 0;
    if (!OpenPrinter(printer)) return false;
    const char* data = Image ? Image->constData() : nullptr;
    const qint64 size = Image ? Image->size() : 0;

    if (!SendCommand(printer, "~@MW\r\n")) return false;
    UpdatePause(100);
    const int records = CountGraphicRecords(data, size);
    // With no marker Total stays 0, so GetProgress shows 0 throughout.
    if (records > 0) Total = records;
    if (StopAsked()) return false;

    static const char kNineCr[] = "\r\r\r\r\r\r\r\r\r";
    static const char kFourCr[] = "\r\r\r\r";
    qint64 pos = 0;
    while (pos < size) {
        // Bytes before the first marker are skipped and never sent.
        if (!IsGraphicRecordStart(data, size, pos)) {
            ++pos;
            continue;
        }
        if (!Send(printer, kNineCr, 9)) return false;
        // A record closer than 23 bytes to the end sends only what remains as its header and has
        // no body.
        const qint64 headerLength = std::min(kRecordHeader, size - pos);
        if (!Send(printer, data + pos, static_cast<long>(headerLength))) return false;
        // Only a record at offset 0 waits here: it arrives, waits up to 10 s for the others, then
        // pauses 4 s with stop checks in between.
        if (pos == 0) {
            if (StopAsked()) return false;
            if (Barrier) {
                arrived_ = true;
                Barrier->ArriveAndWait(kBarrierWaitMs);
            }
            if (StopAsked()) return false;
            UpdatePause(3000);
            if (StopAsked()) return false;
            UpdatePause(1000);
            if (StopAsked()) return false;
        }
        const qint64 bodyStart = pos + headerLength;
        qint64 bodyEnd = bodyStart;
        while (bodyEnd < size && !IsGraphicRecordStart(data, size, bodyEnd)) ++bodyEnd;
        if (StopAsked()) return false;
        for (qint64 at = bodyStart; at < bodyEnd; at += kBodyChunk) {
            if (StopAsked()) return false;
            const qint64 n = std::min(kBodyChunk, bodyEnd - at);
            if (!Send(printer, data + at, static_cast<long>(n))) return false;
            CountAcknowledged(printer);
        }
        if (!Send(printer, kFourCr, 4)) return false;
        // The record counts once the printer has acknowledged its last byte, not when it was
        // handed to the port.
        recordEnds_.push_back(streamed_);
        UpdatePause(10);
        CountAcknowledged(printer);
        if (StopAsked()) return false;
        pos = bodyEnd;
    }
    UpdatePause(500);
    CountAcknowledged(printer);
    UpdatePause(1000);
    CountAcknowledged(printer);
    // Two "~Z" lines end the sequence. They add no record ends, so the pauses around them only let
    // the acknowledged count catch up.
    if (!SendCommand(printer, "~Z\r\n")) return false;
    UpdatePause(1000);
    CountAcknowledged(printer);
    if (!SendCommand(printer, "~Z\r\n")) return false;
    CountAcknowledged(printer);
    return true;
}
