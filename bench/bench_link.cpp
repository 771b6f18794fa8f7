// The printer link's overhead against bare socket code, both talking to the printer simulator over
// TCP on loopback:
//  - reply wait: one command and the wait for its reply by marker, against a plain poll-and-read
//    loop on a socket of its own that stops at the same point (marker, CR, one more byte);
//  - command and reply from printers that answer at once, after 5 ms and after 30 ms (the
//    argument), each measured as the reply wait is: the acknowledgement of the command rides on
//    the reply, so a wait for it that sleeps past the reply shows here;
//  - bulk send: 16 MiB through the printer object's byte send, against one plain send loop;
//  - status query, as the communication test makes it: the query and one read of its answer,
//    against a bare socket round trip;
//  - byte sends, as the tails of files and firmware images go: 1024 sends of one byte, each
//    counted once the printer acknowledged it, against 1024 plain one-byte sends that wait for
//    nothing;
//  - a 64 KiB file streamed in 1024-byte pieces to a printer whose network stack delays its
//    acknowledgements (as many embedded stacks do): the pieces sent as a stream whose delivery is
//    confirmed once at its end, against plain sends of the same pieces. The third of the set, each
//    piece confirmed on its own, shows what a wait per piece would cost there.
// Compare the pairs' times: the ratios should stay close to 1 (within 1.1 for the replies and the
// status query). The run ends with each pair's ratio of median times.
//
// Then the links against each other: one simulated printer as the USB printer and serial port COM1
// of the simulator's device tree (both its pseudo-terminal) and on TCP, answering at once; an
// exchange is the open, the command, the reply and the 1 s silence that ends it, and the close:
//  - silence wait: the reply read by the link's wait for silence;
//  - page reads: the reply read as the diagnostics page reads its replies (one read after
//    another, the window served between them, until 1 s has passed without data).
// Each should take little more than the 1 s silence on every link (USB within 1.1 of TCP); the run
// ends with the ratio of USB's and the serial line's median times to TCP's.
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "tools/SimDeviceTree.h"
#include "tools/Simulator.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {

const std::string kReply = "Printer status\r\nCode Page: 850\r\n";

sim::Printer& Simulator(uint16_t* port)
{
    static sim::Printer printer;
    static uint16_t p = [] {
        printer.SetReply("PING", kReply);
        printer.SetReply("~S,CHECK", "\r\n00\r\n");
        return printer.ListenTcp("127.0.0.1", 0);
    }();
    *port = p;
    return printer;
}

int PlainConnect(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes on a plain socket and reads with poll and recv until done(text) holds.
template <class Done>
std::string PlainExchange(int fd, const std::string& bytes, Done done)
{
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string text;
    while (!done(text)) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, 10) <= 0) continue;
        char buf[2048];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

void BM_ReplyWait_PrinterObject(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    RalvoPrinter p;
    p.RememberConnection = false;
    if (!p.OpenNetwork("127.0.0.1", port)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        p.SendCommand("PING");
        std::string text = p.WaitReply(5000, "Code Page:");
        benchmark::DoNotOptimize(text);
    }
    p.ClosePort();
    printer.ClearReceived();
}

void BM_ReplyWait_PlainSocket(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    int fd = PlainConnect(port);
    if (fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    const std::string line = "PING\r\n";
    // Done at the same point as the reply wait: the marker, a CR after it and one more byte.
    auto atMarker = [](const std::string& text) {
        auto pos = text.find("Code Page:");
        if (pos == std::string::npos) return false;
        auto cr = text.find('\r', pos);
        return cr != std::string::npos && cr + 1 < text.size();
    };
    for (auto _ : state) benchmark::DoNotOptimize(PlainExchange(fd, line, atMarker));
    ::close(fd);
    printer.ClearReceived();
}

// A printer of its own that answers "PING" after delayMs.
uint16_t AnsweringAfter(int delayMs)
{
    static std::map<int, std::unique_ptr<sim::Printer>> printers;
    static std::map<int, uint16_t> ports;
    auto& printer = printers[delayMs];
    if (!printer) {
        printer = std::make_unique<sim::Printer>();
        printer->SetReply("PING", kReply);
        printer->SetReplyDelayMs(delayMs);
        ports[delayMs] = printer->ListenTcp("127.0.0.1", 0);
    }
    return ports[delayMs];
}

void BM_CommandReply_PrinterObject(benchmark::State& state)
{
    const uint16_t port = AnsweringAfter(static_cast<int>(state.range(0)));
    RalvoPrinter p;
    p.RememberConnection = false;
    if (!p.OpenNetwork("127.0.0.1", port)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        p.SendCommand("PING");
        std::string text = p.WaitReply(5000, "Code Page:");
        benchmark::DoNotOptimize(text);
    }
    p.ClosePort();
}

void BM_CommandReply_PlainSocket(benchmark::State& state)
{
    const int fd = PlainConnect(AnsweringAfter(static_cast<int>(state.range(0))));
    if (fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    const std::string line = "PING\r\n";
    auto atMarker = [](const std::string& text) {
        auto pos = text.find("Code Page:");
        if (pos == std::string::npos) return false;
        auto cr = text.find('\r', pos);
        return cr != std::string::npos && cr + 1 < text.size();
    };
    for (auto _ : state) benchmark::DoNotOptimize(PlainExchange(fd, line, atMarker));
    ::close(fd);
}

const std::string& Bulk()
{
    static const std::string data(16u << 20, 'Z');
    return data;
}

void BM_BulkSend_PrinterObject(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    RalvoPrinter p;
    p.RememberConnection = false;
    if (!p.OpenNetwork("127.0.0.1", port)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.SendBuffer(Bulk().data(), static_cast<long>(Bulk().size())));
        state.PauseTiming();
        printer.ClearReceived();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bulk().size()));
    p.ClosePort();
}

void BM_BulkSend_PlainSocket(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    int fd = PlainConnect(port);
    if (fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        size_t done = 0;
        while (done < Bulk().size()) {
            ssize_t n = ::send(fd, Bulk().data() + done, Bulk().size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        state.PauseTiming();
        printer.ClearReceived();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bulk().size()));
    ::close(fd);
}

void BM_StatusQuery_PrinterObject(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    RalvoPrinter p;
    p.RememberConnection = false;
    if (!p.OpenNetwork("127.0.0.1", port)) {
        state.SkipWithError("no simulator");
        return;
    }
    int ok = 0;
    for (auto _ : state) {
        p.SendCommand("\r\n~S,CHECK\r\n");
        std::string answer = p.ReadOnce();
        ok += answer.find("00") != std::string::npos;
    }
    state.counters["answered"] = ok;
    p.ClosePort();
    printer.ClearReceived();
}

void BM_StatusQuery_PlainSocket(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    int fd = PlainConnect(port);
    if (fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    const std::string query = "\r\n~S,CHECK\r\n\r\n";
    auto answered = [](const std::string& text) { return text.find("00\r\n") != std::string::npos; };
    for (auto _ : state) benchmark::DoNotOptimize(PlainExchange(fd, query, answered));
    ::close(fd);
    printer.ClearReceived();
}

void BM_ByteSends_PrinterObject(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    RalvoPrinter p;
    p.RememberConnection = false;
    if (!p.OpenNetwork("127.0.0.1", port)) {
        state.SkipWithError("no simulator");
        return;
    }
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) failed += p.SendByte('b') == 0;
        state.PauseTiming();
        printer.ClearReceived();
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
    p.ClosePort();
}

void BM_ByteSends_PlainSocket(benchmark::State& state)
{
    uint16_t port;
    sim::Printer& printer = Simulator(&port);
    int fd = PlainConnect(port);
    if (fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    const char b = 'b';
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) benchmark::DoNotOptimize(::send(fd, &b, 1, MSG_NOSIGNAL));
        state.PauseTiming();
        printer.ClearReceived();
        state.ResumeTiming();
    }
    ::close(fd);
}


// A printer on loopback that reads everything and delays its acknowledgements: after each read it
// leaves the quick-acknowledgement mode, so the system acknowledges only every second segment or
// when its delayed-acknowledgement timer runs out.
class DelayedAckPrinter {
public:
    DelayedAckPrinter()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            return;
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DelayedAckPrinter()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd pl{listener_, POLLIN, 0};
            if (::poll(&pl, 1, 50) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            const int off = 0;
            ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
            char buf[65536];
            while (!stop_) {
                pollfd pf{fd, POLLIN, 0};
                if (::poll(&pf, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

DelayedAckPrinter& SlowAcknowledger()
{
    static DelayedAckPrinter printer;
    return printer;
}

constexpr int kStreamPieces = 64;

// mode 0: a stream confirmed at its end; 1: each piece confirmed on its own.
void StreamToDelayedAcks(benchmark::State& state, int mode)
{
    const std::string piece(1024, 'f');
    int failed = 0;
    for (auto _ : state) {
        RalvoPrinter p;
        p.RememberConnection = false;
        if (!p.OpenNetwork("127.0.0.1", SlowAcknowledger().Port())) {
            state.SkipWithError("no listener");
            return;
        }
        for (int i = 0; i < kStreamPieces; ++i) {
            const long r = mode == 0 ? p.SendStream(piece.data(), 1024) : p.SendBuffer(piece.data(), 1024);
            failed += r == 0;
        }
        if (mode == 0) failed += !p.ConfirmDelivery();
        p.ClosePort();
    }
    state.counters["failed"] = failed;
}

void BM_StreamToDelayedAcks_PrinterObject(benchmark::State& state) { StreamToDelayedAcks(state, 0); }
void BM_StreamToDelayedAcks_EachPieceConfirmed(benchmark::State& state) { StreamToDelayedAcks(state, 1); }

void BM_StreamToDelayedAcks_PlainSocket(benchmark::State& state)
{
    const std::string piece(1024, 'f');
    for (auto _ : state) {
        const int fd = PlainConnect(SlowAcknowledger().Port());
        if (fd < 0) {
            state.SkipWithError("no listener");
            return;
        }
        for (int i = 0; i < kStreamPieces; ++i) benchmark::DoNotOptimize(::send(fd, piece.data(), 1024, MSG_NOSIGNAL));
        // Plain code that waits for the acknowledgement of the whole once, as the printer object does.
        for (int unacked = 1; unacked > 0;) {
            if (::ioctl(fd, SIOCOUTQ, &unacked) != 0) break;
            if (unacked > 0) ::usleep(200);
        }
        ::close(fd);
    }
}

// ---- The links against each other ----------------------------------------------------------

// The device tree in use, for the signal handler below (which removes it); empty when there is none.
char g_treeRoot[256] = {};

extern "C" void RemoveTreeOnSignal(int signal)
{
    if (g_treeRoot[0] != '\0') {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/rm", "rm", "-rf", "--", g_treeRoot, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    // The handler is reset to the signal's default: raised again, the signal ends the run as it
    // would have.
    ::raise(signal);
}

// A run ended by a signal leaves no device tree behind.
void RemoveTreeOnSignals(const std::string& root)
{
    if (root.size() >= sizeof g_treeRoot) return;
    std::memcpy(g_treeRoot, root.c_str(), root.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveTreeOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

const std::string kMileageReply = "Print Head Mileage: 1.234 km\r\nCutter Counter: 56\r\n";
constexpr int kReplySilenceMs = 1000;

// The simulated printer on its pseudo-terminal, laid out as the README's device tree (USB printer
// "RL4#SIM0001" and COM1), and on TCP. Null when the tree could not be made.
struct LinkPrinter {
    ~LinkPrinter() { g_treeRoot[0] = '\0'; }
    sim::Printer printer;
    sim::DeviceTree tree;
    uint16_t port = 0;
};

LinkPrinter* Links()
{
    static std::unique_ptr<LinkPrinter> links = [] {
        auto l = std::make_unique<LinkPrinter>();
        l->printer.SetReply("~X6", kMileageReply);
        l->port = l->printer.ListenTcp("127.0.0.1", 0);
        const std::string pty = l->printer.OpenPty();
        if (l->port == 0 || pty.empty() || !l->tree.Create(pty, "RL4", "SIM0001")) return std::unique_ptr<LinkPrinter>();
        RemoveTreeOnSignals(l->tree.Root());
        UpdateLinkSettings([&l](LinkSettings& s) {
            s.roots.sysRoot = l->tree.SysRoot();
            s.roots.devRoot = l->tree.DevRoot();
        });
        return l;
    }();
    return links.get();
}

int OpenLink(RalvoPrinter& p, int link)
{
    switch (link) {
    case 0: return p.OpenUsb("RL4#SIM0001");
    case 1: return p.OpenByName("COM1");
    default: return p.OpenNetwork("127.0.0.1", Links()->port);
    }
}

// One exchange per iteration: open, command, reply, silence, close. pageReads: the reply is read as
// the diagnostics page reads it, else by the link's wait for silence.
void ExchangeOverLink(benchmark::State& state, int link, bool pageReads)
{
    if (!Links()) {
        state.SkipWithError("no device tree");
        return;
    }
    int served = 0;
    UpdateLinkSettings([&served](LinkSettings& s) { s.pump = [&served] { ++served; }; });
    const LinkSettings settings = GetLinkSettings();
    int wrong = 0;
    for (auto _ : state) {
        RalvoPrinter p;
        p.RememberConnection = false;
        if (OpenLink(p, link) != 1) {
            state.SkipWithError("the link did not open");
            break;
        }
        p.SendCommand("\r\n~X6\r\n");
        std::string reply;
        if (pageReads) {
            using Clock = std::chrono::steady_clock;
            auto lastData = Clock::now();
            p.SetReplyMode(1);
            while (Clock::now() - lastData < std::chrono::milliseconds(kReplySilenceMs)) {
                settings.pump();
                const std::string piece = p.ReadOnce();
                if (piece.empty()) continue;
                reply += piece;
                lastData = Clock::now();
            }
            p.SetReplyMode(0);
        } else {
            reply = p.WaitReply(kReplySilenceMs, "");
        }
        p.ClosePort();
        wrong += reply != kMileageReply;
    }
    UpdateLinkSettings([](LinkSettings& s) { s.pump = nullptr; });
    state.counters["wrong"] = wrong;
    state.counters["served/s"] = benchmark::Counter(served, benchmark::Counter::kIsRate);
}

void BM_SilenceWait_Usb(benchmark::State& state) { ExchangeOverLink(state, 0, false); }
void BM_SilenceWait_Serial(benchmark::State& state) { ExchangeOverLink(state, 1, false); }
void BM_SilenceWait_Tcp(benchmark::State& state) { ExchangeOverLink(state, 2, false); }
void BM_PageReads_Usb(benchmark::State& state) { ExchangeOverLink(state, 0, true); }
void BM_PageReads_Serial(benchmark::State& state) { ExchangeOverLink(state, 1, true); }
void BM_PageReads_Tcp(benchmark::State& state) { ExchangeOverLink(state, 2, true); }

}  // namespace

BENCHMARK(BM_StatusQuery_PrinterObject)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_StatusQuery_PlainSocket)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_ReplyWait_PrinterObject)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_ReplyWait_PlainSocket)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_BulkSend_PrinterObject)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_BulkSend_PlainSocket)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_ByteSends_PrinterObject)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_ByteSends_PlainSocket)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);

BENCHMARK(BM_StreamToDelayedAcks_PrinterObject)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_StreamToDelayedAcks_PlainSocket)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_StreamToDelayedAcks_EachPieceConfirmed)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(1);

BENCHMARK(BM_CommandReply_PrinterObject)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_CommandReply_PlainSocket)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_CommandReply_PrinterObject)->Arg(5)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(40);
BENCHMARK(BM_CommandReply_PlainSocket)->Arg(5)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(40);
BENCHMARK(BM_CommandReply_PrinterObject)->Arg(30)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(10);
BENCHMARK(BM_CommandReply_PlainSocket)->Arg(30)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(10);

BENCHMARK(BM_SilenceWait_Usb)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilenceWait_Serial)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilenceWait_Tcp)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReads_Usb)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReads_Serial)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReads_Tcp)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// The console report, followed by each pair's ratio: the printer object's median time over the
// plain socket's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            std::string side;
            for (const char* suffix : {"_Usb", "_Serial", "_Tcp"}) {
                const std::string sfx = suffix;
                if (name.size() > sfx.size() && name.compare(name.size() - sfx.size(), sfx.size(), sfx) == 0) {
                    name.resize(name.size() - sfx.size());
                    if (links_.find(name) == links_.end()) linkOrder_.push_back(name);
                    links_[name][sfx] = r.GetAdjustedRealTime();
                }
            }
            for (const char* suffix : {"_PrinterObject", "_PlainSocket"}) {
                const std::string sfx = suffix;
                if (name.size() > sfx.size() && name.compare(name.size() - sfx.size(), sfx.size(), sfx) == 0) {
                    side = sfx;
                    name.resize(name.size() - sfx.size());
                }
            }
            if (side.empty()) continue;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (medians_.find(name) == medians_.end()) order_.push_back(name);
            medians_[name][side] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nPrinter object against plain socket (median times):\n");
        for (const std::string& name : order_) {
            const auto& pair = medians_[name];
            const auto object = pair.find("_PrinterObject");
            const auto plain = pair.find("_PlainSocket");
            if (object == pair.end() || plain == pair.end() || plain->second <= 0) continue;
            std::printf("  %-28s %6.2fx\n", name.c_str(), object->second / plain->second);
        }
        std::printf("\nUSB and serial line against TCP (median times of an exchange):\n");
        for (const std::string& name : linkOrder_) {
            const auto& set = links_[name];
            const auto tcp = set.find("_Tcp");
            if (tcp == set.end() || tcp->second <= 0) continue;
            for (const char* link : {"_Usb", "_Serial"}) {
                const auto other = set.find(link);
                if (other == set.end()) continue;
                std::printf("  %-20s %-7s %6.2fx\n", name.c_str(), link + 1, other->second / tcp->second);
            }
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, double>> medians_;
    std::vector<std::string> linkOrder_;
    std::map<std::string, std::map<std::string, double>> links_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
