// Tests of the printer simulator itself, over real sockets and pseudo-terminals on this machine only
// (TCP and UDP on 127.0.0.0/8, free ports chosen per test).

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Simulator.h"

namespace {

constexpr int kWaitMs = 5000;  // upper bound for anything that should come; never reached when things work
// The exact search question; the SimSearch tests show that the same text without the "?" gets no
// answer.
constexpr char kQuestion[] = "Where is Ralvo Printer?";

// A descriptor closed at the end of the scope.
class Fd {
 public:
  // Owns one descriptor at a time. Reset closes the held one before taking the new one, so
  // client.Reset(ConnectTcp(port)) swaps connections. Copying is deleted so no descriptor is
  // closed twice.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The address is built in network byte order. The second EXPECT fails the test for any address
// whose top byte is not 127, but the address is still returned.
sockaddr_in Loopback(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  EXPECT_EQ(1, inet_pton(AF_INET, address, &a.sin_addr));
  EXPECT_EQ(127u, ntohl(a.sin_addr.s_addr) >> 24) << "tests stay on 127.0.0.0/8";
  return a;
}

// Returns -1 when socket() or connect() fails, closing the socket in the second case; callers
// check with ASSERT_GE.
int ConnectTcp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback("127.0.0.1", port);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop continues from the offset reached. A
    // failing ASSERT returns from this helper only, and the caller goes on.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0) << "write failed: " << std::strerror(errno);
    done += static_cast<size_t>(n);
  }
}

void WriteByteByByte(int fd, const std::string& bytes) {
  for (char c : bytes) {
    // One byte per write with a 2 ms pause after each, so the simulator gets the line in parts and
    // has to wait for its CR LF before answering.
    WriteAll(fd, std::string(1, c));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads until `want` bytes came, the peer closed, or nothing came for `idleMs`; every read is one chunk.
struct ReadResult {
  std::string bytes;
  std::vector<size_t> chunks;
  bool closed = false;  // end of stream or connection reset
};
// Asks each read for at most the bytes still wanted, so it never takes more than want. idleMs
// restarts with every poll, making it a limit on silence rather than on the whole read. EAGAIN and
// EINTR are retried; end of stream or any other read error sets closed.
ReadResult ReadFor(int fd, size_t want, int idleMs = kWaitMs) {
  ReadResult r;
  char buf[4096];
  while (r.bytes.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, idleMs) <= 0) break;
    const ssize_t n = read(fd, buf, std::min(sizeof(buf), want - r.bytes.size()));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      r.closed = true;
      break;
    }
    r.bytes.append(buf, static_cast<size_t>(n));
    // Each successful read is kept as a chunk so the piece tests can see where reads ended.
    r.chunks.push_back(static_cast<size_t>(n));
  }
  return r;
}

// Waits for the peer to close; true when it did.
bool PeerCloses(int fd) {
  // Asks for 1 MiB, so only a close or kWaitMs of silence ends the read. Bytes received before the
  // close are dropped.
  return ReadFor(fd, 1 << 20).closed;
}

// Writes without blocking until the kernel refuses more; returns the bytes taken, -1 when it never refused.
long FillUntilStalled(int fd) {
  // The descriptor stays non-blocking afterwards.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::string block(16384, 'D');
  long total = 0;
  while (total < (256L << 20)) {
    const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // On a pty, send fails with ENOTSOCK, so write is used instead. The result counts only once
    // the kernel refuses with EAGAIN; 256 MiB taken without a refusal gives -1.
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = write(fd, block.data(), block.size());
      if (w > 0) {
        total += w;
        continue;
      }
      return (w < 0 && errno == EAGAIN) ? total : -1;
    }
    if (n > 0) {
      total += n;
      continue;
    }
    return (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ? total : -1;
  }
  return -1;
}

// Counts "." and ".." too, and the directory's own open descriptor while counting. Callers compare
// two counts, so these cancel out.
size_t CountEntries(const char* dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The lines of a search answer as the programs read them: CR LF ends a line, the 12 bytes after the third
// line end are passed over without looking for one.
std::vector<std::string> SearchAnswerLines(const std::string& d) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Stops at seven lines. After the third line end, i lands 12 bytes past the line start. For
  // example, with the third CR at i, start becomes i+2 and scanning resumes at i+14, so the fourth
  // line begins with those 12 bytes whatever they hold.
  for (size_t i = 0; i + 1 < d.size() && lines.size() < 7; ++i) {
    if (d[i] == '\r' && d[i + 1] == '\n') {
      lines.push_back(d.substr(start, i - start));
      start = i + 2;
      i += 1;
      if (lines.size() == 3) i += 12;
    }
  }
  return lines;
}

struct Datagram {
  std::string bytes;
  std::string from;
};

// A searching socket on 127.0.0.1 that may broadcast.
int SearchSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
  const sockaddr_in a = Loopback("127.0.0.1", 0);
  // Port 0 lets the kernel choose a free port, on which the answers arrive.
  EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
  return fd;
}

void Ask(int fd, const std::string& text, uint16_t port) {
  const sockaddr_in to = Loopback("127.255.255.255", port);
  ASSERT_EQ(static_cast<ssize_t>(text.size()),
            sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
}

// Collects up to want datagrams, waiting up to waitMs for each. A timeout ends it early, so a
// short result means fewer answers came. from holds the sender's address as text, for comparing
// with the simulator's answering address.
std::vector<Datagram> Answers(int fd, size_t want, int waitMs = kWaitMs) {
  std::vector<Datagram> out;
  char buf[2048];
  while (out.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) break;
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    out.push_back({std::string(buf, static_cast<size_t>(n)), text});
  }
  return out;
}

// The program's side of a serial line on the simulator's pty.
int OpenSerial(const std::string& path, speed_t speed, tcflag_t size, tcflag_t parity, bool twoStop, bool ixon) {
  // O_NONBLOCK keeps open from waiting; reads still go through poll in ReadFor.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // Size, parity and stop bits are cleared before the requested ones are set, so nothing of the
  // previous settings remains.
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | size | parity | (twoStop ? CSTOPB : 0);
  if (ixon) t.c_iflag |= IXON;
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Each case starts its own simulator. Received keeps the raw bytes including the empty lines, but
// Lines holds only "~B", and only that line is answered.
TEST(SimTcp, AnswersIdentifyInBothFormsOnceItsLineIsComplete) {
  struct Case {
    bool boot;
    const char* model;
    const char* version;
    const char* expected;
  };
  const Case cases[] = {
      {false, "RL4", "G1.001", "RL4 G1.001\r\n"},
      {true, "XT-300", "T2.104", "BOOT V1.00\r\nF/W : XT-300 T2.104\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    sim::Printer printer;
    printer.SetIdentity({c.boot, c.model, c.version});
    const uint16_t port = printer.ListenTcp();
    ASSERT_NE(0, port);
    Fd client(ConnectTcp(port));
    ASSERT_GE(client.get(), 0);

    // The program's query with the CR LF its send adds, one byte at a time.
    WriteByteByByte(client.get(), "\r\n~B\r\n\r\n");
    EXPECT_EQ(c.expected, ReadFor(client.get(), std::strlen(c.expected)).bytes);
    // A further 200 ms of silence shows that the trailing empty lines drew no second answer.
    EXPECT_TRUE(ReadFor(client.get(), 1, 200).bytes.empty()) << "answered more than once";
    EXPECT_EQ(std::vector<std::string>{"~B"}, printer.Lines());
    EXPECT_EQ("\r\n~B\r\n\r\n", printer.Received());
  }
}

TEST(SimTcp, RecordsEveryConnectionAndAnswersFromTableThenHandler) {
  sim::Printer printer;
  printer.SetReply("~S,CHECK", "00\r\n");
  // The handler returns a marker text for table lines, so if it were asked about them the reply
  // read back would show it. It returns nullopt for lines it does not answer, such as "label
  // data".
  printer.SetHandler([](const std::string& line) -> std::optional<std::string> {
    if (line == "~S,CHECK" || line == "~B") return std::string("handler must not see table lines");
    if (line.rfind("^XGET,", 0) == 0) return "got " + line.substr(6) + "\r\n";
    return std::nullopt;
  });
  const uint16_t port = printer.ListenTcp();
  ASSERT_NE(0, port);

  Fd first(ConnectTcp(port));
  // WaitForConnections(2) makes sure both are accepted before either writes.
  Fd second(ConnectTcp(port));  // open at the same time as the first
  ASSERT_GE(first.get(), 0);
  ASSERT_GE(second.get(), 0);
  ASSERT_TRUE(printer.WaitForConnections(2, kWaitMs));

  WriteAll(first.get(), "\r\n~S,CHECK\r\n\r\n");
  EXPECT_EQ("00\r\n", ReadFor(first.get(), 4).bytes);
  WriteAll(second.get(), "label data\x01\x02\r\n^XGET,CONFIG\r\n");
  EXPECT_EQ("got CONFIG\r\n", ReadFor(second.get(), 12).bytes);
  first.Reset();
  second.Reset();

  Fd third(ConnectTcp(port));
  WriteAll(third.get(), "\r\n~B\r\n\r\n");
  // With no identity set, "~B" is answered as "RL4 G1.001".
  EXPECT_EQ("RL4 G1.001\r\n", ReadFor(third.get(), 12).bytes);

  EXPECT_EQ(3u, printer.ConnectionCount());
  // One entry per connection in connection order; Received is their concatenation, and Lines spans
  // all connections.
  const std::vector<std::string> expected = {"\r\n~S,CHECK\r\n\r\n", "label data\x01\x02\r\n^XGET,CONFIG\r\n",
                                             "\r\n~B\r\n\r\n"};
  EXPECT_EQ(expected, printer.ReceivedPerConnection());
  EXPECT_EQ(expected[0] + expected[1] + expected[2], printer.Received());
  EXPECT_EQ((std::vector<std::string>{"~S,CHECK", "label data\x01\x02", "^XGET,CONFIG", "~B"}), printer.Lines());

  // After clearing, an open connection starts a new entry; a connection never counts twice.
  printer.ClearReceived();
  EXPECT_TRUE(printer.ReceivedPerConnection().empty());
  WriteAll(third.get(), "X\r\n");
  ASSERT_TRUE(printer.WaitForLine("X", kWaitMs));
  // The third connection is still open, so its next bytes start a fresh entry, while
  // ConnectionCount stays at 3.
  EXPECT_EQ(std::vector<std::string>{"X\r\n"}, printer.ReceivedPerConnection());
  EXPECT_EQ(3u, printer.ConnectionCount());
}

// A connection counts as ended only once the peer closed it and everything it sent is recorded.
TEST(SimTcp, ConnectionsEndOnlyOnceTheProgramClosedThemAndAllTheySentIsRecorded) {
  sim::Printer printer;
  const uint16_t port = printer.ListenTcp();
  ASSERT_NE(0, port);
  Fd kept(ConnectTcp(port));
  Fd closed(ConnectTcp(port));
  ASSERT_GE(kept.get(), 0);
  ASSERT_GE(closed.get(), 0);
  ASSERT_TRUE(printer.WaitForConnections(2, kWaitMs));
  // 2 MiB written and then closed. WaitForConnectionsEnded may take up to 30 s (kWaitMs * 6), and
  // the size check shows the end was counted only after every byte was recorded.
  const std::string data(2 << 20, 'E');
  WriteAll(closed.get(), data);
  closed.Reset();
  ASSERT_TRUE(printer.WaitForConnectionsEnded(1, kWaitMs * 6));
  EXPECT_EQ(data.size(), printer.Received().size());
  // 200 ms is enough to show that the second end does not come while kept is open.
  EXPECT_FALSE(printer.WaitForConnectionsEnded(2, 200)) << "one connection is still open";
  EXPECT_EQ(1u, printer.ConnectionsEnded());
  kept.Reset();
  ASSERT_TRUE(printer.WaitForConnectionsEnded(2, kWaitMs * 6));
  EXPECT_EQ(2u, printer.ConnectionsEnded());
}

// Set while a connection is open, RefuseConnections resets it too.
TEST(SimTcp, RefusingConnectionsResetsTheOpenOnes) {
  sim::Printer printer;
  const uint16_t port = printer.ListenTcp();
  ASSERT_NE(0, port);
  Fd open(ConnectTcp(port));
  ASSERT_GE(open.get(), 0);
  ASSERT_TRUE(printer.WaitForConnections(1, kWaitMs));
  sim::Fault reset;
  reset.kind = sim::FaultKind::RefuseConnections;
  printer.SetFault(reset);
  ASSERT_TRUE(printer.WaitForConnectionsEnded(1, kWaitMs * 6));
  char b = 0;
  errno = 0;
  EXPECT_EQ(-1, recv(open.get(), &b, 1, 0));
  // The reset shows on the client's next recv as -1 with ECONNRESET, not as an orderly end of
  // stream.
  EXPECT_EQ(ECONNRESET, errno);
}

TEST(SimTcp, DeliversRepliesInPiecesOrByteByByte) {
  const std::string reply = "0123456789ABCDEFGHIJ\r\n";
  struct Case {
    sim::FaultKind kind;
    size_t piece;  // bytes per piece the simulator must keep together
  };
  for (const Case& c : {Case{sim::FaultKind::Pieces, 4}, Case{sim::FaultKind::ByteByByte, 1}}) {
    SCOPED_TRACE(c.piece);
    sim::Printer printer;
    printer.SetReply("~S,LONG", reply);
    sim::Fault f;
    f.kind = c.kind;
    // With the 22-byte reply and 4-byte pieces, reads may end at 4, 8 … 20 or at 22. The last
    // piece has only 2 bytes, which is why the length check also allows offset == reply.size().
    f.pieceSize = c.piece;
    f.pieceDelayMs = 40;
    printer.SetFault(f);
    const uint16_t port = printer.ListenTcp();
    Fd client(ConnectTcp(port));
    WriteAll(client.get(), "~S,LONG\r\n");
    const ReadResult r = ReadFor(client.get(), reply.size());
    EXPECT_EQ(reply, r.bytes);
    // The 40 ms pause between pieces must show up as at least two reads.
    EXPECT_GE(r.chunks.size(), 2u) << "the reply came in one piece";
    size_t offset = 0;
    for (size_t n : r.chunks) {  // reads may join pieces but never split one
      offset += n;
      EXPECT_TRUE(offset % c.piece == 0 || offset == reply.size()) << "read ended at " << offset;
    }
  }
}

// Random cuts: the reply arrives whole, in pieces that start where the cuts say; the same seed
// cuts the same replies the same way again, another seed otherwise.
TEST(SimTcp, RandomCutsRepeatWithTheirSeed) {
  const std::string reply = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
  auto run = [&](uint64_t seed) {
    sim::Printer printer;
    printer.SetReply("~S,LONG", reply);
    // LastReplyCuts gives the offsets at which the last reply's pieces began; each reply must have
    // between one and five.
    printer.SetReplyCuts(sim::ReplyCuts::Random(seed, 5, 40));
    const uint16_t port = printer.ListenTcp();
    Fd client(ConnectTcp(port));
    std::vector<std::vector<size_t>> all;
    for (int i = 0; i < 4; ++i) {
      WriteAll(client.get(), "~S,LONG\r\n");
      const ReadResult r = ReadFor(client.get(), reply.size());
      EXPECT_EQ(reply, r.bytes);
      const std::vector<size_t> at = printer.LastReplyCuts();
      EXPECT_GE(at.size(), 1u);
      EXPECT_LE(at.size(), 5u);
      size_t offset = 0;
      for (size_t n : r.chunks) {  // reads may join pieces but never split one
        offset += n;
        EXPECT_TRUE(offset == reply.size() || std::find(at.begin(), at.end(), offset) != at.end())
            << "read ended at " << offset;
      }
      all.push_back(at);
    }
    return all;
  };
  const auto first = run(7);
  // Four replies per run are compared, so the whole sequence of cuts must repeat with seed 7 and
  // differ with seed 8.
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
}

TEST(SimTcp, FaultsReplaceWithholdOrCutTheReply) {
  sim::Printer printer;
  const uint16_t port = printer.ListenTcp();
  Fd client(ConnectTcp(port));

  sim::Fault f;
  f.kind = sim::FaultKind::Garbage;
  printer.SetFault(f);
  WriteAll(client.get(), "~B\r\n");
  const std::string garbage = ReadFor(client.get(), sim::GarbageReply().size()).bytes;
  EXPECT_EQ(sim::GarbageReply(), garbage);
  // The garbage reply must hold a NUL and none of the four bytes listed, CR and LF among them.
  EXPECT_NE(std::string::npos, garbage.find('\0'));
  EXPECT_EQ(std::string::npos, garbage.find_first_of("\r\n\x11\x13"));

  f.kind = sim::FaultKind::Silence;
  printer.SetFault(f);
  printer.ClearReceived();
  WriteAll(client.get(), "~B\r\n");
  // WaitForLine confirms the query arrived, so the empty 200 ms read means the reply was withheld,
  // not that the query was slow.
  ASSERT_TRUE(printer.WaitForLine("~B", kWaitMs));
  EXPECT_TRUE(ReadFor(client.get(), 1, 200).bytes.empty());

  printer.SetFault({});  // healthy again on the same connection
  WriteAll(client.get(), "~B\r\n");
  EXPECT_EQ("RL4 G1.001\r\n", ReadFor(client.get(), 12).bytes);

  // Closed after five reply bytes.
  f.kind = sim::FaultKind::DropMidReply;
  // Five reply bytes, then a close. Asking for 100 bytes means only the close ends the read.
  f.dropAfter = 5;
  printer.SetFault(f);
  WriteAll(client.get(), "~B\r\n");
  const ReadResult cut = ReadFor(client.get(), 100);
  EXPECT_EQ("RL4 G", cut.bytes);
  EXPECT_TRUE(cut.closed);

  // Closed once six bytes came: exactly those are recorded.
  f.dropAfter = 100;
  f.dropAfterReceived = 6;
  printer.SetFault(f);
  printer.ClearReceived();
  client.Reset(ConnectTcp(port));
  WriteAll(client.get(), "0123456789");
  EXPECT_TRUE(PeerCloses(client.get()));
  EXPECT_EQ("012345", printer.Received());
}

TEST(SimTcp, StalledReaderFillsTheWritersBufferUntilResumed) {
  sim::Printer printer;
  sim::Fault stall;
  stall.kind = sim::FaultKind::StallReader;
  printer.SetFault(stall);
  const uint16_t port = printer.ListenTcp();
  Fd client(ConnectTcp(port));
  ASSERT_TRUE(printer.WaitForConnections(1, kWaitMs));

  // The simulator stops reading, so the kernel's buffers fill and the send is refused. Nothing is
  // recorded until the fault is cleared; then every byte taken must arrive within 20 s.
  const long taken = FillUntilStalled(client.get());
  ASSERT_GT(taken, 0) << "the writer never stalled";
  EXPECT_TRUE(printer.Received().empty());

  printer.SetFault({});
  EXPECT_TRUE(printer.WaitForReceived(static_cast<size_t>(taken), 20000));
  EXPECT_EQ(static_cast<size_t>(taken), printer.Received().size());
}

TEST(SimPty, ReportsLineSettingsAnswersAndSurvivesTheProgramClosing) {
  sim::Printer printer;
  // No pty yet, so the baud rate reads as 0.
  EXPECT_EQ(0, printer.PtyLineSettings().baud);
  const std::string path = printer.OpenPty();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(printer.PtyLineSettings().raw) << "the simulator puts the line in raw mode";

  Fd serial(OpenSerial(path, B9600, CS8, 0, false, true));
  ASSERT_GE(serial.get(), 0);
  sim::Printer::LineSettings ls = printer.PtyLineSettings();
  // The simulator reports the settings the program put on its side of the pty: 9600 baud, 8 data
  // bits, no parity, one stop bit, XON/XOFF.
  EXPECT_EQ(9600, ls.baud);
  EXPECT_EQ(8, ls.dataBits);
  EXPECT_EQ('N', ls.parity);
  EXPECT_EQ(1, ls.stopBits);
  EXPECT_TRUE(ls.xonXoff);
  EXPECT_TRUE(ls.raw);

  WriteByteByByte(serial.get(), "\r\n~B\r\n\r\n");
  EXPECT_EQ("RL4 G1.001\r\n", ReadFor(serial.get(), 12).bytes);

  // The program closes its port and opens it again with other settings: no hang-up, still answering.
  serial.Reset(OpenSerial(path, B19200, CS7, PARENB | PARODD, true, false));
  ASSERT_GE(serial.get(), 0);
  // (The pty driver itself forces 8 data bits and no parity, so only the other settings can change.)
  ls = printer.PtyLineSettings();
  EXPECT_EQ(19200, ls.baud);
  EXPECT_EQ(2, ls.stopBits);
  EXPECT_FALSE(ls.xonXoff);

  // A dropped reply leaves the pty silent until the fault changes.
  sim::Fault drop;
  drop.kind = sim::FaultKind::DropMidReply;
  drop.dropAfter = 3;
  printer.SetFault(drop);
  WriteAll(serial.get(), "~B\r\n");
  // Three reply bytes come, then nothing for 300 ms. Unlike TCP, the pty is not closed, and the
  // next query gets no answer at all.
  EXPECT_EQ("RL4", ReadFor(serial.get(), 100, 300).bytes);
  WriteAll(serial.get(), "~B\r\n");
  EXPECT_TRUE(ReadFor(serial.get(), 100, 300).bytes.empty());
  printer.SetFault({});
  WriteAll(serial.get(), "~B\r\n");
  EXPECT_EQ("RL4 G1.001\r\n", ReadFor(serial.get(), 12).bytes);

  // The bytes from both opens of the port form a single entry: one query from the first open, then
  // three from the second. ConnectionCount counts TCP connections only and stays 0.
  const std::string sent = "\r\n~B\r\n\r\n~B\r\n~B\r\n~B\r\n";
  ASSERT_TRUE(printer.WaitForReceived(sent.size(), kWaitMs));
  EXPECT_EQ(std::vector<std::string>{sent}, printer.ReceivedPerConnection());
  EXPECT_EQ(0u, printer.ConnectionCount());

  // A stalled reader makes the program's writes stall too.
  sim::Fault stall;
  stall.kind = sim::FaultKind::StallReader;
  printer.SetFault(stall);
  printer.ClearReceived();
  // Goes through the write fallback in FillUntilStalled, since a pty is not a socket.
  const long taken = FillUntilStalled(serial.get());
  ASSERT_GT(taken, 0) << "the writer never stalled";
  printer.SetFault({});
  EXPECT_TRUE(printer.WaitForReceived(static_cast<size_t>(taken), 20000));
}

TEST(SimSearch, AnswersOnlyTheQuestionOnLoopbackBroadcast) {
  sim::Printer printer;
  printer.SetIdentity({false, "RL6", "Z3.010"});
  // Port 0 has a free search port chosen, read back with SearchPort. Answers come from 127.0.0.7.
  ASSERT_TRUE(printer.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
  const uint16_t port = printer.SearchPort();
  ASSERT_NE(0, port);
  Fd searcher(SearchSocket());

  // The question without "?" draws no answer, so exactly one datagram comes and
  // SearchQuestionsSeen is 1.
  Ask(searcher.get(), "Where is Ralvo Printer", port);  // not the question
  Ask(searcher.get(), kQuestion, port);
  std::vector<Datagram> got = Answers(searcher.get(), 1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("127.0.0.7", got[0].from);
  EXPECT_EQ(printer.SearchAnswer(), got[0].bytes);
  EXPECT_EQ(1, printer.SearchQuestionsSeen());

  const std::string& d = got[0].bytes;
  EXPECT_EQ('P', d[0]);
  // The 12 bytes after the third line end ("44-55\r\n") must hold a CR, LF or NUL. The three-byte
  // std::string is needed because a C string would stop at the NUL.
  const std::string fourthStart = d.substr(d.find("44-55\r\n") + 7, 12);
  EXPECT_NE(std::string::npos, fourthStart.find_first_of(std::string("\r\n\0", 3)))
      << "the binary part must hold line ends and NUL";
  const std::vector<std::string> lines = SearchAnswerLines(d);
  ASSERT_EQ(7u, lines.size());
  EXPECT_EQ("PRINTER", lines[0]);
  EXPECT_EQ("RL6", lines[1]);
  EXPECT_EQ("00-11-22-33-44-55", lines[2]);
  // lines[3] starts with the binary part and is not checked. The TCP port line reads 9100 until
  // SetSearchTcpPort changes it.
  EXPECT_EQ("9100", lines[4]);
  EXPECT_EQ("Z3.010", lines[6]);

  printer.SetSearchTcpPort("9123");
  Ask(searcher.get(), kQuestion, port);
  got = Answers(searcher.get(), 1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("9123", SearchAnswerLines(got[0].bytes).at(4));

  // SetSearchAnswer replaces the whole answer, NUL included, and it is sent back as set. Each
  // exact question is still counted, making three.
  printer.SetSearchAnswer(std::string("Q\0junk", 6));
  Ask(searcher.get(), kQuestion, port);
  got = Answers(searcher.get(), 1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::string("Q\0junk", 6), got[0].bytes);
  EXPECT_EQ(3, printer.SearchQuestionsSeen());
}

TEST(SimSearch, TwoPrintersOnOnePortAnswerFromTheirOwnAddresses) {
  sim::Printer a;
  sim::Printer b;
  a.SetIdentity({false, "RL4", "G1.001"});
  b.SetIdentity({false, "RL8", "G1.002"});
  ASSERT_TRUE(a.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
  // b joins a's port; each receives the one broadcast and answers from its own address. A set is
  // compared because the answers may come in either order.
  ASSERT_TRUE(b.ListenSearch("127.255.255.255", a.SearchPort(), "127.0.0.8"));
  Fd searcher(SearchSocket());
  Ask(searcher.get(), kQuestion, a.SearchPort());

  std::set<std::pair<std::string, std::string>> seen;  // sender, model
  for (const Datagram& d : Answers(searcher.get(), 2)) seen.insert({d.from, SearchAnswerLines(d.bytes).at(1)});
  const std::set<std::pair<std::string, std::string>> expected = {{"127.0.0.7", "RL4"}, {"127.0.0.8", "RL8"}};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(1, a.SearchQuestionsSeen());
  EXPECT_EQ(1, b.SearchQuestionsSeen());
}

TEST(SimLifecycle, StopEndsEveryThreadAndDescriptorEvenMidReply) {
  // Counts taken before anything opens, to compare with the counts after the printer's scope.
  const size_t fdsBefore = CountEntries("/proc/self/fd");
  const size_t threadsBefore = CountEntries("/proc/self/task");
  {
    sim::Printer printer;
    const uint16_t port = printer.ListenTcp();
    ASSERT_NE(0, port);
    ASSERT_NE(0, printer.ListenTcp());
    ASSERT_FALSE(printer.OpenPty().empty());
    ASSERT_TRUE(printer.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
    Fd closedEarly(ConnectTcp(port));
    Fd waiting(ConnectTcp(port));
    ASSERT_TRUE(printer.WaitForConnections(2, kWaitMs));
    closedEarly.Reset();

    // A ten-minute delay, so Stop is shown not to wait for the pending answer: the client sees the
    // close within the idle limit.
    printer.SetReplyDelayMs(600000);  // the answer would come after ten minutes
    WriteAll(waiting.get(), "~B\r\n");
    ASSERT_TRUE(printer.WaitForLine("~B", kWaitMs));
    printer.Stop();
    EXPECT_TRUE(PeerCloses(waiting.get()));

    // Endpoints open again after a stop.
    printer.SetReplyDelayMs(0);
    const uint16_t again = printer.ListenTcp();
    ASSERT_NE(0, again);
    Fd client(ConnectTcp(again));
    WriteAll(client.get(), "~B\r\n");
    EXPECT_EQ("RL4 G1.001\r\n", ReadFor(client.get(), 12).bytes);
  }  // the destructor stops the rest
  EXPECT_EQ(fdsBefore, CountEntries("/proc/self/fd"));
  EXPECT_EQ(threadsBefore, CountEntries("/proc/self/task"));
}

}  // namespace
