// The simulator's side of firmware transfers: raw recording after the firmware header and
// between "~@MW" and "~Z", per-read arrival times, and the read throttle. Loopback TCP only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Simulator.h"

namespace {

// Upper bound in milliseconds for replies and received byte counts that should come.
constexpr int kWaitMs = 5000;

// Returns -1 when the socket or the connect fails; it connects only to the loopback address.
int ConnectTcp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a peer that has closed
// fail the call instead of raising SIGPIPE. An error or a zero-byte send gives false.
bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whatever comes within waitMs.
std::string ReadSome(int fd, int waitMs) {
  std::string out;
  char buf[1024];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, waitMs) > 0) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // After the first data, only 100 ms is allowed between chunks, so the read ends soon after the
    // sender falls silent.
    waitMs = 100;
  }
  return out;
}

TEST(SimFirmware, RawAfterTheFirmwareHeaderAndBetweenMwAndZ) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> lines;
    bool answered;  // the "~B" at the end gets its reply
  };
  // The second case shows the header after "~O" switching to raw: "D0,4" and "~B" become no lines
  // and get no reply. In the fourth, everything after "~@MW" is raw up to the "~Z" line, then
  // lines resume. In the fifth, "~Zx" does not count as "~Z".
  const Case cases[] = {
      {"bare ~O keeps lines", "~O\r\n~B\r\n", {"~O", "~B"}, true},
      {"firmware header switches to raw", "~O\r\nRALVO_FW_MARK_STRING,\r\nD0,4\r\n\r\r~B\r\n", {"~O", "RALVO_FW_MARK_STRING,"}, false},
      {"marker without ~O keeps lines", "~X\r\nRALVO_FW_MARK_STRING,\r\n~B\r\n", {"~X", "RALVO_FW_MARK_STRING,", "~B"}, true},
      {"~@MW raw until ~Z", "~@MW\r\n\r\n~O\r\nRALVO_FW_MARK_STRING,\r\nx~B\r\n~Z\r\n\r\n~B\r\n", {"~@MW", "~Z", "~B"}, true},
      {"~@MW without ~Z stays raw", "~@MW\r\n~B\r\n~Zx\r\n", {"~@MW"}, false},
  };
  for (const auto& c : cases) {
    sim::Printer printer;
    // Port 0 lets the system pick a free port; the test treats a returned 0 as failure.
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    const int fd = ConnectTcp(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, c.stream));
    // Waits until every byte is recorded, so Lines() is compared only after the whole stream was
    // taken in.
    ASSERT_TRUE(printer.WaitForReceived(c.stream.size(), kWaitMs)) << c.name;
    // Cases that expect no reply wait only 300 ms for it.
    const std::string reply = ReadSome(fd, c.answered ? kWaitMs : 300);
    EXPECT_EQ(!reply.empty(), c.answered) << c.name;
    EXPECT_EQ(printer.Lines(), c.lines) << c.name;
    // The raw record holds the whole stream byte for byte, whichever mode took each part.
    EXPECT_EQ(printer.Received(), c.stream) << c.name;
    close(fd);
  }
}

TEST(SimFirmware, ThrottledReadingKeepsToTheRateAndRecordsArrivals) {
  sim::Printer printer;
  // The rate is in bytes per second, as the comment before the last check reads it.
  printer.SetReadRate(200 * 1000);
  const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
  const int fd = ConnectTcp(port);
  ASSERT_GE(fd, 0);
  const std::string data(100 * 1000, 'x');
  // Sends from another thread because send blocks once the socket buffers fill while the printer
  // reads slowly.
  std::thread writer([&] { SendAll(fd, data); });
  ASSERT_TRUE(printer.WaitForReceived(data.size(), 10 * kWaitMs));
  writer.join();
  // Each arrival is one read: its time and the running byte total.
  const auto arrivals = printer.ArrivalsOfConnection(0);
  ASSERT_GE(arrivals.size(), 2u);
  EXPECT_EQ(arrivals.back().totalBytes, data.size());
  // Times must not go back, and each read must add bytes.
  for (size_t i = 1; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i].microseconds, arrivals[i - 1].microseconds);
    EXPECT_GT(arrivals[i].totalBytes, arrivals[i - 1].totalBytes);
  }
  // 100 kB at 200 kB/s cannot arrive in much less than half a second.
  EXPECT_GE(arrivals.back().microseconds - arrivals.front().microseconds, 400 * 1000);
  // Only one connection was made, so connection 1 has no arrivals.
  EXPECT_TRUE(printer.ArrivalsOfConnection(1).empty());
  close(fd);
}

}  // namespace
