/*
 * Runs the LCD firmware sequence on a printer opened in the thread, with Total fixed at 100, so
 * Sent is the percent the row shows. Each Step queues its value with the bytes handed so far.
 * ShowTaken releases queued steps once the printer's delivered count reaches them, both during the
 * run and while ClosePrinter waits.
 */
#include "pages/update/ThreadUpdateLcdFW.h"

namespace {

void TenPauses() { UpdatePause(100); }

}  // namespace

ThreadUpdateLcdFW::ThreadUpdateLcdFW(bool createSuspended, std::shared_ptr<const QByteArray> image,
                                     const strConnPara& connection, int rowId)
    : cUpdateThread(std::move(image), connection, rowId)
{
    if (!createSuspended) start();
}

ThreadUpdateLcdFW::~ThreadUpdateLcdFW() { StopAndWait(); }

void ThreadUpdateLcdFW::Step(const RalvoPrinter& printer, int step)
{
    steps_.emplace_back(streamed_, step);
    ShowTaken(printer);
}

void ThreadUpdateLcdFW::ShowTaken(const RalvoPrinter& printer) { ShowTaken(static_cast<qint64>(printer.DeliveredBytes())); }

void ThreadUpdateLcdFW::ShowTaken(qint64 taken)
{
    // Steps leave in order. With steps queued at 0, 6 and 40 bytes and 30 bytes taken, Sent takes
    // the second step's value and the third waits.
    while (!steps_.empty() && steps_.front().first <= taken) {
        Sent = steps_.front().second;
        steps_.pop_front();
    }
}

void ThreadUpdateLcdFW::run()
{
    Done = false;
    RalvoPrinter printer;
    Sent = 0;
    // Set before the open, so a failed open shows 0.
    Total = 100;
    steps_.clear();
    if (!OpenPrinter(printer)) return Finish(printer);
    const char* data = Image ? Image->constData() : nullptr;
    const qint64 size = Image ? Image->size() : 0;

    // The CRC covers the whole image and is computed before anything is sent. Step 10 is queued at
    // offset 0, so it shows at once.
    const uint16_t reg = UpdateCrc16Of(data, static_cast<size_t>(size));
    Step(printer, 10);
    if (StopAsked()) return Finish(printer);

    const char* const commands[3] = {"~@MW\r\n", "~O\r\n", "~@MW\r\n"};
    const int after[3] = {20, 30, 35};
    for (int i = 0; i < 3; ++i) {
        if (!SendCommand(printer, commands[i])) return Finish(printer);
        UpdatePause(1000);
        TenPauses();
        Step(printer, after[i]);
        if (StopAsked()) return Finish(printer);
    }

    for (int i = 0; i < 20; ++i)
        if (!SendByte(printer, 0x0D)) return Finish(printer);
    UpdatePause(300);
    Step(printer, 40);
    if (StopAsked()) return Finish(printer);

    const QByteArray header = FirmwareHeader(size) + "\r\r";
    for (char c : header)
        if (!Send(printer, &c, 1)) return Finish(printer);
    Step(printer, 45);
    TenPauses();
    if (StopAsked()) return Finish(printer);

    // An empty image sends no image bytes but still sends the CRC of nothing, 0xFFFF.
    if (size > 0 && !Send(printer, data, static_cast<long>(size))) return Finish(printer);
    UpdatePause(100);
    if (!SendByte(printer, static_cast<unsigned char>(reg >> 8)) ||
        !SendByte(printer, static_cast<unsigned char>(reg & 0xFF)))
        return Finish(printer);
    Step(printer, 80);
    TenPauses();
    if (StopAsked()) return Finish(printer);

    for (int i = 0; i < 0x80; ++i)
        if (!SendByte(printer, static_cast<unsigned char>(i))) return Finish(printer);
    TenPauses();
    Step(printer, 90);
    if (StopAsked()) return Finish(printer);

    if (!SendCommand(printer, "~Z\r\n")) return Finish(printer);
    UpdatePause(500);
    TenPauses();
    ShowTaken(printer);
    ClosePrinter(printer, [this](size_t delivered) { ShowTaken(static_cast<qint64>(delivered)); });
    // All of it, once the printer has acknowledged the last byte.
    if (!failed_ && !stopped_) Sent = 100;
    Done = true;
}
