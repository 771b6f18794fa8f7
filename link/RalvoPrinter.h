// The printer object: the one way the rest of the program talks to a printer. Every unit that
// talks to printers holds its own; they share the remembered connection.
#pragma once

#include "link/IdentifyAnswer.h"
#include "link/LinkState.h"
#include "link/QXweb.h"
#include "link/ReplyWatch.h"

#include <functional>
#include <string>
#include <vector>

// Throwing away what a port holds: the quiet gap that ends it, and its bounds in time and size.
constexpr int kDiscardQuietMs = 20;
constexpr int kDiscardTotalMs = 500;
constexpr size_t kDiscardSizeLimit = 64 * 1024;

class RalvoPrinter {
public:
    RalvoPrinter() = default;
    RalvoPrinter(const RalvoPrinter&) = delete;
    RalvoPrinter& operator=(const RalvoPrinter&) = delete;

    // Opens; each records the remembered connection first while RememberConnection is set.
    int OpenByNumber(unsigned char number);
    int OpenByName(const std::string& name);
    int OpenNetwork(const std::string& address, int port);
    int OpenUsb(const std::string& name);
    int SetBaudRate(int baud);
    int Reopen();
    // False when a spooler job could not be finished (refused or aborted by the server): what
    // was sent on it did not reach the printer.
    bool ClosePort();

    long SendCommand(const std::string& text);   // the text followed by CR LF
    long SendByte(unsigned char byte);
    long SendBuffer(const char* data, long length);
    // The pieces of a long stream (a file, a firmware image): as SendBuffer, but over TCP a piece
    // counts once the connection took it, without waiting for the printer to acknowledge it;
    // ConfirmDelivery then confirms the whole stream once, so the printer's delayed
    // acknowledgements are not waited for piece by piece.
    long SendStream(const char* data, long length);
    // True once the printer has acknowledged everything sent since the port was opened (TCP); for
    // other ports true. False on a reset, after a failed send, when nothing more was
    // acknowledged for the send time-out, or when the program closes or the thread is stopped.
    // progress (when given) is told DeliveredBytes as the printer acknowledges more meanwhile,
    // from what the wait reads anyway, so a row can follow a slow printer.
    bool ConfirmDelivery(const DeliveryProgress& progress = {});
    // The bytes sent since the port was opened that reached the printer (TCP: that it
    // acknowledged).
    size_t DeliveredBytes() const { return Web.Com.DeliveredBytes(); }

    std::string GetPortKind() const { return PortKind; }
    std::string GetPortLabel() const;
    std::string GetUsbPortNumber() const;

    std::vector<std::string> ListUsbPrinters();
    std::vector<std::string> ListDriverPrinters(const std::string& filter);
    std::vector<std::string> ListComPorts();
    std::vector<std::string> ListNetworkPrinters();

    // Reply reading.
    // Waits for the marker followed by a CR and one more character, or for timeoutMs without
    // data (0 or less means 2000 ms); gives everything received. The wait also ends when the
    // printer closes, at the total-time and size bounds of the link settings, and when the
    // program shuts down; LastWaitEnd says how it ended. The silence counts from the last data
    // that came, and the user interface is served between reads (each waits briefly, on every
    // kind of port), so a wait ends within moments of its time-out on any link.
    std::string WaitReply(int timeoutMs, const std::string& marker);
    // Waits as WaitReply does, for a reply whose end no single marker tells (a listing whose last
    // line may be cut anywhere, and whose end text may occur earlier in it): whole is given each
    // piece as it arrives, only what is new, and says whether the reply so far is all there; the
    // wait ends as soon as it does.
    std::string WaitWholeReply(int timeoutMs, const std::function<bool(const std::string& piece)>& whole);
    // As WaitWholeReply, with a judge that can also say the reply is whole but for its last line
    // end (ReplyProgress::WholeIfQuiet): while it says so, quietMs of silence (when shorter than
    // timeoutMs) ends the wait as its inactivity time-out would. A wait that ends at the printer's
    // silence (LastWaitEnd Inactivity) leaves the caller to judge the reply with its last line
    // ended by that silence.
    std::string WaitJudgedReply(int timeoutMs, const std::function<ReplyProgress(const std::string& piece)>& judge,
                                int quietMs);
    // One read, and a second when the first brought nothing; nothing once the program is closing.
    std::string ReadOnce();
    // Reading the answer to the identify query: serves the user interface while it waits and ends
    // at once when the program shuts down. It waits as WaitReply does and also ends as soon
    // as what came before (an earlier wait's text) and what came now hold a whole identify answer
    // whose boot form ends at a line holding one of the caller's answer markers
    // (IdentifyAnswerComplete); when what came before already does, it reads nothing (also when
    // that earlier wait ended at the printer's silence with an answer whole but for its last line
    // end: LastWaitEnd then stays Inactivity). An answer whole but for its last line end ends the
    // wait after kIdentifyAnswerQuietMs of silence (LastWaitEnd Inactivity; IdentifyAnswerWhole
    // judges it).
    std::string WaitIdentifyReply(int timeoutMs, const std::string& marker, const IdentifyMarkers& answerMarkers,
                                  const std::string& before = std::string());
    // Read until the port has been silent for the link settings' idleQuietMs (ReadUntilIdle: or
    // for idleGapMs after data came), counted in time from the last data, or a bound ends the
    // wait (LastWaitEnd says which). The user interface is served between reads.
    std::string ReadAll();
    std::string ReadUntilIdle();
    void SetReplyMode(int mode) { Web.SetReplyMode(mode); }
    // One read of at most 2048 bytes, as text up to its first zero byte.
    std::string ReadChunk();
    // Throws away what the open port already holds (an answer left from an earlier exchange):
    // ends at the first quiet gap of quietMs, or at the bounds below; serves the user interface
    // meanwhile and reads nothing once the program is closing. Gives the bytes dropped.
    size_t DiscardPending(int quietMs = kDiscardQuietMs);
    // Reads as DiscardPending does and gives what it read: the rest of a reply that comes right
    // after the part a wait ended at (on a serial line a reply wait takes one byte a read).
    std::string ReadPending(int quietMs = kDiscardQuietMs);

    bool IsOpen() const { return Web.Com.IsOpen(); }
    // True once the printer closed the connection that is open now.
    bool PeerClosed() const { return Web.Com.PeerClosed; }
    // The bytes the last send put on the wire (a failed send may have put some).
    size_t LastSentBytes() const { return Web.Com.LastWriteTaken; }
    // Why the last open failed at its device file (error 0 when it did not fail there).
    const platform::OpenFailure& LastOpenFailure() const { return Web.Com.LastOpenFailure; }

    QXweb Web;
    bool CloudFw = true;
    std::string Dpi = "200";
    std::string Emulation = "Auto";
    std::string Model;
    std::string FirmwareVersion;
    std::string PortKind;
    std::string PortLabel;
    std::string IdentifyText;
    bool RememberConnection = true;
    unsigned char ByteBuffer = 0;
    std::vector<std::string> ComPortList;
    bool TimedOut = false;
    WaitEnd LastWaitEnd = WaitEnd::Complete;

private:
    std::string ReadUntilQuiet(bool endAtGapAfterData);
    std::string Wait(int timeoutMs, const std::string& marker, const std::function<ReplyProgress(const std::string&)>& judge,
                     int quietMs);
};

// The largest piece one read takes.
constexpr size_t kReadChunkSize = 2048;
// The inactivity time-out a reply wait uses when given none.
constexpr int kDefaultReplyTimeoutMs = 2000;
// The silence that ends an identify answer whole but for its last line end (the tail wait that
// follows the first line of the answer is as long).
constexpr int kIdentifyAnswerQuietMs = 1000;

// The port name OpenByName opens for a name holding "COM": the name up to the first character
// at or after its sixth that is not a digit ("COM10 (USB)" gives "COM10").
std::string ComPortNameOf(const std::string& name);
