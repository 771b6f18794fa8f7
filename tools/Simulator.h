// Printer simulator: plays one of the maker's thermal label printers on TCP, on pseudo-terminals (serial and USB
// device nodes) and on the UDP printer search, so that the programs and their tests talk to a real peer.
//
// A Printer receives bytes, splits them into command lines at CR and LF, answers the lines it knows and records
// everything it received. Each endpoint is served by its own thread; every call here is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What a printer answers to the identify query "~B". Thread-safe to change while running.
struct Identity {
  bool bootForm = false;          // boot form: "BOOT V1.00\r\nF/W : <model> <version>\r\n"; plain: "<model> <version>\r\n"
  std::string model = "RL4";
  std::string version = "G1.001";
};

enum class FaultKind {
  None, Silence, Pieces, ByteByByte, Garbage, DropMidReply, StallReader,
  Trickle, RefuseConnections, NeverAccept, Flood, UdpFlood, StopReading
};

// A misbehaviour applied to the replies (and, for DropMidReply and StallReader, to the receiving side).
//   Silence       never answer; everything received is still recorded.
//   Pieces        each reply goes out in pieceSize chunks with pieceDelayMs between them.
//   ByteByByte    each reply goes out one byte at a time with pieceDelayMs between the bytes.
//   Garbage       every reply is replaced by GarbageReply() (a few bytes including a NUL, no line end).
//   DropMidReply  after dropAfter reply bytes (counted from the moment the fault was set, over all replies of the
//                 connection) a TCP connection is closed and a pty stops answering; dropAfter 0 closes at the
//                 first reply without sending anything. With dropAfterReceived > 0 a TCP connection is also
//                 closed (a pty stops answering) once that many bytes have been received since the fault was
//                 set; exactly that many bytes are read and recorded. With resetOnDrop that close is a reset
//                 (as a printer that restarts), sent once what was read is acknowledged.
//   StallReader   the endpoint is not read at all, so the socket or pty buffers fill and the program's writes
//                 stall; setting any other fault resumes reading.
// A pty that stopped answering answers again once a new fault (None included) is set.
//   Trickle           instead of its reply a line is answered with one '.' every trickleDelayMs, for as long
//                     as the fault stands (the end of any reply never comes); nothing more is read meanwhile.
//   RefuseConnections TCP connections are accepted and reset at once; those already open when the fault is set
//                     are reset too (within a poll slice, without reading what waits on them).
//   NeverAccept       TCP listeners take no more connections: their queue is filled and shrunk to one, so
//                     a new connect hangs unanswered until the fault is lifted.
//   Flood             a line is answered with floodLine (CR LF after it) over and over, as fast as the
//                     peer takes it, for as long as the fault stands.
//   UdpFlood          a search question is answered with the answer datagram every udpFloodGapMs, for as
//                     long as the fault stands.
//   StopReading       a printer with a small buffer that stops taking data: a TCP connection's receive buffer is
//                     cut to receiveBufferBytes, and once stopReadingAfter bytes have been read since the fault
//                     was set the endpoint (TCP or pty) reads no more, so most of what the program sends next
//                     stays unacknowledged (connections made while the fault stands have the small buffer from
//                     their start). Setting any other fault resumes reading.
struct Fault {
  FaultKind kind = FaultKind::None;
  size_t pieceSize = 3;
  int pieceDelayMs = 20;
  size_t dropAfter = 0;
  size_t dropAfterReceived = 0;
  bool resetOnDrop = false;
  int trickleDelayMs = 100;
  std::string floodLine = std::string(78, 'F');
  int udpFloodGapMs = 1;
  size_t stopReadingAfter = 4096;
  int receiveBufferBytes = 4096;
  // Any kind but StopReading (which uses receiveBufferBytes): > 0 gives TCP connections accepted while the fault
  // stands this receive buffer from their start, as a printer with little memory has.
  int startReceiveBuffer = 0;
  // DropMidReply with resetOnDrop: when set, the reset waits (up to 5 s) until this says the peer has taken the
  // acknowledgement of what was read. On a busy machine the system may deliver a reset before an acknowledgement
  // sent just ahead of it (they can leave from different processors), and the peer then never takes it.
  std::function<bool()> acknowledgementTaken = nullptr;
};

// Replies cut into pieces with pauses between them, set apart from the faults: the cuts shape every reply sent
// while the fault is None (a reply delay still comes first).
//   after       fixed cuts: a reply is cut right after the first place each of these texts occurs in it, with
//               pauseMs after each cut.
//   random      random cuts: each reply (of two bytes or more) is cut at minCuts to maxCuts places (as many as
//               it has room for), each piece followed by a pause of 0 to maxPauseMs ms, all drawn from a
//               generator seeded with seed when the cuts are set; the same seed and the same exchanges, in the
//               same order, cut the same way.
struct ReplyCuts {
  std::vector<std::string> after;
  int pauseMs = 20;
  bool random = false;
  uint64_t seed = 0;
  size_t minCuts = 1;
  size_t maxCuts = 4;
  int maxPauseMs = 3;

  // Random cuts from seed: 1 to maxCuts places a reply, pauses of 0 to maxPauseMs ms.
  static ReplyCuts Random(uint64_t seed, size_t maxCuts, int maxPauseMs) {
    ReplyCuts cuts;
    cuts.random = true;
    cuts.seed = seed;
    cuts.maxCuts = maxCuts;
    cuts.maxPauseMs = maxPauseMs;
    return cuts;
  }
  // Random cuts as a slow printer answers: 2 to 12 pieces with pauses of up to 40 ms between them, a short
  // answer still whole within half a second.
  static ReplyCuts Slow(uint64_t seed) { return Random(seed, 11, 40); }
};

// The identify answer of an identity, in its boot or plain form.
std::string IdentifyReply(const Identity& identity);
// The bytes a printer with the Garbage fault answers instead of its reply.
std::string GarbageReply();

class Printer {  // one simulated printer; several endpoints may serve it
 public:
  Printer();
  ~Printer();  // stops every endpoint and joins its threads
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void SetIdentity(const Identity& identity);
  Identity GetIdentity() const;

  // Reply table: a command line (without CR/LF, e.g. "~B", "^XGET,CONFIG", "~S,CHECK") -> exact reply bytes.
  // A line set here keeps its reply when the identity changes later.
  void SetReply(const std::string& line, const std::string& reply);
  void RemoveReply(const std::string& line);  // the line is then left to the handler (or not answered)
  // Dynamic replies: called for every received line not in the table; std::nullopt means no reply.
  // SetHandler replaces every handler added so far.
  // Runs on the endpoint's thread, without any lock of the printer held.
  void SetHandler(std::function<std::optional<std::string>(const std::string& line)> handler);
  // Adds a handler after those already there; the first one that answers a line wins. Each area of the
  // command language adds its own.
  void AddHandler(std::function<std::optional<std::string>(const std::string& line)> handler);
  // Called for every non-empty command line received, before it is answered (endpoint thread, no lock held).
  void SetLineObserver(std::function<void(const std::string& line)> observer);
  void SetFault(const Fault& fault);
  void SetReplyDelayMs(int ms);  // pause before answering (default 0: answer at once)
  // Every reply goes out without the line end that closes it (its last CRs and LFs), as a printer that ends
  // its answers by falling silent: "\r\n02" for "\r\n02\r\n". An empty reply stays empty.
  void SetNoFinalLineEnd(bool bare);
  void SetReplyCuts(const ReplyCuts& cuts);  // ReplyCuts{} sends replies whole again
  // Where the last reply sent with cuts was cut: the byte offsets at which its pieces after the first begin.
  std::vector<size_t> LastReplyCuts() const;

  // Endpoints.
  // TCP listener on address:port (port 0 picks a free one); returns the bound port, 0 on failure.
  uint16_t ListenTcp(const std::string& address = "127.0.0.1", uint16_t port = 0);
  // New pseudo-terminal; returns the slave path (e.g. /dev/pts/7), "" on failure. The simulator keeps a slave
  // descriptor open itself (so the master never sees a hang-up when the program closes its descriptor), puts
  // the line in raw mode, and serves the master side.
  std::string OpenPty();
  // Serial settings the program applied on the pty (read from the master side). Valid for the last OpenPty();
  // all zero when no pty is open. The Linux pty driver forces 8 data bits and no parity whatever the program
  // sets, so dataBits and parity always read 8 and 'N' there; baud, stop bits, IXON and raw mode are the
  // program's own.
  struct LineSettings {
    int baud = 0;
    int dataBits = 0;
    char parity = 0;   // 'N', 'E' or 'O'
    int stopBits = 0;
    bool xonXoff = false;  // IXON
    bool raw = false;      // no canonical mode, echo, signals, output processing or CR/LF translation
  };
  LineSettings PtyLineSettings() const;

  // UDP printer search: binds bindAddress:port with SO_REUSEADDR (several simulators may bind the same port; port
  // 0 picks a free one, see SearchPort) and answers every datagram that is exactly "Where is Ralvo Printer?" with
  // one answer datagram sent from a second socket bound to answerFrom:0, to the sender's address and port.
  // Returns false when a bind fails. Search datagrams are counted, not recorded with the received bytes.
  bool ListenSearch(const std::string& bindAddress, uint16_t port, const std::string& answerFrom);
  uint16_t SearchPort() const;                         // port of the last successful ListenSearch, 0 when none
  void SetSearchAnswer(const std::string& raw);        // replaces the whole answer datagram (raw bytes)
  void SetSearchTcpPort(const std::string& portText);  // fifth line of the default answer (default "9100")
  void SetSearchAnswerDelayMs(int ms);                 // answer the question this long after it came (default 0)
  std::string SearchAnswer() const;                    // the answer datagram as it would be sent now
  int SearchQuestionsSeen() const;

  // Recording.
  std::string Received() const;                            // every byte received on all endpoints, in order
  std::vector<std::string> ReceivedPerConnection() const;  // one entry per TCP connection / pty, in order opened
  std::vector<std::string> Lines() const;                  // every non-empty command line received, in order
  // Forgets the bytes and lines recorded so far. A connection still open gets a new entry in
  // ReceivedPerConnection when its next bytes arrive.
  void ClearReceived();
  size_t ConnectionCount() const;  // TCP connections accepted so far (not reset by ClearReceived)
  // TCP connections whose serving has ended (the peer closed or reset it, a fault dropped it, or Stop); every
  // byte such a connection brought is recorded by then.
  size_t ConnectionsEnded() const;
  size_t ConnectionsReset() const;  // TCP connections that ended reset by the program (a read failed with ECONNRESET)
  bool WaitForReceived(size_t bytes, int timeoutMs) const;  // until at least that many bytes were recorded
  bool WaitForLine(const std::string& line, int timeoutMs) const;
  bool WaitForConnections(size_t count, int timeoutMs) const;
  // Until at least that many TCP connections have ended (see ConnectionsEnded): all the program sent on them is
  // recorded by then.
  bool WaitForConnectionsEnded(size_t count, int timeoutMs) const;

  // Stops every endpoint: closes listeners, connections and ptys and joins all threads. Endpoints may be opened
  // again afterwards; settings and recordings stay.
  void Stop();

  // Firmware transfers.
  // After the line "~O" followed by the line "RALVO_FW_MARK_STRING," a connection is recorded raw for the rest
  // of its life: no more line splitting and no answers. After the line "~@MW" it is recorded raw until the
  // bytes "~Z" followed by CR or LF, which count as the line "~Z" again.
  // Reading is throttled to this many bytes per second per connection (0: as fast as they come). The
  // sender is held back once the socket or pty buffers are full.
  void SetReadRate(size_t bytesPerSecond);
  struct Arrival {
    int64_t microseconds = 0;  // steady clock when the bytes were read
    size_t totalBytes = 0;     // bytes of that connection recorded so far
  };
  // One entry per read of the connection (index as in ReceivedPerConnection).
  std::vector<Arrival> ArrivalsOfConnection(size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
