/*
 * Opens printer ports by number, name, network address or USB name. Each open records itself in
 * the shared remembered connection so Reopen can replay it, and keeps PortKind and PortLabel for
 * display. Sends pass straight through Web. Replies are gathered by Wait, which loops over
 * ReadChunk while serving the pump and ends at a marker, at a judge's verdict, at a ReplyWatch
 * bound or at inactivity, setting TimedOut and LastWaitEnd. The other reply waits build on Wait
 * with their own marker and judge, and ReadUntilQuiet backs ReadAll and ReadUntilIdle with a
 * silence-only loop under the same bounds.
 */
#include "link/RalvoPrinter.h"

#include "link/IdentifyAnswer.h"

#include "platform/AnsiText.h"
#include "platform/Spooler.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>


// Scanning starts at index 5, past "COM" and one digit. A name of five characters or fewer comes
// back whole, and "COM123X" gives "COM123".
std::string ComPortNameOf(const std::string& name)
{
    for (size_t i = 5; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name.substr(0, i);
    }
    return name;
}

int RalvoPrinter::OpenByNumber(unsigned char number)
{
    // Labels and the remembered connection change only while RememberConnection is set; otherwise
    // the port just opens.
    if (RememberConnection) {
        UpdateRememberedConnection([&](RememberedConnection& r) {
            r.Kind = 1;
            r.PortNumber = number;
        });
        // Numbers map as 0 to LPT1, 1 to 4 to COM1 to COM4, 5 to LPT2 and 6 to USB; any other
        // number clears both labels.
        if (number == 0 || number == 5) {
            PortKind = "LPT";
            PortLabel = number == 0 ? "LPT1" : "LPT2";
        } else if (number >= 1 && number <= 4) {
            PortKind = "COM";
            PortLabel = "COM" + std::to_string(number);
        } else if (number == 6) {
            PortKind = "USB";
            PortLabel = "USB";
        } else {
            PortKind.clear();
            PortLabel.clear();
        }
    }
    // The number travels as decimal text, and OpenNumberText reads only its first character.
    return Web.OpenNumberText(std::to_string(number));
}

int RalvoPrinter::OpenByName(const std::string& name)
{
    if (RememberConnection) {
        UpdateRememberedConnection([&](RememberedConnection& r) {
            r.Kind = 2;
            r.Name = name;
        });
    }
    // A name without "COM" is taken as a spooler printer name. One holding it anywhere opens as a
    // serial port, cut to its port name by ComPortNameOf.
    if (name.find("COM") == std::string::npos) {
        if (RememberConnection) {
            PortKind = "Driver";
            PortLabel = name;
        }
        return Web.OpenSpooler(name);
    }
    if (RememberConnection) {
        PortKind = "COM";
        PortLabel = name;
    }
    return Web.OpenNamed(ComPortNameOf(name));
}

int RalvoPrinter::OpenNetwork(const std::string& address, int port)
{
    if (RememberConnection) {
        UpdateRememberedConnection([&](RememberedConnection& r) {
            r.Kind = 3;
            r.IpAddress = address;
            r.NetPort = port;
        });
        PortKind = "Network";
        PortLabel = address + " : " + std::to_string(port);
    }
    return Web.OpenTcp(address, std::to_string(port));
}

int RalvoPrinter::OpenUsb(const std::string& name)
{
    if (RememberConnection) {
        UpdateRememberedConnection([&](RememberedConnection& r) {
            r.Kind = 4;
            r.Name = name;
        });
        PortKind = "USB";
        PortLabel = name;
    }
    return Web.OpenNamed(name);
}

int RalvoPrinter::SetBaudRate(int baud)
{
    // Only the remembered baud rate is recorded here; the labels are untouched.
    if (RememberConnection) UpdateRememberedConnection([&](RememberedConnection& r) { r.BaudRate = baud; });
    return Web.SetSerialBaud(baud);
}

int RalvoPrinter::Reopen()
{
    // A copy is taken because each open below rewrites the remembered connection while
    // RememberConnection is set.
    const RememberedConnection r = GetRememberedConnection();
    switch (r.Kind) {
    case 1: {
        int result = OpenByNumber(r.PortNumber);
        // The baud rate is restored after opening, and only for serial ports: numbers 1 to 4, or
        // names holding "COM".
        if (r.PortNumber >= 1 && r.PortNumber <= 4) SetBaudRate(r.BaudRate);
        return result;
    }
    case 2: {
        int result = OpenByName(r.Name);
        if (r.Name.find("COM") != std::string::npos) SetBaudRate(r.BaudRate);
        return result;
    }
    case 3:
        return OpenNetwork(r.IpAddress, r.NetPort);
    case 4:
        return OpenUsb(r.Name);
    // Any other kind opens nothing and gives 0.
    default:
        return 0;
    }
}

bool RalvoPrinter::ClosePort() { return Web.Close(); }

long RalvoPrinter::SendCommand(const std::string& text) { return Web.SendLine(text); }

long RalvoPrinter::SendByte(unsigned char byte)
{
    // The byte goes through ByteBuffer so Write gets a pointer into the object; ByteBuffer is left
    // holding the last byte sent.
    ByteBuffer = byte;
    return Web.SendBytes(reinterpret_cast<const char*>(&ByteBuffer), 1);
}

long RalvoPrinter::SendBuffer(const char* data, long length) { return Web.SendBytes(data, length); }

long RalvoPrinter::SendStream(const char* data, long length) { return Web.SendStream(data, length); }

bool RalvoPrinter::ConfirmDelivery(const DeliveryProgress& progress) { return Web.ConfirmDelivery(progress); }

std::string RalvoPrinter::GetPortLabel() const
{
    // Serial labels carry the remembered baud rate, so the result reads like "COM3 : 9600".
    if (PortKind == "COM") return PortLabel + " : " + std::to_string(GetRememberedConnection().BaudRate);
    return PortLabel;
}

std::string RalvoPrinter::GetUsbPortNumber() const
{
    int n = Web.GetDevicePortNumber();
    // Zero or less means there is no device port number and gives empty text. Otherwise the number
    // is given as three digits with leading zeros, so 7 gives "007".
    if (n <= 0) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

std::vector<std::string> RalvoPrinter::ListUsbPrinters()
{
    std::vector<std::string> names;
    std::string name;
    // The scan stops at the first call that returns 0, and each name found is appended in scan
    // order.
    for (int ok = Web.UsbScanFirst(&name); ok; ok = Web.UsbScanNext(&name)) names.push_back(name);
    return names;
}

std::vector<std::string> RalvoPrinter::ListDriverPrinters(const std::string& filter)
{
    std::vector<std::string> names;
    try {
        // Matching is case-insensitive through UpperAnsi, and an empty filter takes every spooler
        // printer. Any exception gives an empty list rather than a partial one.
        const std::string wanted = UpperAnsi(filter);
        for (const auto& n : platform::ListSpoolerPrinters()) {
            if (filter.empty() || UpperAnsi(n).find(wanted) != std::string::npos) names.push_back(n);
        }
    } catch (...) {
        names.clear();
    }
    return names;
}

std::vector<std::string> RalvoPrinter::ListComPorts()
{
    std::vector<std::string> names;
    try {
        const LinkSettings s = GetLinkSettings();
        // Names come from each entry's position, not from the entry: the third entry is listed as
        // "COM3", with " (USB)" added when it is a USB serial port.
        const auto ports = s.useComTable ? s.comTable : platform::ListSerialPorts(s.roots);
        for (size_t i = 0; i < ports.size(); ++i) {
            std::string name = "COM" + std::to_string(i + 1);
            if (ports[i].usbSerial) name += " (USB)";
            names.push_back(name);
        }
    } catch (...) {
        names.clear();
    }
    return names;
}

std::vector<std::string> RalvoPrinter::ListNetworkPrinters()
{
    std::vector<std::string> list;
    std::string address, port;
    // Entries read "address,port", and the loopback ports from the settings follow the scanned
    // ones.
    for (int ok = Web.NetScanFirst(&address, &port); ok; ok = Web.NetScanNext(&address, &port))
        list.push_back(address + "," + port);
    const LinkSettings s = GetLinkSettings();
    if (s.listLoopbackPrinters) {
        for (uint16_t port : s.loopbackPrinterPorts) list.push_back("127.0.0.1," + std::to_string(port));
    }
    return list;
}

std::string RalvoPrinter::ReadChunk()
{
    // The one byte beyond the chunk size leaves room for the zero that ReadBytes writes after the
    // data.
    char buffer[kReadChunkSize + 1] = {0};
    size_t n = Web.ReadBytes(buffer, kReadChunkSize);
    if (n == 0) return std::string();
    // The bytes become text up to the first zero byte among them.
    return std::string(buffer);
}

size_t RalvoPrinter::DiscardPending(int quietMs)
{
    if (LinkShuttingDown() || !IsOpen()) return 0;
    // A quietMs of zero or less falls back to kDiscardQuietMs; the time and size bounds are fixed.
    return Web.Com.DiscardPending(quietMs > 0 ? quietMs : kDiscardQuietMs, kDiscardTotalMs, kDiscardSizeLimit);
}

std::string RalvoPrinter::ReadPending(int quietMs)
{
    std::string text;
    if (LinkShuttingDown() || !IsOpen()) return text;
    Web.Com.TakePending(quietMs > 0 ? quietMs : kDiscardQuietMs, kDiscardTotalMs, kDiscardSizeLimit, &text);
    return text;
}

std::string RalvoPrinter::WaitReply(int timeoutMs, const std::string& marker) { return Wait(timeoutMs, marker, nullptr, 0); }

std::string RalvoPrinter::WaitWholeReply(int timeoutMs, const std::function<bool(const std::string& piece)>& whole)
{
    // Turns the yes-or-no test into a judge giving only Whole or Incomplete, with no quiet period.
    return WaitJudgedReply(
        timeoutMs,
        [&whole](const std::string& piece) { return whole(piece) ? ReplyProgress::Whole : ReplyProgress::Incomplete; }, 0);
}

std::string RalvoPrinter::WaitJudgedReply(int timeoutMs, const std::function<ReplyProgress(const std::string& piece)>& judge,
                                          int quietMs)
{
    // taken lives for the whole wait and is captured by reference, so each call sees only the text
    // past the previous call's end.
    size_t taken = 0;
    // Fed only what is new since the last look, so a long reply costs no more than its length.
    return Wait(timeoutMs, std::string(),
                [&judge, &taken](const std::string& text) {
                    const ReplyProgress progress = judge(text.substr(taken));
                    taken = text.size();
                    return progress;
                },
                quietMs);
}

std::string RalvoPrinter::WaitIdentifyReply(int timeoutMs, const std::string& marker, const IdentifyMarkers& answerMarkers,
                                            const std::string& before)
{
    // What came before ended by the printer's silence when the last wait did.
    const bool beforeEndedBySilence = LastWaitEnd == WaitEnd::Inactivity;
    // If the answer is already complete, nothing is read, an empty text comes back and the wait
    // counts as Complete.
    if (IdentifyAnswerComplete(before, answerMarkers)) {
        TimedOut = false;
        LastWaitEnd = WaitEnd::Complete;
        return std::string();
    }
    if (beforeEndedBySilence && IdentifyAnswerWhole(before, answerMarkers, true)) {
        // Whole already, its last line ended by that silence: it stays so ended.
        TimedOut = true;
        return std::string();
    }
    IdentifyAnswerWatch answer(answerMarkers);
    // The watch is seeded with the earlier text, so an answer split across the two waits is judged
    // as one.
    answer.Add(before);
    size_t taken = 0;
    // Fed only what is new since the last look, so a long reply costs no more than its length.
    // An answer that lacks only its last line end is whole once the printer has been quiet a
    // short while.
    return Wait(timeoutMs, marker,
                [&answer, &taken](const std::string& text) {
                    const bool whole = answer.Add(text.substr(taken));
                    taken = text.size();
                    if (whole) return ReplyProgress::Whole;
                    return answer.WholeAtSilence() ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
                },
                kIdentifyAnswerQuietMs);
}

std::string RalvoPrinter::Wait(int timeoutMs, const std::string& marker,
                               const std::function<ReplyProgress(const std::string&)>& judge, int quietMs)
{
    // Zero or less means kDefaultReplyTimeoutMs, which is 2000 ms.
    if (timeoutMs <= 0) timeoutMs = kDefaultReplyTimeoutMs;
    const LinkSettings s = GetLinkSettings();
    ReplyWatch watch(s);
    // Both results start as not timed out and Complete, so only the bound and silence exits below
    // change them.
    TimedOut = false;
    LastWaitEnd = WaitEnd::Complete;
    int64_t lastData = LinkNowMs(s);
    // Reply mode 1 holds for the whole loop, and each exit below is a break that reaches the reset
    // to mode 0.
    SetReplyMode(1);
    std::string text;
    // Each read is looked at once: the marker's search goes on from where the last one stopped.
    ReplyMarkerWatch end(marker);
    ReplyProgress progress = ReplyProgress::Incomplete;
    for (unsigned pass = 1;; ++pass) {
        // Every 16th pass also sleeps 5 ms after serving the pump, so an idle wait does not spin.
        if (pass % 16 == 0) {
            if (s.pump) s.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (s.pump) s.pump();
        std::string piece = ReadChunk();
        if (!piece.empty()) {
            text += piece;
            // Done once the marker, a CR and at least one more character have come.
            if (end.Seen(text)) break;
            // The marker is tested before the judge, and lastData moves only for data that did not
            // end the wait.
            if (judge) {
                progress = judge(text);
                if (progress == ReplyProgress::Whole) break;
            }
            lastData = LinkNowMs(s);
        }
        // Bounds are checked on every pass, empty reads included, and record their own end in
        // LastWaitEnd; TimedOut stays false for them.
        if (watch.Over(text.size(), PeerClosed())) {
            LastWaitEnd = watch.End();
            break;
        }
        // A reply that is whole but for its last line end needs only a short quiet.
        const int silence =
            progress == ReplyProgress::WholeIfQuiet && quietMs > 0 && quietMs < timeoutMs ? quietMs : timeoutMs;
        // With timeoutMs 2000 and quietMs 1000, a WholeIfQuiet reply ends after 1000 ms of
        // silence. A quietMs of 0, or of 2000 or more, keeps 2000.
        if (LinkNowMs(s) - lastData >= silence) {
            TimedOut = true;
            LastWaitEnd = WaitEnd::Inactivity;
            break;
        }
    }
    SetReplyMode(0);
    return text;
}

std::string RalvoPrinter::ReadOnce()
{
    // Once the program is closing nothing more is read: the exchange is ending.
    if (LinkShuttingDown()) return std::string();
    std::string piece = ReadChunk();
    // The second read happens only when the first brought nothing, the printer has not closed and
    // the program is not closing.
    if (piece.empty() && !PeerClosed() && !LinkShuttingDown()) piece = ReadChunk();
    return piece;
}

std::string RalvoPrinter::ReadAll() { return ReadUntilQuiet(false); }

std::string RalvoPrinter::ReadUntilIdle() { return ReadUntilQuiet(true); }

std::string RalvoPrinter::ReadUntilQuiet(bool endAtGapAfterData)
{
    const LinkSettings s = GetLinkSettings();
    ReplyWatch watch(s);
    // Inactivity is the normal end here and only a bound replaces it; TimedOut is not touched.
    LastWaitEnd = WaitEnd::Inactivity;
    const int quietMs = s.idleQuietMs > 0 ? s.idleQuietMs : kIdleQuietMs;
    const int gapMs = s.idleGapMs > 0 ? s.idleGapMs : kIdleGapMs;
    std::string text;
    // The silence counts in time from the start or the last data, however long each read waits.
    int64_t lastData = LinkNowMs(s);
    for (;;) {
        if (s.pump) s.pump();
        std::string piece = ReadChunk();
        if (!piece.empty()) {
            text += piece;
            lastData = LinkNowMs(s);
        }
        if (watch.Over(text.size(), PeerClosed())) {
            LastWaitEnd = watch.End();
            break;
        }
        // ReadUntilIdle switches to the gap once any text has come, while ReadAll always waits the
        // full quiet period. Both fall back to the constants when the settings give zero or less.
        const int silence = endAtGapAfterData && !text.empty() ? gapMs : quietMs;
        if (LinkNowMs(s) - lastData >= silence) break;
    }
    return text;
}
