// The simulator's printer that stops taking data: it reads the bytes it was told to, then nothing,
// with a receive buffer small enough that most of what a program sends stays unacknowledged, and
// reads on once the fault is lifted. On 127.0.0.1 only.
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/Simulator.h"

namespace {

constexpr int kWaitMs = 10000;  // upper bound for anything that should come; never reached when things work

int ConnectTcp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends as much of data as the connection takes until it has taken nothing for quietMs; gives the bytes taken.
size_t SendUntilStalled(int fd, const std::string& data, int quietMs) {
  size_t done = 0;
  auto last = std::chrono::steady_clock::now();
  while (done < data.size()) {
    const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      last = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(quietMs)) break;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 20);
  }
  return done;
}

TEST(SimStopReading, ReadsItsShareThenLeavesTheRestUnacknowledgedUntilLifted) {
  sim::Printer printer;
  sim::Fault f;
  f.kind = sim::FaultKind::StopReading;
  f.stopReadingAfter = 4096;
  f.receiveBufferBytes = 4096;
  printer.SetFault(f);
  const uint16_t port = printer.ListenTcp();
  ASSERT_NE(0, port);
  const int fd = ConnectTcp(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(printer.WaitForConnections(1, kWaitMs));

  std::string data(300 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  const size_t taken = SendUntilStalled(fd, data, 300);
  ASSERT_TRUE(printer.WaitForReceived(4096, kWaitMs));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(data.substr(0, 4096), printer.Received()) << "exactly its share was read";

  int unacknowledged = 0;
  ASSERT_EQ(0, ioctl(fd, SIOCOUTQ, &unacknowledged));
  const size_t acknowledged = taken - static_cast<size_t>(unacknowledged);
  EXPECT_GE(acknowledged, 4096u);
  EXPECT_LT(acknowledged, 100u * 1024) << "the small buffer left most of the file unacknowledged";

  // Lifted: it reads on, in order, beginning with what its buffer already held.
  printer.SetFault(sim::Fault{});
  ASSERT_TRUE(printer.WaitForReceived(acknowledged, kWaitMs));
  const std::string got = printer.Received();
  EXPECT_EQ(data.substr(0, got.size()), got);
  close(fd);
}

}  // namespace
