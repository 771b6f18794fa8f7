/*
 * Sends a setting or object file on a printer opened in the thread, with Sent tracking the file
 * bytes the printer has taken.
 */
#include "pages/update/ThreadUpdateFile.h"

namespace {
constexpr qint64 kFileBlock = 1024;
}

ThreadUpdateFile::ThreadUpdateFile(bool createSuspended, std::shared_ptr<const QByteArray> image,
                                   const strConnPara& connection, int rowId)
    : cUpdateThread(std::move(image), connection, rowId)
{
    if (!createSuspended) start();
}

ThreadUpdateFile::~ThreadUpdateFile() { StopAndWait(); }

void ThreadUpdateFile::run()
{
    Done = false;
    RalvoPrinter printer;
    if (!OpenPrinter(printer)) return Finish(printer);
    const char* data = Image ? Image->constData() : nullptr;
    const qint64 size = Image ? Image->size() : 0;
    Sent = 0;
    Total = size;
    const qint64 fileStart = streamed_;
    // Size 2500 gives blockEnd 2048: two blocks, then 452 single-byte writes, each after its own
    // 10 ms pause.
    const qint64 blockEnd = size - size % kFileBlock;
    qint64 sent = 0;
    while (sent < size) {
        UpdatePause(10);
        if (StopAsked()) break;
        const qint64 n = sent >= blockEnd ? 1 : kFileBlock;
        if (!Send(printer, data + sent, static_cast<long>(n))) break;
        sent += n;
        Sent = Received(printer, fileStart, sent);
    }
    // Also reached after a stop or a failed write, since both break the loop; the failed or
    // stopped mark makes ClosePrinter skip the delivery wait.
    ClosePrinter(printer, [this, fileStart, sent](size_t delivered) { Sent = ReceivedOf(delivered, fileStart, sent); });
    // Whole once the printer took every byte.
    if (!failed_ && !stopped_ && sent == size) Sent = size;
    Done = true;
}
