// The simulator program as a user starts it from the README: its pseudo-terminal is reachable as a
// serial port and a USB printer through the device tree it lays out and names, and it answers the
// printer search on every local address. Only 127.0.0.0/8 is ever sent to.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/LinkState.h"
#include "link/IdentifyAnswer.h"
#include "link/RalvoPrinter.h"
#include "link/SearchAnswer.h"
#include "platform/Devices.h"
#include "common/support_simprogram.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;  // upper bound for anything that should come; never reached when things work

// "NAME=value NAME=value ..." up to the first word without "=".
std::map<std::string, std::string> Variables(const std::string& text) {
  std::map<std::string, std::string> vars;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    const size_t eq = word.find('=');
    if (eq == std::string::npos) break;
    vars[word.substr(0, eq)] = word.substr(eq + 1);
    from = to + 1;
  }
  return vars;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class SimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLinkState(); }
  void TearDown() override { ResetLinkState(); }
};

TEST_F(SimProgramTest, ItsPseudoTerminalIsASerialPortAndAUsbPrinterOfTheTreeItNames) {
  SimProgram sim({"--no-tcp", "--no-search", "--pty", "--model", "TL41"});
  ASSERT_TRUE(sim.Started());
  const std::string pty = sim.LineAfter("pty: ");
  ASSERT_FALSE(pty.empty());
  const auto vars = Variables(sim.LineAfter("start a program on it: "));
  ASSERT_EQ(vars.count("RALVO_SYS_ROOT"), 1u);
  ASSERT_EQ(vars.count("RALVO_DEV_ROOT"), 1u);
  platform::DeviceRoots roots;
  roots.sysRoot = vars.at("RALVO_SYS_ROOT");
  roots.devRoot = vars.at("RALVO_DEV_ROOT");

  // The programs' own listings find the pseudo-terminal as COM1 and as a USB printer.
  const auto serial = platform::ListSerialPorts(roots);
  ASSERT_EQ(serial.size(), 1u);
  EXPECT_FALSE(serial[0].usbSerial);
  const auto usb = platform::ListUsbPrinters(roots);
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0].description, "TL41");

  // And the link reaches the simulated printer through both.
  UpdateLinkSettings([&roots](LinkSettings& s) { s.roots = roots; });
  RalvoPrinter printer;
  ASSERT_EQ(printer.ListComPorts(), std::vector<std::string>{"COM1"});
  const std::vector<std::string> printers = printer.ListUsbPrinters();
  ASSERT_EQ(printers.size(), 1u);
  for (const std::string& open : {std::string("COM1"), printers[0]}) {
    ASSERT_EQ(open == "COM1" ? printer.OpenByName(open) : printer.OpenUsb(open), 1) << open;
    printer.SendCommand("~B");
    EXPECT_NE(printer.WaitReply(kWaitMs, "G1.001").find("TL41 G1.001"), std::string::npos) << open;
    printer.ClosePort();
  }

  // The tree goes with the simulator.
  const std::string root = roots.sysRoot.substr(0, roots.sysRoot.size() - 4);
  EXPECT_TRUE(Exists(root));
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(Exists(root)) << root;
}

// A UDP socket on 127.0.0.1 that asks the question and collects the answer.
struct Asker {
  Asker() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Asker() { ::close(fd); }
  // The answer's TCP port line, and the address it came from; empty when none came.
  std::pair<std::string, std::string> Ask(const char* target, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    EXPECT_EQ(::inet_pton(AF_INET, target, &to.sin_addr), 1);
    EXPECT_EQ(ntohl(to.sin_addr.s_addr) >> 24, 127u) << "tests stay on 127.0.0.0/8";
    const std::string question = kSearchQuestion;
    ::sendto(fd, question.data(), question.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) return {};
    char answer[kSearchAnswerMax];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    std::string portText;
    if (n <= 0 || !ParseSearchAnswer(answer, static_cast<size_t>(n), &portText)) return {};
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return {portText, address};
  }
  int fd = -1;
};

TEST_F(SimProgramTest, AnswersTheSearchOnEveryLocalAddressByDefault) {
  // A free port for the search: the programs' own 8888 may be taken by another simulator.
  uint16_t searchPort = 0;
  {
    Asker probe;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(probe.fd, reinterpret_cast<sockaddr*>(&a), &len);
    searchPort = ntohs(a.sin_port);
  }
  SimProgram sim({"--tcp", "0", "--search-port", std::to_string(searchPort)});
  ASSERT_TRUE(sim.Started());
  const std::string tcp = sim.LineAfter("TCP: 127.0.0.1:");
  ASSERT_FALSE(tcp.empty());
  const std::string search = sim.LineAfter("search: ");
  ASSERT_EQ(search.rfind("0.0.0.0:" + std::to_string(searchPort), 0), 0u) << search;

  // A bind to every address takes the question however it was addressed: broadcast on the
  // loopback network, or straight to this machine (as a broadcast on the local network arrives).
  Asker asker;
  for (const char* target : {"127.255.255.255", "127.0.0.1"}) {
    const auto answer = asker.Ask(target, searchPort);
    EXPECT_EQ(answer.first, tcp) << target;
    EXPECT_EQ(answer.second, "127.0.0.1") << target;
  }
  EXPECT_EQ(sim.Stop(), 0);
}

// Started with a seed, the program cuts every answer at random places; an identify read by the
// port dialog's wait still gives the whole answer. A seed that is no number is refused.
TEST_F(SimProgramTest, RandomCutsFromASeedStillGiveWholeAnswers) {
  SimProgram sim({"--tcp", "0", "--no-search", "--boot", "--random-cuts", "42"});
  ASSERT_TRUE(sim.Started());
  EXPECT_EQ(sim.LineAfter("answers cut at random, seed "), "42");
  const std::string tcp = sim.LineAfter("TCP: 127.0.0.1:");
  ASSERT_FALSE(tcp.empty());
  for (int i = 0; i < 5; ++i) {
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", std::stoi(tcp)), 1);
    p.SendCommand("\r\n~B\r\n");
    EXPECT_EQ(p.WaitIdentifyReply(5000, "F/W", kFirmwareLineMarkers), "BOOT V1.00\r\nF/W : RL4 G1.001\r\n");
    p.ClosePort();
  }
  EXPECT_EQ(sim.Stop(), 0);

  // Up to 12 pieces with pauses of up to 40 ms, as a slow printer answers.
  SimProgram slow({"--tcp", "0", "--no-search", "--boot", "--random-cuts", "7", "--cut-pieces", "12",
                   "--cut-pause", "40"});
  ASSERT_TRUE(slow.Started());
  EXPECT_EQ(slow.LineAfter("cut into 2 to "), "12 pieces, pauses of 0 to 40 ms");
  const std::string slowTcp = slow.LineAfter("TCP: 127.0.0.1:");
  ASSERT_FALSE(slowTcp.empty());
  for (int i = 0; i < 3; ++i) {
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", std::stoi(slowTcp)), 1);
    p.SendCommand("\r\n~B\r\n");
    EXPECT_EQ(p.WaitIdentifyReply(5000, "F/W", kFirmwareLineMarkers), "BOOT V1.00\r\nF/W : RL4 G1.001\r\n");
    p.ClosePort();
  }
  EXPECT_EQ(slow.Stop(), 0);

  // Bad values, cut settings without their cuts, and options that do not go together are refused
  // before anything listens.
  const std::vector<std::vector<std::string>> refused = {
      {"--random-cuts", "seven"},
      {"--random-cuts", "1", "--cut-pieces", "1"},
      {"--random-cuts", "1", "--cut-pieces", "65"},
      {"--random-cuts", "1", "--cut-pause", "-1"},
      {"--random-cuts", "1", "--cut-pause", "40ms"},
      {"--cut-pause", "40"},
      {"--cut-after", ""},
      {"--cut-after", "\\q"},
      {"--cut-after", "\\x4"},
      {"--cut-after", "ab\\"},
      {"--cut-after-pause", "100"},
      {"--cut-after", "\\r\\n", "--cut-after-pause", "60001"},
      {"--cut-after", "\\r\\n", "--random-cuts", "1"},
      {"--search-delay", "soon"},
      {"--search-delay", "100"},  // with --no-search
  };
  for (const auto& options : refused) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = {"--tcp", "0", "--no-search"};
    args.insert(args.end(), options.begin(), options.end());
    SimProgram bad(args);
    ASSERT_TRUE(bad.Started());
    EXPECT_EQ(bad.LineAfter("TCP: "), "") << "it listened";  // comes back once the program ended
    EXPECT_EQ(bad.Stop(), 2);
  }
}

// Printers that answer in ways the programs must bear, played by the program's options:
// --no-final-line-end answers without the closing line end (the identify answer ends at its
// version), --cut-after cuts every answer after a text and pauses there (the identify answer's
// second line comes no sooner than the pause after the question), and --search-delay answers the
// search that long after the question.
TEST_F(SimProgramTest, OptionsPlayBareCutAndSlowPrinters) {
  {
    SimProgram sim({"--tcp", "0", "--no-search", "--no-final-line-end"});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.LineAfter("answers end without their closing line end"), "");
    const std::string tcp = sim.LineAfter("TCP: 127.0.0.1:");
    ASSERT_FALSE(tcp.empty());
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", std::stoi(tcp)), 1);
    p.SendCommand("~B");
    EXPECT_EQ(p.WaitIdentifyReply(kWaitMs, "F/W", kFirmwareLineMarkers), "BOOT V1.00\r\nF/W : RL4 G1.001");
    p.ClosePort();
    EXPECT_EQ(sim.Stop(), 0);
  }
  {
    constexpr int kPauseMs = 1500;
    SimProgram sim({"--tcp", "0", "--no-search", "--cut-after", "\\r\\n", "--cut-after-pause",
                    std::to_string(kPauseMs)});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.LineAfter("answers cut after "), "\"\\r\\n\", then a pause of 1500 ms");
    const std::string tcp = sim.LineAfter("TCP: 127.0.0.1:");
    ASSERT_FALSE(tcp.empty());
    RalvoPrinter p;
    p.RememberConnection = false;
    ASSERT_EQ(p.OpenNetwork("127.0.0.1", std::stoi(tcp)), 1);
    const auto asked = Clock::now();
    p.SendCommand("~B");
    const std::string first = p.WaitReply(kWaitMs, "V1.00");
    const auto firstCame = Clock::now();
    const std::string rest = p.WaitReply(kWaitMs, "G1.001");
    const auto restCame = Clock::now();
    EXPECT_EQ(first + rest, "BOOT V1.00\r\nF/W : RL4 G1.001\r\n");
    EXPECT_GE(restCame - asked, std::chrono::milliseconds(kPauseMs)) << "the rest came after the pause";
    // The rest cannot come before the pause has passed: read sooner, the first line came alone.
    if (firstCame - asked < std::chrono::milliseconds(kPauseMs)) {
      EXPECT_EQ(first, "BOOT V1.00\r\n");
    }
    p.ClosePort();
    EXPECT_EQ(sim.Stop(), 0);
  }
  {
    uint16_t searchPort = 0;
    {
      Asker probe;
      sockaddr_in a{};
      socklen_t len = sizeof a;
      ::getsockname(probe.fd, reinterpret_cast<sockaddr*>(&a), &len);
      searchPort = ntohs(a.sin_port);
    }
    constexpr int kDelayMs = 700;
    SimProgram sim({"--tcp", "0", "--search-port", std::to_string(searchPort), "--search-bind", "127.0.0.1",
                    "--search-delay", std::to_string(kDelayMs)});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.LineAfter("search answered "), "700 ms after the question");
    const std::string tcp = sim.LineAfter("TCP: 127.0.0.1:");
    ASSERT_FALSE(tcp.empty());
    ASSERT_FALSE(sim.LineAfter("search: ").empty());
    Asker asker;
    const auto asked = Clock::now();
    const auto answer = asker.Ask("127.0.0.1", searchPort);
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(kDelayMs)) << "answered after the delay";
    EXPECT_EQ(answer.first, tcp);
    EXPECT_EQ(sim.Stop(), 0);
  }
}

}  // namespace
