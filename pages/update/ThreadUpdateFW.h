// The main firmware update thread, and what the four update threads share: the worker-thread
// base with its progress counters and outcome, the firmware header and the CRC-16 trailer.
#pragma once

#include "link/RalvoPrinter.h"
#include "pages/update/ConnPara.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// One step of the trailer's CRC-16 (reflected polynomial 0xA001, start 0xFFFF, no final XOR),
// table-driven. The register's high byte goes out first: it is the low byte of the CRC value.
uint16_t UpdateCrc16(uint16_t reg, unsigned char byte);
// The CRC register after all bytes, from 0xFFFF.
uint16_t UpdateCrc16Of(const char* data, size_t size);
// "~O" CR LF "RALVO_FW_MARK_STRING," CR LF "D0," size CR LF.
QByteArray FirmwareHeader(qint64 size);
// The factory line sent first when the PC is a factory PC (the printer object adds CR LF).
constexpr const char* kFactoryFirmwareCommand = "\r\n~~INTERNALCOMMANDU,UPDATAALLMAINFW\r\n";

// Pauses of the update threads are divided by this (1 in the programs; tests make them short).
void SetUpdatePauseDivisor(int divisor);
void UpdatePause(int ms);

// A worker thread that sends one file to one printer. Counters and flags are read by the page
// while the thread runs. Stop with requestInterruption(); the thread tests it between its steps.
class cUpdateThread : public QThread {
public:
    cUpdateThread(std::shared_ptr<const QByteArray> image, const strConnPara& connection, int rowId);
    ~cUpdateThread() override;

    std::atomic<bool> Done{false};
    std::atomic<qint64> Sent{0}, Total{0};
    int RowId;
    strConnPara Connection;
    std::shared_ptr<const QByteArray> Image;

    // Open failed, a write failed or was short, or the spooler job could not be finished.
    bool Failed() const { return failed_; }
    // Ended on a stop request before finishing.
    bool Stopped() const { return stopped_; }
    // Sent x 100 / Total, 0 when Total is 0; at most 99 until the run has ended well (Done, not
    // failed, not stopped), since the printer may still refuse its last bytes.
    int GetProgress() const;
    // Done, neither failed nor stopped.
    bool EndedWell() const { return Done.load() && !failed_.load() && !stopped_.load(); }

protected:
    // Each final class calls this first in its destructor: the thread must have ended before
    // the members it uses go.
    void StopAndWait();
    // Opens the printer of Connection on printer (remembered connection untouched); false and
    // the failed mark when it does not open.
    bool OpenPrinter(RalvoPrinter& printer);
    // Sends; false and the failed mark when the write failed or the device took fewer bytes. Over
    // TCP a piece counts once the connection took it: the printer's acknowledgement of the whole
    // stream is awaited once, when the port is closed.
    bool Send(RalvoPrinter& printer, const char* data, long length);
    bool SendByte(RalvoPrinter& printer, unsigned char byte);
    bool SendCommand(RalvoPrinter& printer, const std::string& text);
    // True when a stop was asked (and marks the thread stopped).
    bool StopAsked();
    // Closes the port after the printer has acknowledged all that was sent (TCP); the failed mark
    // when it did not (a reset, or nothing more acknowledged for the send time-out), or when a
    // spooler job could not be finished (the server refused or ended it). A thread asked to stop
    // meanwhile is marked stopped instead. While it waits, delivered (when given) is told the
    // bytes the printer has acknowledged so far, so the row climbs as a slow printer takes what
    // the socket took at once.
    void ClosePrinter(RalvoPrinter& printer, const DeliveryProgress& delivered = {});
    // Of the handed bytes of a file whose first byte went out after fileStart bytes on the
    // connection, those that reached the printer (TCP: that it acknowledged).
    qint64 Received(const RalvoPrinter& printer, qint64 fileStart, qint64 handed) const;
    static qint64 ReceivedOf(size_t delivered, qint64 fileStart, qint64 handed);
    // Closes the port and marks the thread done.
    void Finish(RalvoPrinter& printer);

    std::atomic<bool> failed_{false};
    std::atomic<bool> stopped_{false};
    // The bytes handed to the port since it was opened.
    qint64 streamed_ = 0;
};

class ThreadUpdateFW : public cUpdateThread {
public:
    ThreadUpdateFW(bool createSuspended, std::shared_ptr<const QByteArray> image, const strConnPara& connection,
                   int rowId);
    ~ThreadUpdateFW() override;   // requestInterruption(), then wait()

    RalvoPrinter Printer;

protected:
    void run() override;
};
