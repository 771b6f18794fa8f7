// ralvo-printer-sim: a simulated label printer for trying the programs by hand.
//
// Listens on TCP (default 127.0.0.1:9100) and answers the UDP printer search (port 8888 on every address),
// optionally on a pseudo-terminal with a device tree that lets the programs find it, prints where it listens
// and every command line it receives, and runs until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "tools/SimDeviceTree.h"
#include "tools/Simulator.h"
#include "tools/replies/ConfigReplies.h"
#include "tools/replies/DiagnosticsReplies.h"
#include "tools/replies/DownloadReplies.h"

namespace {

// Writes the option summary to the given stream: --help sends it to stdout and exits 0, while an
// unknown option sends it to stderr after the error and exits 2.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: ralvo-printer-sim [--tcp PORT] [--address ADDR] [--no-tcp] [--pty]\n"
               "                         [--search-port PORT] [--search-bind ADDR] [--search-from ADDR] [--no-search]\n"
               "                         [--model M] [--version V] [--plain]\n"
               "                         [--random-cuts SEED [--cut-pieces N] [--cut-pause MS]]\n"
               "                         [--cut-after TEXT [--cut-after-pause MS]] [--no-final-line-end]\n"
               "                         [--search-delay MS]\n"
               "  --tcp PORT          TCP port to listen on (default 9100; 0 picks a free one)\n"
               "  --address ADDR      TCP address (default 127.0.0.1)\n"
               "  --no-tcp            no TCP listener\n"
               "  --pty               open a pseudo-terminal, lay out a small device tree whose serial port\n"
               "                      COM1 and USB printer lead to it, and print the environment that\n"
               "                      starts a program on that tree\n"
               "  --search-port PORT  UDP port of the printer search (default 8888, the programs' own)\n"
               "  --search-bind ADDR  address the search socket binds (default 0.0.0.0: every address,\n"
               "                      so the programs' broadcast on the local network arrives)\n"
               "  --search-from ADDR  address the answers come from (default: the TCP address)\n"
               "  --no-search         do not answer the printer search\n"
               "  --model M, --version V  identity answered to the identify query \"~B\" (default RL4 G1.001),\n"
               "                      in the boot form (\"BOOT V1.00\", then \"F/W : RL4 G1.001\"), the one every\n"
               "                      identify of the programs reads, the network search included\n"
               "  --plain             answer the identify query in the model-and-version form (\"RL4 G1.001\"),\n"
               "                      which the network search does not list (it shows \"Timeout\")\n"
               "  --random-cuts SEED  cut every answer at random places with short random pauses, drawn from\n"
               "                      SEED (a number), so that the same exchanges cut the same way again\n"
               "  --cut-pieces N      with --random-cuts: each answer in 2 to N pieces (2 to 64; default 5)\n"
               "  --cut-pause MS      with --random-cuts: pauses of 0 to MS milliseconds between the pieces\n"
               "                      (0 to 1000; default 3)\n"
               "  --cut-after TEXT    cut every answer right after the first TEXT in it and pause before the\n"
               "                      rest, as a printer whose answer stops a while; \\r, \\n, \\t, \\\\ and \\xNN\n"
               "                      stand for their bytes (--cut-after '\\r\\n': after the answer's first\n"
               "                      line end); given again, the answers are cut at each TEXT\n"
               "  --cut-after-pause MS  with --cut-after: the pause at each cut (0 to 60000; default 1000)\n"
               "  --no-final-line-end  answer without the line end that closes each answer, as a printer that\n"
               "                      ends its answers by falling silent (the status answer \"\\r\\n00\\r\\n\" goes\n"
               "                      as \"\\r\\n00\")\n"
               "  --search-delay MS   answer the printer search MS milliseconds after the question, as a slow\n"
               "                      printer (0 to 60000; default 0)\n");
}

// A whole decimal number from low to high.
bool ParseNumber(const char* text, long low, long high, long* value) {
  // strtol in base 10 with three checks. errno catches a value out of long's range, end == text
  // catches input with no digits, and *end != '\0' catches trailing text. So with low 2 and high
  // 64, "64" passes, while "65", "5ms" and "" all fail. A leading sign or leading whitespace is
  // still accepted by strtol.
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // On failure *value is left untouched, so the caller's default stays in place.
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// The same checks as ParseNumber, fixed to 0..65535. Zero passes here: for --tcp it asks the
// listener to pick a free port, and the search-port branch rejects it separately.
bool ParsePort(const char* text, uint16_t* port) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

// Printable form of a received line: control and non-ASCII bytes as \xNN, long lines cut.
std::string Printable(const std::string& line) {
  // Shows at most 200 bytes of a line. A 250-byte line prints its first 200 bytes, then "... (250
  // bytes)".
  constexpr size_t kMax = 200;
  std::string out;
  for (size_t i = 0; i < line.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // The backslash is escaped too, so a literal backslash in the data cannot be mistaken for an
    // escape. "~B\r\n" prints as ~B\x0D\x0A.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\x%02X", c);
      out += buf;
    }
  }
  if (line.size() > kMax) out += "... (" + std::to_string(line.size()) + " bytes)";
  return out;
}

// A text given on the command line with \r, \n, \t, \\ and \xNN for their bytes; false for any
// other escape.
bool Unescape(const std::string& text, std::string* bytes) {
  // Decodes escapes into bytes. "\r\n" (backslash, r, backslash, n) becomes the two bytes 0x0D
  // 0x0A, and "\x41" becomes 'A'.
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes->push_back(text[i]);
      continue;
    }
    // A backslash at the very end has nothing to escape, so the whole text is refused.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': bytes->push_back('\r'); break;
      case 'n': bytes->push_back('\n'); break;
      case 't': bytes->push_back('\t'); break;
      case '\\': bytes->push_back('\\'); break;
      case 'x': {
        // Both hex digits must exist: i is the index of 'x', so i+1 and i+2 must be below size.
        // "\x4" at the end of the text fails here.
        if (i + 2 >= text.size()) return false;
        const std::string hex = text.substr(i + 1, 2);
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
          return false;
        // Two hex digits give 0..255, which fits one byte.
        bytes->push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
        // Skips the two digits; the loop's ++i then moves past the escape.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The bytes as they are given on the command line: \r, \n, \t, \\, and \xNN for other control
// and non-ASCII bytes.
std::string Escaped(const std::string& bytes) {
  // Renders bytes in the escape form that Unescape reads back, so Escaped(Unescape(t)) reproduces
  // an equivalent text. Unlike Printable, it shows \r, \n and \t by name and never cuts long text;
  // main uses it to echo the --cut-after texts.
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out.push_back(ch);
    else {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Serializes every Say so that lines printed from the line observer and from main never
// interleave.
std::mutex g_out;

void Say(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_out);
  std::printf("%s\n", text.c_str());
  // Flushes after each line so the output shows at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t tcpPort = 9100;
  std::string address = "127.0.0.1";
  bool tcp = true;
  bool pty = false;
  bool search = true;
  // Only an explicit search option makes a failed search bind fatal. With the defaults the
  // simulator reports the failure and keeps running.
  bool searchAsked = false;  // an explicit search option: failing to bind it ends the simulator
  uint16_t searchPort = 8888;
  std::string searchBind = "0.0.0.0";
  std::string searchFrom;
  sim::Identity identity;
  // The boot form: the network search of the port dialog lists only a printer answering so.
  identity.bootForm = true;
  sim::ReplyCuts cuts;
  size_t cutPieces = 0;  // 0: the simulator's own
  int cutPauseMs = -1;   // -1: the simulator's own
  std::vector<std::string> cutAfter;  // fixed cuts: right after the first of each text in an answer
  int cutAfterPauseMs = -1;           // -1: 1000 ms
  bool noFinalLineEnd = false;
  int searchDelayMs = 0;

  // Options are validated against each other only after the loop, so their order on the command
  // line does not matter. Where the same option is given twice, the last one wins, except
  // --cut-after, which accumulates.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Checked before value() is called. An option missing its value fails its own branch test and
    // falls through to the "unknown or incomplete option" error.
    const bool hasValue = i + 1 < argc;
    // Advances i past the consumed value, so the loop does not read that value as an option. After
    // the call, argv[i] is the value, which the error messages below print.
    auto value = [&]() -> const char* { return argv[++i]; };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--no-tcp") {
      tcp = false;
    } else if (a == "--boot") {
      identity.bootForm = true;
    } else if (a == "--plain") {
      identity.bootForm = false;
    } else if (a == "--tcp" && hasValue) {
      if (!ParsePort(value(), &tcpPort)) {
        std::fprintf(stderr, "ralvo-printer-sim: bad TCP port '%s'\n", argv[i]);
        return 2;
      }
    } else if (a == "--search-port" && hasValue) {
      if (!ParsePort(value(), &searchPort) || searchPort == 0) {
        std::fprintf(stderr, "ralvo-printer-sim: bad search port '%s'\n", argv[i]);
        return 2;
      }
      searchAsked = true;
    } else if (a == "--no-search") {
      search = false;
    } else if (a == "--address" && hasValue) {
      address = value();
    } else if (a == "--search-bind" && hasValue) {
      searchBind = value();
      searchAsked = true;
    } else if (a == "--search-from" && hasValue) {
      searchFrom = value();
      searchAsked = true;
    } else if (a == "--random-cuts" && hasValue) {
      const char* text = value();
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(text, &end, 10);
      // strtoull negates a leading minus instead of failing, so "-1" would become a huge seed; the
      // explicit '-' check refuses it.
      if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
        std::fprintf(stderr, "ralvo-printer-sim: bad seed '%s'\n", text);
        return 2;
      }
      cuts.random = true;
      cuts.seed = seed;
    } else if (a == "--cut-pieces" && hasValue) {
      long pieces = 0;
      if (!ParseNumber(value(), 2, 64, &pieces)) {
        std::fprintf(stderr, "ralvo-printer-sim: bad piece count '%s' (2 to 64)\n", argv[i]);
        return 2;
      }
      // Stored as a piece count; it becomes the cut count further down.
      cutPieces = static_cast<size_t>(pieces);
    } else if (a == "--cut-pause" && hasValue) {
      long pause = 0;
      if (!ParseNumber(value(), 0, 1000, &pause)) {
        std::fprintf(stderr, "ralvo-printer-sim: bad pause '%s' (0 to 1000 ms)\n", argv[i]);
        return 2;
      }
      cutPauseMs = static_cast<int>(pause);
    } else if (a == "--cut-after" && hasValue) {
      std::string bytes;
      // An empty text is refused, so every entry in cutAfter has at least one byte.
      if (!Unescape(value(), &bytes) || bytes.empty()) {
        std::fprintf(stderr, "ralvo-printer-sim: bad cut text '%s' (\\r, \\n, \\t, \\\\ and \\xNN stand for bytes)\n",
                     argv[i]);
        return 2;
      }
      cutAfter.push_back(bytes);
    } else if (a == "--cut-after-pause" && hasValue) {
      long pause = 0;
      if (!ParseNumber(value(), 0, 60000, &pause)) {
        std::fprintf(stderr, "ralvo-printer-sim: bad pause '%s' (0 to 60000 ms)\n", argv[i]);
        return 2;
      }
      cutAfterPauseMs = static_cast<int>(pause);
    } else if (a == "--no-final-line-end") {
      noFinalLineEnd = true;
    } else if (a == "--search-delay" && hasValue) {
      long delay = 0;
      if (!ParseNumber(value(), 0, 60000, &delay)) {
        std::fprintf(stderr, "ralvo-printer-sim: bad search delay '%s' (0 to 60000 ms)\n", argv[i]);
        return 2;
      }
      searchDelayMs = static_cast<int>(delay);
    } else if (a == "--model" && hasValue) {
      identity.model = value();
    } else if (a == "--version" && hasValue) {
      identity.version = value();
    } else {
      std::fprintf(stderr, "ralvo-printer-sim: unknown or incomplete option '%s'\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // The pseudo-terminal counts as something to listen on, so --no-tcp --no-search --pty is
  // accepted.
  if (!tcp && !pty && !search) {
    std::fprintf(stderr, "ralvo-printer-sim: nothing to listen on\n");
    return 2;
  }
  // cutPieces 0 and cutPauseMs -1 mean "not given", so these checks see only options the user
  // actually wrote.
  if ((cutPieces > 0 || cutPauseMs >= 0) && !cuts.random) {
    std::fprintf(stderr, "ralvo-printer-sim: --cut-pieces and --cut-pause need --random-cuts\n");
    return 2;
  }
  if (cutAfterPauseMs >= 0 && cutAfter.empty()) {
    std::fprintf(stderr, "ralvo-printer-sim: --cut-after-pause needs --cut-after\n");
    return 2;
  }
  if (!cutAfter.empty() && cuts.random) {
    std::fprintf(stderr, "ralvo-printer-sim: --cut-after and --random-cuts do not go together\n");
    return 2;
  }
  if (searchDelayMs > 0 && !search) {
    std::fprintf(stderr, "ralvo-printer-sim: --search-delay needs the search (not --no-search)\n");
    return 2;
  }
  if (!cutAfter.empty()) {
    cuts.after = cutAfter;
    // The pause applies to every --cut-after text together. It falls back to 1000 ms when
    // --cut-after-pause was not given.
    cuts.pauseMs = cutAfterPauseMs >= 0 ? cutAfterPauseMs : 1000;
  }
  // N pieces need N-1 cuts: --cut-pieces 5 gives maxCuts 4. Without the option, the simulator's
  // own maxCuts stays.
  if (cutPieces > 0) cuts.maxCuts = cutPieces - 1;
  if (cutPauseMs >= 0) cuts.maxPauseMs = cutPauseMs;
  // The search answers default to the TCP address even when --no-tcp is given.
  if (searchFrom.empty()) searchFrom = address;

  // Block the stop signals before any thread starts, so that only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads created after this inherit the blocked mask. A SIGINT or SIGTERM therefore stays
  // pending until sigtimedwait below takes it, instead of killing the process or landing on a
  // worker thread.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Identity, cuts, line-end mode, search delay and replies are all set before any listener opens,
  // so the first exchange already uses them.
  sim::Printer printer;
  printer.SetIdentity(identity);
  printer.SetReplyCuts(cuts);
  if (cuts.random) {
    Say("answers cut at random, seed " + std::to_string(cuts.seed));
    // Prints the effective limits from cuts, which hold the simulator's own defaults when
    // --cut-pieces or --cut-pause were not given.
    Say("cut into 2 to " + std::to_string(cuts.maxCuts + 1) + " pieces, pauses of 0 to " +
        std::to_string(cuts.maxPauseMs) + " ms");
  }
  for (const std::string& text : cuts.after)
    Say("answers cut after \"" + Escaped(text) + "\", then a pause of " + std::to_string(cuts.pauseMs) + " ms");
  printer.SetNoFinalLineEnd(noFinalLineEnd);
  if (noFinalLineEnd) Say("answers end without their closing line end");
  printer.SetSearchAnswerDelayMs(searchDelayMs);
  if (searchDelayMs > 0) Say("search answered " + std::to_string(searchDelayMs) + " ms after the question");
  // The replies the programs' pages rely on; the configuration listing of the configuration
  // page's replies also carries the media line the diagnostics page reads.
  sim::AddDiagnosticsReplies(printer);
  sim::AddConfigReplies(printer);
  sim::AddDownloadReplies(printer);
  // Each line the printer receives is printed through Say, escaped by Printable.
  printer.SetLineObserver([](const std::string& line) { Say("received: " + Printable(line)); });

  // Shows the exact identify answer the current identity and form produce, escaped the same way as
  // received lines.
  Say("identity: " + Printable(sim::IdentifyReply(identity)));
  if (tcp) {
    // Returns the port actually bound, or 0 on failure. With --tcp 0 this is the free port that
    // was picked, and it is what gets printed and passed on.
    const uint16_t port = printer.ListenTcp(address, tcpPort);
    if (port == 0) {
      std::fprintf(stderr, "ralvo-printer-sim: cannot listen on TCP %s:%u\n", address.c_str(), tcpPort);
      return 1;
    }
    // The search answers carry the bound TCP port, not the requested one. Without --no-tcp this is
    // the only place it is set.
    printer.SetSearchTcpPort(std::to_string(port));
    Say("TCP: " + address + ":" + std::to_string(port));
  }
  // The programs list serial ports and USB printers from sysfs, where a pseudo-terminal never shows: a
  // small tree of their own lets them find it.
  sim::DeviceTree tree;
  if (pty) {
    // An empty path means no pseudo-terminal could be opened.
    const std::string path = printer.OpenPty();
    if (path.empty()) {
      std::fprintf(stderr, "ralvo-printer-sim: cannot open a pseudo-terminal\n");
      return 1;
    }
    Say("pty: " + path);
    // The tree names the USB printer after the model with the serial SIM0001; the "#SIM0001"
    // printed below matches that serial.
    if (!tree.Create(path, identity.model, "SIM0001")) {
      std::fprintf(stderr, "ralvo-printer-sim: %s\n", tree.Error().c_str());
      return 1;
    }
    Say("device tree: " + tree.Root() + " (serial port COM1 and USB printer " + identity.model +
        "#SIM0001 lead to the pty)");
    // Prints the environment settings that point a program at this tree instead of the real sysfs.
    Say("start a program on it: " + tree.Environment() + " ./build/apps/Medrix");
  }
  if (search) {
    // A failed bind is fatal only with searchAsked. Otherwise the error is printed and the
    // simulator keeps serving its other listeners.
    if (!printer.ListenSearch(searchBind, searchPort, searchFrom)) {
      std::fprintf(stderr, "ralvo-printer-sim: cannot answer the search on %s:%u from %s\n", searchBind.c_str(),
                   searchPort, searchFrom.c_str());
      if (searchAsked) return 1;
    } else {
      // SearchPort() is printed rather than searchPort, so the line shows the port the search
      // socket actually bound.
      Say("search: " + searchBind + ":" + std::to_string(printer.SearchPort()) + ", answering from " + searchFrom);
    }
  }

  int seen = 0;
  // Waits 200 ms per round, which bounds both how late a stop signal is noticed and how late the
  // search count is printed.
  const timespec slice{0, 200 * 1000 * 1000};
  for (;;) {
    // Returns the signal number, or -1 when the slice ends without one; -1 simply leads to another
    // round.
    const int sig = sigtimedwait(&stopSignals, nullptr, &slice);
    if (sig == SIGINT || sig == SIGTERM) break;
    const int now = printer.SearchQuestionsSeen();
    // Prints only when the count changed since the last round. If two questions arrive within one
    // slice, the count jumps from 0 to 2 in a single line.
    if (now != seen) {
      seen = now;
      Say("search questions answered: " + std::to_string(seen));
    }
  }
  Say("stopping");
  // Stops the printer's listeners before main returns; output after this point is only the exit
  // status.
  printer.Stop();
  return 0;
}
