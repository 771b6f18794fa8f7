// Firmware to eight printers at once through the update threads, against one printer alone.
// The printers are simulators throttled to about USB full speed (1 MB/s), served by a child
// process so that this process's memory is the update code's alone. Printed figures:
//  - wall_ratio: time for eight printers / time for one (goal: at most 1.1);
//  - rate_fraction: the slowest printer's receive rate / the throttle (goal: at least 0.95);
//  - peak_MiB against image_MiB: this process's peak memory growth during the eight-printer run
//    (one shared image: goal under the image size plus 32 MiB).
#include "pages/update/Cctrlprinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "tools/Simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPrinters = 8;
constexpr size_t kRate = 1000 * 1000;
constexpr qint64 kImageSize = 4 * 1024 * 1024;

int g_toChild = -1;
int g_fromChild = -1;
std::vector<uint16_t> g_ports;

void WriteLine(int fd, const std::string& line)
{
    const std::string l = line + "\n";
    size_t done = 0;
    while (done < l.size()) {
        const ssize_t n = ::write(fd, l.data() + done, l.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

// The child: eight throttled printers; answers "wait <i> <bytes>" with the first and last arrival
// of printer i once it has that many bytes, and "clear" by forgetting what came.
[[noreturn]] void ServePrinters(int in, int out)
{
    std::vector<std::unique_ptr<sim::Printer>> printers;
    std::string ports;
    for (int i = 0; i < kPrinters; ++i) {
        printers.push_back(std::make_unique<sim::Printer>());
        printers.back()->SetReadRate(kRate);
        ports += std::to_string(printers.back()->ListenTcp("127.0.0.1", 0)) + " ";
    }
    WriteLine(out, ports);
    for (;;) {
        const std::string cmd = ReadLine(in);
        if (cmd.empty() || cmd == "quit") break;
        if (cmd == "clear") {
            for (auto& p : printers) p->ClearReceived();
            WriteLine(out, "ok");
            continue;
        }
        int index = 0;
        size_t bytes = 0;
        std::sscanf(cmd.c_str(), "wait %d %zu", &index, &bytes);
        sim::Printer& p = *printers[static_cast<size_t>(index)];
        const bool ok = p.WaitForReceived(bytes, 120000);
        const auto arrivals = p.ArrivalsOfConnection(0);
        if (!ok || arrivals.empty()) {
            WriteLine(out, "fail");
            continue;
        }
        WriteLine(out, std::to_string(arrivals.front().microseconds) + " " + std::to_string(arrivals.back().microseconds) +
                           " " + std::to_string(arrivals.front().totalBytes) + " " +
                           std::to_string(arrivals.back().totalBytes));
    }
    for (auto& p : printers) p->Stop();
    std::_Exit(0);
}

long StatusKiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RunResult {
    bool ok = true;
    double seconds = 0;
    double slowestRate = 0;
};

RunResult Run(int printers, const std::shared_ptr<const QByteArray>& image)
{
    RunResult r;
    cCtrlPrinter controller;
    for (int i = 0; i < printers; ++i) {
        controller.Printers.push_back(MakeConnPara("NET", "127.0.0.1", g_ports[static_cast<size_t>(i)]));
        controller.AddSelected(i);
    }
    controller.Image = image;
    const size_t expected = 20 + static_cast<size_t>(FirmwareHeader(image->size()).size()) + 2 +
                            static_cast<size_t>(image->size()) + 2 + 128;
    const int64_t start = NowUs();
    controller.StartUpdateFW();
    int64_t last = start;
    r.slowestRate = 1e18;
    for (int i = 0; i < printers; ++i) {
        WriteLine(g_toChild, "wait " + std::to_string(i) + " " + std::to_string(expected));
        long long first = 0, end = 0;
        unsigned long long firstBytes = 0, endBytes = 0;
        const std::string reply = ReadLine(g_fromChild);
        if (std::sscanf(reply.c_str(), "%lld %lld %llu %llu", &first, &end, &firstBytes, &endBytes) != 4 ||
            end <= first) {
            r.ok = false;
            continue;
        }
        last = std::max<int64_t>(last, end);
        if (std::getenv("BENCH_TRACE"))
            std::printf("printer %d: %.2f..%.2f s\n", i, (first - start) / 1e6, (end - start) / 1e6);
        r.slowestRate = std::min(r.slowestRate, static_cast<double>(endBytes - firstBytes) / ((end - first) / 1e6));
    }
    r.seconds = (last - start) / 1e6;
    while (!controller.IsUpdateFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < printers; ++i)
        if (controller.GetUpdateStatus(i) != "100%") r.ok = false;
    controller.ClearThreads();
    WriteLine(g_toChild, "clear");
    ReadLine(g_fromChild);
    return r;
}

void BM_UpdateEightPrintersInParallel(benchmark::State& state)
{
    for (auto _ : state) {
        auto single = std::make_shared<const QByteArray>(kImageSize, '\x5A');
        const RunResult one = Run(1, single);
        single.reset();

        // Peak memory of the eight-printer run, from a reset high-water mark.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long baseKiB = StatusKiB("VmRSS:");
        auto image = std::make_shared<const QByteArray>(kImageSize, '\x5A');
        const RunResult eight = Run(kPrinters, image);
        const long peakKiB = StatusKiB("VmHWM:");
        image.reset();

        if (!one.ok || !eight.ok) state.SkipWithError("a transfer did not complete");
        const double ratio = one.seconds > 0 ? eight.seconds / one.seconds : 0;
        const double fraction = eight.slowestRate / static_cast<double>(kRate);
        const double peakMiB = (peakKiB - baseKiB) / 1024.0;
        const double imageMiB = kImageSize / 1048576.0;
        state.counters["wall_ratio"] = ratio;
        state.counters["rate_fraction"] = fraction;
        state.counters["peak_MiB"] = peakMiB;
        state.counters["image_MiB"] = imageMiB;
        std::printf("one printer %.2f s, eight printers %.2f s: wall ratio %.3f (goal <= 1.1)\n", one.seconds,
                    eight.seconds, ratio);
        std::printf("slowest printer %.0f B/s of %zu B/s: %.3f of the throttle (goal >= 0.95)\n", eight.slowestRate,
                    kRate, fraction);
        std::printf("peak memory growth %.1f MiB for a %.1f MiB image (goal < %.1f MiB)\n", peakMiB, imageMiB,
                    imageMiB + 32);
    }
}
BENCHMARK(BM_UpdateEightPrintersInParallel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The printers live in a child made before any thread exists.
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(down[1]);
        ::close(up[0]);
        ServePrinters(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    g_toChild = down[1];
    g_fromChild = up[0];
    const std::string ports = ReadLine(g_fromChild);
    for (size_t pos = 0; pos < ports.size();) {
        const size_t end = ports.find(' ', pos);
        if (end == std::string::npos) break;
        g_ports.push_back(static_cast<uint16_t>(std::atoi(ports.substr(pos, end - pos).c_str())));
        pos = end + 1;
    }
    int status = 1;
    if (g_ports.size() == static_cast<size_t>(kPrinters)) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = 0;
    }
    WriteLine(g_toChild, "quit");
    ::waitpid(child, nullptr, 0);
    return status;
}
