// What the update tests share: the wire streams the printers must receive, composed here on
// their own (CRC computed bit by bit), and small waits.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// CRC-16 with the reflected polynomial 0xA001, start 0xFFFF, no final XOR, bit by bit.
uint16_t BitwiseCrc16(const std::string& data);
// The two trailer bytes: low byte of the CRC value first.
std::string CrcTrailer(const std::string& data);
// 0x00, 0x01, ..., 0x7F.
std::string CountingTail();

// The bytes a printer receives for a main firmware image.
std::string ExpectedFirmwareStream(const std::string& image, bool factoryPc);
// For an LCD firmware image.
std::string ExpectedLcdFirmwareStream(const std::string& image);
// For an LCD graphic file (records begin with "~LOA"; bytes before the first are not sent).
std::string ExpectedLcdGraphicStream(const std::string& file);

// A file of n bytes, repeatable, holding neither "~LOA", "~Z" nor "LCD_".
std::string TestImage(size_t n, unsigned seed = 1);

std::shared_ptr<const QByteArray> Shared(const std::string& bytes);

namespace sim {
class Printer;
}
// Waits until every TCP connection the printer accepted has ended (the program has closed them:
// all they brought is recorded), then until it has received nothing new for quietMs (a serial
// line has no end to wait for); at most timeoutMs in all.
void WaitQuiet(const sim::Printer& printer, int quietMs = 150, int timeoutMs = 30000);

// Polls until done() or the time is up; gives done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
