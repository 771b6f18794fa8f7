// The printer link's overhead against bare socket code, both talking to the printer simulator over
// TCP on loopback:
//  - reply wait: one command and the wait for its reply by marker, against a plain poll-and-read
//    loop on a socket of its own that stops at the same point (marker, CR, one more byte);
//  - bulk send: 16 MiB through the printer object's byte send, against one plain send loop;
//  - status query, as the communication test makes it: the query and one read of its answer,
//    against a bare socket round trip;
//  - byte sends, as the tails of files and firmware images go: 1024 sends of one byte, each
//    counted once the printer acknowledged it, against 1024 plain one-byte sends that wait for
//    nothing.
// Compare the pairs' times: the ratios should stay close to 1.
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "tools/Simulator.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace

BENCHMARK(BM_StatusQuery_PrinterObject)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_StatusQuery_PlainSocket)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_ReplyWait_PrinterObject)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_ReplyWait_PlainSocket)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(200);
BENCHMARK(BM_BulkSend_PrinterObject)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_BulkSend_PlainSocket)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_ByteSends_PrinterObject)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);
BENCHMARK(BM_ByteSends_PlainSocket)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(5);

BENCHMARK_MAIN();
