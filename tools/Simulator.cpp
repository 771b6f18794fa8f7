/*
 * Simulates a line-oriented printer over TCP connections, pseudo-terminals and a UDP search
 * question, with faults that can be injected to test clients. Printer forwards to Impl: settings
 * and recordings sit under mu, and endpoints (listeners, workers, pty ends, filler sockets) sit
 * under endpointsMu. Each endpoint thread runs Serve, which reads and records bytes, splits them
 * into lines in HandleBytes, looks each line up through Answer and writes the reply through
 * SendReply under the current fault. SetFault bumps faultGeneration so that sessions restart their
 * per-fault counters. Stop wakes every thread through the wake pipe, joins listeners before
 * workers, closes pty ends and then clears stopping so the printer can be started again.
 */
#include "tools/Simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace sim {
namespace {

constexpr char kSearchQuestion[] = "Where is Ralvo Printer?";
// The length without the terminating NUL; SearchLoop accepts only datagrams of exactly this many
// bytes.
constexpr size_t kSearchQuestionLength = sizeof(kSearchQuestion) - 1;
// Upper bound for one poll, so loops recheck stopping and the fault at least this often.
constexpr int kPollSliceMs = 50;
// Nap length while a reader is stalled or a pty has no slave open.
constexpr int kStallSliceMs = 20;
constexpr int kResumedReceiveBuffer = 1 << 20;  // a receive buffer cut by StopReading grows to this once lifted

// Replies the printer gives without being told. Each entry renders its reply from the identity; SetIdentity
// renders them again. Add further built-in commands here.
struct DefaultReply {
  const char* line;
  std::string (*compose)(const Identity&);
};
const DefaultReply kDefaultReplies[] = {
    {"~B", &IdentifyReply},
};

// Fourth line of the search answer: twelve binary bytes (holding CR, LF and NUL on purpose) and a text.
const char kSearchBinary[12] = {'\r', '\n', '\0', '\x01', '\xC0', '\xA8', '\x01', '\x64', '\n', '\r', '\0', '\xFF'};
constexpr char kSearchBinaryTail[] = "255.255.255.0";
constexpr char kSearchMac[] = "00-11-22-33-44-55";
constexpr char kSearchName[] = "RalvoPrinter";

// Fills out with the port in network order; returns false when text is not dotted IPv4.
bool ParseIPv4(const std::string& text, uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &out->sin_addr) == 1;
}

// Returns the port the kernel actually bound, so a request for port 0 reports the chosen port;
// returns 0 on failure.
uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// Read-modify-write keeps the other flags; this is used on the pty master so that Serve's reads
// never block.
void SetFlags(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Maps a termios speed constant to its bits per second; returns -1 for any speed not in the table.
int BaudOf(speed_t s) {
  static const std::pair<speed_t, int> kTable[] = {
      {B0, 0},         {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
      {B150, 150},     {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},
      {B1800, 1800},   {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
      {B38400, 38400}, {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
      {B921600, 921600}};
  for (const auto& e : kTable)
    if (e.first == s) return e.second;
  return -1;
}

}  // namespace

// With bootForm set, a boot banner comes before the line: model "X" with version "1.2" gives "BOOT
// V1.00\r\nF/W : X 1.2\r\n".
std::string IdentifyReply(const Identity& identity) {
  const std::string text = identity.model + " " + identity.version + "\r\n";
  return identity.bootForm ? "BOOT V1.00\r\nF/W : " + text : text;
}

std::string GarbageReply() {
  // No CR or LF (no reply wait sees a line end) and no XON/XOFF (a serial line with IXON would stop).
  return std::string("\xA5\x5A\x00\xFF\x7E\x81\x3C\xC3\x96\x02", 10);
}

struct Printer::Impl {
  using Handler = std::function<std::optional<std::string>(const std::string&)>;
  using Observer = std::function<void(const std::string&)>;

  // One TCP connection or pty as seen by its serving thread.
  struct Session {
    int id = 0;
    int fd = -1;
    bool pty = false;
    std::string partial;            // bytes of a line whose CR or LF has not come yet
    uint64_t faultGeneration = 0;   // counters below restart when the fault changes
    // Reply bytes sent under the current fault; DropMidReply cuts the reply that reaches
    // dropAfter.
    size_t replyBytes = 0;
    // Bytes read under the current fault, compared with stopReadingAfter and dropAfterReceived.
    size_t receivedBytes = 0;
    bool muted = false;             // pty after DropMidReply
    // Firmware transfers (see SetReadRate and the raw modes in the header).
    int rawMode = 0;                // 0 lines, 1 raw to the end, 2 raw until "~Z"
    // The previous line, so a firmware mark switches to raw mode only right after "~O".
    std::string lastLine;
    std::string rawTail;            // last bytes seen in raw mode 2
    // Start of the read-rate window in microseconds, -1 while no rate applies; throttleBytes
    // counts what was read since then.
    int64_t throttleStartUs = -1;
    size_t throttleBytes = 0;
    uint64_t smallBufferGeneration = 0;  // fault generation whose receive buffer was applied
  };
  // Serves one TCP connection after another: a new connection goes to a worker that waits for one, since
  // starting a thread can take a second on a busy machine (with the sanitizers), longer than a reader waits
  // for a printer's first byte.
  struct Worker {
    std::thread thread;
    int fd = -1;  // the connection to serve next, -1 while it waits for one (under endpointsMu)
    int id = 0;
  };
  struct PtyEnds {
    // Both ends stay open until Stop; holding the slave here is what keeps the master's reads from
    // failing between clients.
    int master = -1;
    int slave = -1;
  };

  // Settings and recordings, under mu.
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  Identity identity;
  // Exact received line to reply; it is consulted before any handler.
  std::map<std::string, std::string> table;
  // Lines set or removed through SetReply or RemoveReply; SetIdentity leaves their table entries
  // alone.
  std::set<std::string> userLines;
  // Replaced as a whole, never changed in place, so Answer can call a snapshot outside mu.
  std::shared_ptr<const std::vector<Handler>> handlers;
  std::shared_ptr<const Observer> observer;
  Fault fault;
  // Starts at 1, so a new Session's 0 differs and its counters reset on the first CurrentFault.
  uint64_t faultGeneration = 1;
  int replyDelayMs = 0;
  bool noFinalLineEnd = false;
  ReplyCuts cuts;
  // Reseeded by SetReplyCuts, so the same seed repeats the same random cuts.
  std::mt19937_64 cutDraws;
  std::vector<size_t> lastCuts;
  std::optional<std::string> searchAnswer;
  std::string searchTcpPort = "9100";
  int searchQuestions = 0;
  int searchAnswerDelayMs = 0;
  uint16_t searchPort = 0;
  std::string received;
  // Session id paired with all bytes it sent, in session order; the position here is the index
  // ArrivalsOfConnection takes.
  std::vector<std::pair<int, std::string>> perConnection;
  std::vector<std::string> lines;
  size_t connections = 0;
  size_t connectionsEnded = 0;
  size_t resets = 0;
  int nextSessionId = 1;
  size_t readRate = 0;
  std::map<int, std::vector<Printer::Arrival>> arrivals;

  // Endpoints, under endpointsMu.
  std::mutex stopMu;  // serialises Stop()
  mutable std::mutex endpointsMu;
  std::atomic<bool> stopping{false};
  int wake[2] = {-1, -1};  // readable while stopping
  std::vector<std::thread> endpointThreads;
  // unique_ptr in a list keeps each Worker at a fixed address while its thread holds a pointer to
  // it.
  std::list<std::unique_ptr<Worker>> workers;
  std::condition_variable workerWake;  // a worker got a connection, or we stop
  std::vector<PtyEnds> ptys;
  // Master of the newest pty, read by PtyLineSettings.
  int lastPtyMaster = -1;

  Impl() {
    // On failure both ends are -1; poll ignores a negative descriptor, so threads then rely only
    // on stopping and their poll timeouts.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    // Renders each default reply from the default identity.
    for (const auto& d : kDefaultReplies) table[d.line] = d.compose(identity);
  }
  ~Impl() {
    if (wake[0] >= 0) close(wake[0]);
    if (wake[1] >= 0) close(wake[1]);
  }

  // Sleeps up to ms; true when the printer is stopping.
  bool Nap(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping) {
      // Rounded up: a pause never ends before its time.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{wake[0], POLLIN, 0};
      // Each slice lasts at most one second and ends early once the wake pipe turns readable.
      poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs * 20)));
    }
    return stopping.load();
  }

  Fault CurrentFault(Session& s) {
    std::lock_guard<std::mutex> lock(mu);
    // The first call after SetFault restarts the counters. For example, with dropAfter 10 and 6
    // bytes sent, 4 remain; under a new fault, 10 remain again.
    if (s.faultGeneration != faultGeneration) {
      s.faultGeneration = faultGeneration;
      s.replyBytes = 0;
      s.receivedBytes = 0;
      s.muted = false;
    }
    return fault;
  }

  int NewSession(bool tcp) {
    std::lock_guard<std::mutex> lock(mu);
    // Ids only grow, so sessions stay distinct after ClearReceived.
    const int id = nextSessionId++;
    perConnection.emplace_back(id, std::string());
    if (tcp) ++connections;
    changed.notify_all();
    return id;
  }

  void Record(int id, const char* data, size_t n) {
    std::lock_guard<std::mutex> lock(mu);
    received.append(data, n);
    // The search starts at the newest entries; after ClearReceived the entry is missing and is
    // created again.
    auto it = std::find_if(perConnection.rbegin(), perConnection.rend(),
                           [id](const std::pair<int, std::string>& e) { return e.first == id; });
    size_t total = n;
    if (it == perConnection.rend()) {
      perConnection.emplace_back(id, std::string(data, n));
    } else {
      it->second.append(data, n);
      // Arrivals hold running totals per session: reads of 3 and then 5 bytes record 3 and then 8.
      total = it->second.size();
    }
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    arrivals[id].push_back({us, total});
    changed.notify_all();
  }

  void RecordLine(const std::string& line) {
    std::shared_ptr<const Observer> o;
    {
      std::lock_guard<std::mutex> lock(mu);
      lines.push_back(line);
      changed.notify_all();
      o = observer;
    }
    // The observer runs outside mu, so it may call back into Printer without deadlocking on the
    // non-recursive mutex.
    if (o && *o) (*o)(line);
  }

  // The reply table first, then the handlers in the order they were added.
  std::optional<std::string> Answer(const std::string& line) {
    std::shared_ptr<const std::vector<Handler>> hs;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto it = table.find(line);
      if (it != table.end()) return it->second;
      // Handlers run from this snapshot after mu is released, so a handler may itself call Printer
      // setters.
      hs = handlers;
    }
    if (!hs) return std::nullopt;
    for (const auto& h : *hs) {
      if (!h) continue;
      if (auto reply = h(line)) return reply;
    }
    return std::nullopt;
  }

  // Writes all bytes, waiting while the peer's buffer is full; false when the endpoint failed or we stop.
  bool WriteAll(const Session& s, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a pty uses a plain write.
      ssize_t w = s.pty ? write(s.fd, data + done, n - done) : send(s.fd, data + done, n - done, MSG_NOSIGNAL);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // A zero-byte or EAGAIN write waits up to one slice for room, or for the wake pipe.
      pollfd p[2] = {{s.fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
      if (poll(p, 2, kPollSliceMs) < 0 && errno != EINTR) return false;
      if (stopping || p[1].revents) return false;
      if (p[0].revents & (POLLERR | POLLNVAL)) return false;
    }
    return true;
  }

  // Sends one reply under the current fault; false when the session must end.
  bool SendReply(Session& s, const std::string& reply) {
    // Also restarts the session's counters when the fault changed since the last call.
    const Fault f = CurrentFault(s);
    int delay;
    bool bare;
    {
      std::lock_guard<std::mutex> lock(mu);
      delay = replyDelayMs;
      bare = noFinalLineEnd;
    }
    // Silence and a muted pty swallow the reply but keep the session going.
    if (f.kind == FaultKind::Silence || s.muted) return true;
    if (delay > 0 && Nap(delay)) return false;
    if (f.kind == FaultKind::Trickle || f.kind == FaultKind::Flood) return Stream(s, f);

    std::string bytes = f.kind == FaultKind::Garbage ? GarbageReply() : reply;
    // Strips every trailing CR and LF, so "OK\r\n" goes out as "OK".
    if (bare) {
      while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) bytes.pop_back();
    }
    size_t chunk = bytes.size();
    int gap = 0;
    if (f.kind == FaultKind::Pieces) {
      // At least 1, so a pieceSize of 0 cannot loop forever. For example, pieceSize 4 on 10 bytes
      // sends 4, 4 and 2, with a gap before the second and third pieces.
      chunk = std::max<size_t>(1, f.pieceSize);
      gap = f.pieceDelayMs;
    } else if (f.kind == FaultKind::ByteByByte) {
      chunk = 1;
      gap = f.pieceDelayMs;
    }
    bool drop = false;
    if (f.kind == FaultKind::DropMidReply) {
      // room is what may still go out before dropAfter: with dropAfter 5 and 3 bytes sent, 2 bytes
      // of this reply go out and the session then drops.
      const size_t room = f.dropAfter > s.replyBytes ? f.dropAfter - s.replyBytes : 0;
      // >= also treats a reply that ends exactly at the limit as dropped.
      if (bytes.size() >= room) {
        bytes.resize(room);
        drop = true;
      }
    }
    // Reply cuts apply only while no fault is set.
    if (f.kind == FaultKind::None) {
      std::vector<std::pair<size_t, int>> pieces = CutsOf(bytes);
      if (!pieces.empty()) return SendCut(s, bytes, pieces);
    }
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
      if (pos > 0 && gap > 0 && Nap(gap)) return false;
      const size_t n = std::min(chunk, bytes.size() - pos);
      if (!WriteAll(s, bytes.data() + pos, n)) return false;
      s.replyBytes += n;
    }
    if (drop) {
      // A TCP session ends and Serve closes its socket; a pty goes mute until the fault changes,
      // because CurrentFault clears muted then.
      if (!s.pty) return false;
      s.muted = true;
    }
    return true;
  }

  // Where a reply is cut under the current ReplyCuts, and the pause after each cut, in order; empty when it goes
  // out whole.
  std::vector<std::pair<size_t, int>> CutsOf(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::pair<size_t, int>> out;
    if (cuts.random && bytes.size() >= 2) {
      // The cut count is kept within 1..size-1. For example, 10 bytes with minCuts 0 and maxCuts
      // 20 give most 9 and least 1, so 1 to 9 cuts.
      const size_t most = std::max<size_t>(1, std::min(cuts.maxCuts, bytes.size() - 1));
      const size_t least = std::min(most, std::max<size_t>(1, cuts.minCuts));
      const size_t count = least + static_cast<size_t>(cutDraws() % (most - least + 1));
      std::set<size_t> places;
      while (places.size() < count) places.insert(1 + static_cast<size_t>(cutDraws() % (bytes.size() - 1)));
      for (size_t at : places) {
        const int pause = cuts.maxPauseMs > 0 ? static_cast<int>(cutDraws() % (cuts.maxPauseMs + 1)) : 0;
        out.emplace_back(at, pause);
      }
    } else if (!cuts.after.empty()) {
      std::set<size_t> places;
      for (const auto& text : cuts.after) {
        // Empty text never matches, and a cut at the very end is skipped: after "OK" in "OK\r\n"
        // the cut is at 2.
        const size_t at = text.empty() ? std::string::npos : bytes.find(text);
        if (at != std::string::npos && at + text.size() < bytes.size()) places.insert(at + text.size());
      }
      for (size_t at : places) out.emplace_back(at, cuts.pauseMs);
    }
    // lastCuts keeps the last reply that was cut; replies sent whole leave it as it was.
    if (!out.empty()) {
      lastCuts.clear();
      for (const auto& c : out) lastCuts.push_back(c.first);
    }
    return out;
  }

  // Sends a reply in the pieces CutsOf chose; false when the session must end.
  bool SendCut(Session& s, const std::string& bytes, const std::vector<std::pair<size_t, int>>& cutsAt) {
    size_t from = 0;
    for (const auto& c : cutsAt) {
      if (!WriteAll(s, bytes.data() + from, c.first - from)) return false;
      s.replyBytes += c.first - from;
      from = c.first;
      if (c.second > 0 && Nap(c.second)) return false;
    }
    if (!WriteAll(s, bytes.data() + from, bytes.size() - from)) return false;
    s.replyBytes += bytes.size() - from;
    return true;
  }

  // Splits received bytes into lines, records them and (unless told not to) answers them; false when the
  // session must end.
  bool HandleBytes(Session& s, const char* data, size_t n, bool answer = true) {
    for (size_t i = 0; i < n; ++i) {
      // After the firmware mark, nothing more is parsed for this session; Serve still records
      // every byte.
      if (s.rawMode == 1) return true;
      if (s.rawMode == 2) {
        // Raw until "~Z" and a line end; the bytes are already recorded.
        s.rawTail.push_back(data[i]);
        // Only the last three bytes are kept, which is enough to find "~Z" and a line end even
        // when they straddle reads.
        if (s.rawTail.size() > 3) s.rawTail.erase(0, s.rawTail.size() - 3);
        const size_t t = s.rawTail.size();
        if (t == 3 && s.rawTail[0] == '~' && s.rawTail[1] == 'Z' && (s.rawTail[2] == '\r' || s.rawTail[2] == '\n')) {
          s.rawMode = 0;
          s.rawTail.clear();
          s.partial.clear();
          s.lastLine = "~Z";
          RecordLine("~Z");
        }
        continue;
      }
      const char c = data[i];
      if (c != '\r' && c != '\n') {
        s.partial.push_back(c);
        continue;
      }
      // Empty lines, as from CR LF pairs, are skipped, so "A\r\nB\n" gives lines A and B.
      if (s.partial.empty()) continue;
      const std::string line = std::move(s.partial);
      s.partial.clear();
      RecordLine(line);
      if (line == "~@MW") {
        s.rawMode = 2;
        s.rawTail.clear();
      } else if (line == "RALVO_FW_MARK_STRING," && s.lastLine == "~O") {
        s.rawMode = 1;
      }
      s.lastLine = line;
      // The line that switched to raw mode gets no reply either.
      if (s.rawMode != 0 || !answer) continue;
      const std::optional<std::string> reply = Answer(line);
      if (reply && !SendReply(s, *reply)) return false;
    }
    return true;
  }

  // Limits the next read to the byte rate; false (after a short nap) when nothing may be read yet.
  bool Throttle(Session& s, size_t* want) {
    size_t rate;
    {
      std::lock_guard<std::mutex> lock(mu);
      rate = readRate;
    }
    if (rate == 0) {
      s.throttleStartUs = -1;
      return true;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    if (s.throttleStartUs < 0) {
      s.throttleStartUs = now;
      s.throttleBytes = 0;
    }
    // Bytes allowed so far minus bytes read: at 1000 B/s, 0.5 s after the start with 400 bytes
    // read, 100 more may be read.
    const double allowed = static_cast<double>(rate) * static_cast<double>(now - s.throttleStartUs) / 1e6 -
                           static_cast<double>(s.throttleBytes);
    if (allowed < 1.0) {
      // A short nap keeps the loop from spinning while the budget is under one byte.
      Nap(2);
      return false;
    }
    *want = std::min(*want, static_cast<size_t>(allowed));
    return true;
  }

  // Serves one TCP connection or pty master until the peer closes, a fault drops it, or we stop.
  void Serve(Session s) {
    char buf[4096];
    while (!stopping) {
      const Fault f = CurrentFault(s);
      // This also resets a connection that was already open, on its next pass.
      if (!s.pty && f.kind == FaultKind::RefuseConnections) {
        const linger reset{1, 0};
        setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        break;
      }
      // Not reading lets the peer's sends fill the socket buffers.
      if (f.kind == FaultKind::StallReader || StopsReading(s, f)) {
        if (Nap(kStallSliceMs)) break;
        continue;
      }
      pollfd p[2] = {{s.fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      const int r = poll(p, 2, kPollSliceMs);
      if (r < 0 && errno != EINTR) break;
      if (stopping || p[1].revents) break;
      if (r <= 0 || p[0].revents == 0) continue;
      if (p[0].revents & POLLNVAL) break;

      size_t want = sizeof(buf);
      if (!Throttle(s, &want)) continue;
      // StopsReading returned false, so receivedBytes is below stopReadingAfter and the
      // subtraction cannot wrap.
      if (f.kind == FaultKind::StopReading) want = std::min(want, f.stopReadingAfter - s.receivedBytes);
      const bool dropOnReceive = f.kind == FaultKind::DropMidReply && f.dropAfterReceived > 0;
      if (dropOnReceive) {
        if (s.receivedBytes >= f.dropAfterReceived) {
          // A pty that already reached its limit stops answering but keeps recording.
          if (!s.pty) {
            if (f.resetOnDrop) ResetAfterAcknowledging(s.fd, f);
            break;
          }
        } else {
          // The read stops exactly at the limit, so later bytes stay unread in the socket.
          want = std::min(want, f.dropAfterReceived - s.receivedBytes);
        }
      }
      const ssize_t n = s.pty ? read(s.fd, buf, want) : recv(s.fd, buf, want, 0);
      // Zero from a pty is not an end of stream; it falls through to the wait below.
      if (n == 0 && !s.pty) break;  // peer closed
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (s.pty) {  // EIO while no slave is open: wait for one
          if (Nap(kStallSliceMs)) break;
          continue;
        }
        if (n < 0 && errno == ECONNRESET) {
          std::lock_guard<std::mutex> lock(mu);
          ++resets;
        }
        break;
      }
      // Recorded before line handling, so bytes that arrive in raw mode are kept as well.
      Record(s.id, buf, static_cast<size_t>(n));
      s.receivedBytes += static_cast<size_t>(n);
      s.throttleBytes += static_cast<size_t>(n);
      if (dropOnReceive && s.receivedBytes >= f.dropAfterReceived) {
        if (!s.pty) {  // the lines that came are recorded, not answered
          HandleBytes(s, buf, static_cast<size_t>(n), false);
          if (f.resetOnDrop) ResetAfterAcknowledging(s.fd, f);
          break;
        }
        s.muted = true;
      }
      if (!HandleBytes(s, buf, static_cast<size_t>(n))) break;
    }
    if (!s.pty) {  // pty ends are closed by Stop()
      close(s.fd);
      std::lock_guard<std::mutex> lock(mu);
      ++connectionsEnded;
      changed.notify_all();
    }
  }

  // DropMidReply with resetOnDrop: acknowledges what was read at once (and, told how to see it, waits until the
  // peer took that acknowledgement), then makes the close a reset.
  void ResetAfterAcknowledging(int fd, const Fault& f) const {
    const int on = 1;
    // Sends the acknowledgement now instead of delaying it, so the peer sees its data taken before
    // the reset.
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
    if (f.acknowledgementTaken) {
      // Waits at most five seconds for acknowledgementTaken, polling every millisecond.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!f.acknowledgementTaken() && std::chrono::steady_clock::now() < until)
        if (Nap(1)) break;
    }
    // A zero linger makes the following close send a reset instead of a normal close.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
  }

  // StopReading: applies the small receive buffer once per fault and says whether the endpoint has read all it
  // reads under the fault.
  bool StopsReading(Session& s, const Fault& f) {
    if (f.kind != FaultKind::StopReading) {
      if (s.smallBufferGeneration != 0) {  // lifted: the buffer a printer that reads on has
        s.smallBufferGeneration = 0;
        const int bytes = kResumedReceiveBuffer;
        setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
      }
      return false;
    }
    // TCP only, and only once per fault generation.
    if (!s.pty && s.smallBufferGeneration != s.faultGeneration) {
      s.smallBufferGeneration = s.faultGeneration;
      const int bytes = std::max(1, f.receiveBufferBytes);
      setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    }
    // True once the session has read all it may under this fault.
    return s.receivedBytes >= f.stopReadingAfter;
  }

  // StopReading: connections set up while it stands get the small receive buffer from the SYN on (the listeners pass
  // it on), so not even the first window is large; lifting it gives later connections a buffer of ordinary size.
  void ApplyListenerReceiveBuffer(int bytes) {
    bytes = std::max(1, bytes);
    std::lock_guard<std::mutex> lock(endpointsMu);
    for (int l : listeners) setsockopt(l, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  }

  void StartConnection(int fd) {
    const int id = NewSession(true);
    // The session id is taken under mu before endpointsMu, so the two locks are never held
    // together here.
    std::lock_guard<std::mutex> lock(endpointsMu);
    if (stopping) {
      close(fd);
      return;
    }
    // An idle worker is reused before a new thread is started.
    for (auto& w : workers) {
      if (w->fd >= 0) continue;
      w->fd = fd;
      w->id = id;
      workerWake.notify_all();
      return;
    }
    workers.push_back(std::make_unique<Worker>());
    Worker* w = workers.back().get();
    w->fd = fd;
    w->id = id;
    w->thread = std::thread([this, w] { ServeConnections(w); });
  }

  void ServeConnections(Worker* w) {
    std::unique_lock<std::mutex> lock(endpointsMu);
    for (;;) {
      // Wakes for a new connection or for stopping; a worker that holds a connection still runs
      // Serve, which returns at once while stopping.
      workerWake.wait(lock, [&] { return w->fd >= 0 || stopping; });
      if (w->fd < 0) return;
      Session s;
      s.id = w->id;
      s.fd = w->fd;
      lock.unlock();
      Serve(std::move(s));  // closes the connection
      lock.lock();
      // Marks the worker idle again under endpointsMu.
      w->fd = -1;
    }
  }

  void AcceptLoop(int listener) {
    while (!stopping) {
      pollfd p[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      const int r = poll(p, 2, kPollSliceMs * 2);
      if (stopping || (r > 0 && p[1].revents)) break;
      if (r <= 0 || !(p[0].revents & POLLIN)) continue;
      // Under NeverAccept the pending connection stays queued; HoldsConnections naps so this does
      // not spin.
      if (HoldsConnections()) continue;
      const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      // A failed accept is ignored, and the next poll tries again.
      if (c >= 0 && !RefusesConnection(c)) StartConnection(c);
    }
    // The listener is forgotten before it is closed, so ApplyListenFault never touches a
    // descriptor number that may be reused.
    ForgetListener(listener);
    close(listener);
  }

  std::string ComposeSearchAnswer() const {
    // A raw answer set with SetSearchAnswer replaces the composed one entirely.
    if (searchAnswer) return *searchAnswer;
    std::string a = "PRINTER\r\n";
    a += identity.model + "\r\n";
    a += std::string(kSearchMac) + "\r\n";
    // Appended with its length, because the table holds NUL bytes.
    a.append(kSearchBinary, sizeof(kSearchBinary));
    a += std::string(kSearchBinaryTail) + "\r\n";
    a += searchTcpPort + "\r\n";
    a += std::string(kSearchName) + "\r\n";
    a += identity.version + "\r\n";
    return a;
  }

  void SearchLoop(int listener, int answerer) {
    char buf[2048];
    while (!stopping) {
      pollfd p[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      const int r = poll(p, 2, kPollSliceMs * 2);
      if (stopping || (r > 0 && p[1].revents)) break;
      if (r <= 0 || !(p[0].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      const ssize_t n = recvfrom(listener, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      // Only a datagram of exactly the question's length and bytes counts; anything else is
      // ignored.
      if (n != static_cast<ssize_t>(kSearchQuestionLength) ||
          std::memcmp(buf, kSearchQuestion, kSearchQuestionLength) != 0)
        continue;
      std::string answer;
      int delayMs = 0;
      {
        std::lock_guard<std::mutex> lock(mu);
        ++searchQuestions;
        answer = ComposeSearchAnswer();
        delayMs = searchAnswerDelayMs;
        changed.notify_all();
      }
      // A slow printer answers a while after the question (Nap ends early when stopping).
      if (delayMs > 0 && Nap(delayMs)) break;
      // Answered from the second socket, bound to answerFrom, back to the sender's address.
      sendto(answerer, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from), len);
      // Returns at once unless the fault is UdpFlood.
      FloodSearch(answerer, from, answer);
    }
    close(listener);
    close(answerer);
  }

  void Stop() {
    std::lock_guard<std::mutex> stopLock(stopMu);
    std::vector<std::thread> endpoints;
    {
      std::lock_guard<std::mutex> lock(endpointsMu);
      // Set under endpointsMu, so StartEndpoint, StartConnection and OpenPty start nothing after
      // this point.
      stopping = true;
      if (wake[1] >= 0) {
        const char b = 'x';
        // One byte leaves the wake pipe readable for every poller until it is drained below.
        [[maybe_unused]] ssize_t w = write(wake[1], &b, 1);
      }
      endpoints.swap(endpointThreads);
    }
    for (auto& t : endpoints) t.join();  // listeners first: they start connections
    std::list<std::unique_ptr<Worker>> connections;
    {
      std::lock_guard<std::mutex> lock(endpointsMu);
      // Workers are taken out and woken; each returns once its current connection ends.
      connections.swap(workers);
      workerWake.notify_all();
    }
    for (auto& w : connections) w->thread.join();
    {
      std::lock_guard<std::mutex> lock(endpointsMu);
      for (const PtyEnds& e : ptys) {
        // Pty ends are closed only after every thread has joined, so no Serve reads a closed
        // descriptor.
        close(e.slave);
        close(e.master);
      }
      ptys.clear();
      lastPtyMaster = -1;
      for (int f : fillers) close(f);
      fillers.clear();
      char drain[16];
      // Drained so that the next run's polls do not wake at once.
      while (wake[0] >= 0 && read(wake[0], drain, sizeof(drain)) > 0) {
      }
      // Cleared last, so the same Printer can listen again after Stop.
      stopping = false;
    }
  }

  // ---- Faults that never end a reply, hold connections off, or flood.
  std::vector<int> listeners;  // under endpointsMu
  std::vector<int> fillers;    // connections that fill the listeners' queues, under endpointsMu

  FaultKind CurrentKind() const {
    std::lock_guard<std::mutex> lock(mu);
    return fault.kind;
  }

  // Trickle and Flood: sends until the fault is lifted, we stop, or the peer goes.
  bool Stream(Session& s, const Fault& f) {
    const std::string line = f.floodLine + "\r\n";
    // Loops while the fault kind is unchanged; a different kind returns true and the session
    // carries on.
    while (CurrentKind() == f.kind) {
      const bool ok = f.kind == FaultKind::Trickle ? WriteAll(s, ".", 1) : WriteAll(s, line.data(), line.size());
      if (!ok) return false;
      if (f.kind == FaultKind::Trickle && Nap(f.trickleDelayMs)) return false;
      if (stopping) return false;
    }
    return true;
  }

  void RememberListener(int fd) {
    std::lock_guard<std::mutex> lock(endpointsMu);
    listeners.push_back(fd);
  }
  void ForgetListener(int fd) {
    std::lock_guard<std::mutex> lock(endpointsMu);
    listeners.erase(std::remove(listeners.begin(), listeners.end(), fd), listeners.end());
  }

  bool HoldsConnections() const {
    if (CurrentKind() != FaultKind::NeverAccept) return false;
    Nap(kStallSliceMs);
    return true;
  }

  // RefuseConnections: resets the connection just accepted.
  bool RefusesConnection(int fd) const {
    if (CurrentKind() != FaultKind::RefuseConnections) return false;
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(fd);
    return true;
  }

  // Entering NeverAccept shrinks every listener's queue to one and fills it; leaving it undoes that.
  void ApplyListenFault(bool hold) {
    std::lock_guard<std::mutex> lock(endpointsMu);
    for (int f : fillers) close(f);
    fillers.clear();
    for (int l : listeners) {
      // listen on a socket that is already listening only changes its backlog.
      listen(l, hold ? 0 : 16);
      if (!hold) continue;
      sockaddr_in a{};
      socklen_t len = sizeof(a);
      if (getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) continue;
      // The first socket connects and takes the queue's place; the second is left pending behind
      // it.
      for (int i = 0; i < 2; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (c < 0) continue;
        connect(c, reinterpret_cast<const sockaddr*>(&a), len);
        fillers.push_back(c);
        if (i == 0) {  // the first one completes and fills the queue
          pollfd p{c, POLLOUT, 0};
          poll(&p, 1, 1000);
        }
      }
    }
  }

  void FloodSearch(int answerer, const sockaddr_in& to, const std::string& answer) {
    Fault f;
    {
      std::lock_guard<std::mutex> lock(mu);
      f = fault;
    }
    // Runs only when UdpFlood was set at the first answer and is still set.
    while (f.kind == FaultKind::UdpFlood && CurrentKind() == FaultKind::UdpFlood) {
      sendto(answerer, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
             sizeof(to));
      // A negative gap counts as 0; Nap returns true only when stopping.
      if (Nap(std::max(0, f.udpFloodGapMs))) return;
    }
  }

  // Registers an endpoint thread; false (and nothing started) while stopping.
  template <typename F>
  bool StartEndpoint(F&& body) {
    std::lock_guard<std::mutex> lock(endpointsMu);
    if (stopping) return false;
    // The thread is registered under endpointsMu, so Stop's swap either sees it or StartEndpoint
    // saw stopping.
    endpointThreads.emplace_back(std::forward<F>(body));
    return true;
  }
};

Printer::Printer() : impl_(std::make_unique<Impl>()) {}

// Stopping first means no endpoint thread outlives impl_.
Printer::~Printer() { impl_->Stop(); }

void Printer::SetIdentity(const Identity& identity) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->identity = identity;
  // Lines set or removed by the user keep their entries.
  for (const auto& d : kDefaultReplies)
    if (!impl_->userLines.count(d.line)) impl_->table[d.line] = d.compose(identity);
}

Identity Printer::GetIdentity() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->identity;
}

void Printer::SetReply(const std::string& line, const std::string& reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->table[line] = reply;
  impl_->userLines.insert(line);
}

void Printer::RemoveReply(const std::string& line) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->table.erase(line);
  // Also marks the line as the user's, so SetIdentity does not bring back a removed default.
  impl_->userLines.insert(line);
}

void Printer::SetHandler(std::function<std::optional<std::string>(const std::string& line)> handler) {
  auto hs = std::make_shared<const std::vector<Impl::Handler>>(1, std::move(handler));
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handlers = std::move(hs);
}

void Printer::AddHandler(std::function<std::optional<std::string>(const std::string& line)> handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Copy on write: a new vector leaves any snapshot that Answer still holds untouched.
  auto hs = impl_->handlers ? std::make_shared<std::vector<Impl::Handler>>(*impl_->handlers)
                            : std::make_shared<std::vector<Impl::Handler>>();
  hs->push_back(std::move(handler));
  impl_->handlers = std::move(hs);
}

void Printer::SetLineObserver(std::function<void(const std::string& line)> observer) {
  auto o = std::make_shared<const Impl::Observer>(std::move(observer));
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->observer = std::move(o);
}

namespace {

// The receive buffer connections accepted under the fault get from their start; 0 for an ordinary one.
int StartReceiveBuffer(const Fault& f) {
  // For example, StopReading with receiveBufferBytes 0 gives 1, and other faults give
  // startReceiveBuffer or 0.
  if (f.kind == FaultKind::StopReading) return std::max(1, f.receiveBufferBytes);
  return std::max(0, f.startReceiveBuffer);
}

}  // namespace

void Printer::SetFault(const Fault& fault) {
  bool wasHolding;
  int hadBuffer;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The old state is captured under mu; the listener changes below run outside it, under
    // endpointsMu.
    wasHolding = impl_->fault.kind == FaultKind::NeverAccept;
    hadBuffer = StartReceiveBuffer(impl_->fault);
    impl_->fault = fault;
    ++impl_->faultGeneration;
  }
  const bool hold = fault.kind == FaultKind::NeverAccept;
  // Listener queues change only on entering or leaving NeverAccept.
  if (hold || wasHolding) impl_->ApplyListenFault(hold);
  // For example, leaving StopReading for None gives listeners the 1 MiB buffer again.
  if (const int bytes = StartReceiveBuffer(fault)) impl_->ApplyListenerReceiveBuffer(bytes);
  else if (hadBuffer > 0) impl_->ApplyListenerReceiveBuffer(kResumedReceiveBuffer);
}

void Printer::SetReplyDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->replyDelayMs = std::max(0, ms);
}

void Printer::SetNoFinalLineEnd(bool bare) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->noFinalLineEnd = bare;
}

void Printer::SetReplyCuts(const ReplyCuts& cuts) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->cuts = cuts;
  // Reseeded on each call, so the same settings give the same random cuts.
  impl_->cutDraws.seed(cuts.seed);
  impl_->lastCuts.clear();
}

std::vector<size_t> Printer::LastReplyCuts() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->lastCuts;
}

uint16_t Printer::ListenTcp(const std::string& address, uint16_t port) {
  sockaddr_in a;
  if (!ParseIPv4(address, port, &a)) return 0;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  const int one = 1;
  // SO_REUSEADDR lets a restarted printer bind the same port again.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return 0;
  }
  const uint16_t bound = BoundPort(fd);
  Impl* impl = impl_.get();
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    // A new listener picks up the current fault's receive buffer, so connections it accepts start
    // small.
    if (const int bytes = StartReceiveBuffer(impl->fault)) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  }
  // Remembered before the thread starts, so a SetFault during start also reaches this listener.
  impl->RememberListener(fd);
  if (bound == 0 || !impl->StartEndpoint([impl, fd] { impl->AcceptLoop(fd); })) {
    impl->ForgetListener(fd);
    close(fd);
    return 0;
  }
  return bound;
}

std::string Printer::OpenPty() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // An empty name means failure, here and in each path below.
  if (master < 0) return "";
  char name[128];
  termios t{};
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof(name)) != 0 ||
      tcgetattr(master, &t) != 0) {
    close(master);
    return "";
  }
  SetFlags(master);
  // Raw mode on the master lets bytes pass both ways unchanged.
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) {
    close(master);
    return "";
  }
  Impl* impl = impl_.get();
  // A pty session is recorded but does not count in ConnectionCount.
  const int id = impl->NewSession(false);
  std::lock_guard<std::mutex> lock(impl->endpointsMu);
  if (impl->stopping) {
    close(slave);
    close(master);
    return "";
  }
  impl->ptys.push_back({master, slave});
  impl->lastPtyMaster = master;
  impl->endpointThreads.emplace_back([impl, master, id] {
    Impl::Session s;
    s.id = id;
    s.fd = master;
    s.pty = true;
    impl->Serve(std::move(s));
  });
  return name;
}

Printer::LineSettings Printer::PtyLineSettings() const {
  LineSettings ls;
  std::lock_guard<std::mutex> lock(impl_->endpointsMu);
  termios t{};
  // Returns default settings when no pty is open or the attributes cannot be read.
  if (impl_->lastPtyMaster < 0 || tcgetattr(impl_->lastPtyMaster, &t) != 0) return ls;
  ls.baud = BaudOf(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: ls.dataBits = 5; break;
    case CS6: ls.dataBits = 6; break;
    case CS7: ls.dataBits = 7; break;
    // Any size other than CS5, CS6 or CS7 reports 8.
    default: ls.dataBits = 8; break;
  }
  // N without parity enabled, otherwise O or E by PARODD.
  ls.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
  ls.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  ls.xonXoff = (t.c_iflag & IXON) != 0;
  // Counts as raw only when no input, output or local processing flag is set.
  ls.raw = !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
           !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
  return ls;
}

bool Printer::ListenSearch(const std::string& bindAddress, uint16_t port, const std::string& answerFrom) {
  sockaddr_in listenAt, answerAt;
  // Port 0 for answerFrom lets the kernel choose the answering port.
  if (!ParseIPv4(bindAddress, port, &listenAt) || !ParseIPv4(answerFrom, 0, &answerAt)) return false;
  const int listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return false;
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (bind(listener, reinterpret_cast<const sockaddr*>(&listenAt), sizeof(listenAt)) != 0) {
    close(listener);
    return false;
  }
  const int answerer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (answerer < 0 || bind(answerer, reinterpret_cast<const sockaddr*>(&answerAt), sizeof(answerAt)) != 0) {
    if (answerer >= 0) close(answerer);
    close(listener);
    return false;
  }
  const uint16_t bound = BoundPort(listener);
  Impl* impl = impl_.get();
  if (!impl->StartEndpoint([impl, listener, answerer] { impl->SearchLoop(listener, answerer); })) {
    close(answerer);
    close(listener);
    return false;
  }
  std::lock_guard<std::mutex> lock(impl->mu);
  // searchPort is set only after the thread started, so SearchPort stays 0 on failure.
  impl->searchPort = bound;
  return true;
}

uint16_t Printer::SearchPort() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->searchPort;
}

void Printer::SetSearchAnswer(const std::string& raw) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->searchAnswer = raw;
}

void Printer::SetSearchAnswerDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->searchAnswerDelayMs = ms;
}

void Printer::SetSearchTcpPort(const std::string& portText) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->searchTcpPort = portText;
}

std::string Printer::SearchAnswer() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->ComposeSearchAnswer();
}

int Printer::SearchQuestionsSeen() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->searchQuestions;
}

std::string Printer::Received() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->received;
}

std::vector<std::string> Printer::ReceivedPerConnection() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  out.reserve(impl_->perConnection.size());
  for (const auto& e : impl_->perConnection) out.push_back(e.second);
  return out;
}

std::vector<std::string> Printer::Lines() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->lines;
}

// Connection counters and search questions are kept.
void Printer::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->received.clear();
  impl_->perConnection.clear();
  impl_->lines.clear();
  impl_->arrivals.clear();
}

size_t Printer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->connections;
}

size_t Printer::ConnectionsEnded() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->connectionsEnded;
}

size_t Printer::ConnectionsReset() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->resets;
}

bool Printer::WaitForReceived(size_t bytes, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // wait_for with a predicate returns the predicate's value at the timeout, so a late match still
  // counts.
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                 [&] { return impl_->received.size() >= bytes; });
}

bool Printer::WaitForLine(const std::string& line, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] {
    return std::find(impl_->lines.begin(), impl_->lines.end(), line) != impl_->lines.end();
  });
}

bool Printer::WaitForConnections(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                 [&] { return impl_->connections >= count; });
}

bool Printer::WaitForConnectionsEnded(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                 [&] { return impl_->connectionsEnded >= count; });
}

void Printer::Stop() { impl_->Stop(); }

void Printer::SetReadRate(size_t bytesPerSecond) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->readRate = bytesPerSecond;
}

std::vector<Printer::Arrival> Printer::ArrivalsOfConnection(size_t index) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The index follows session start order, ptys included, and is reset by ClearReceived.
  if (index >= impl_->perConnection.size()) return {};
  auto it = impl_->arrivals.find(impl_->perConnection[index].first);
  return it == impl_->arrivals.end() ? std::vector<Arrival>() : it->second;
}

}  // namespace sim
