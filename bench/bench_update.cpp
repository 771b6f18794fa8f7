// Firmware to eight and to 64 printers at once through the update threads, against one printer
// alone, and to 32 and 64 slow printers. The printers are TCP listeners throttled to about USB full
// speed (1 MB/s), or to 64 KiB/s for the slow ones, that keep no copy of what they take, served by
// a child process so that this process's memory and CPU time are the update code's alone. The image
// is a file read once into memory as the update page reads it, one copy for all threads. Printed
// figures, per run:
//  - wall_ratio: time for all printers / time for one (goal: at most 1.1);
//  - rate_fraction: the slowest printer's receive rate / the throttle (goal: at least 0.95);
//  - peak_MiB against image_MiB: this process's peak memory growth during the run (one shared
//    image: goal under the image size plus 32 MiB);
//  - slow printers (a 768 KiB image at 64 KiB/s, about 12 s): cpu_percent, the CPU time of the
//    whole process (all threads) over the run's wall time, in percent of one core (goal for 32
//    printers: at most 10), and wakeups_per_s, the process's context switches per second.
#include "pages/update/Cctrlprinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/UpdateImage.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPrinters = 64;  // the most any run uses
constexpr size_t kRate = 1000 * 1000;
constexpr qint64 kImageSize = 4 * 1024 * 1024;
// Slow printers: a smaller image to printers that take 64 KiB a second.
constexpr size_t kSlowRate = 64 * 1024;
constexpr qint64 kSlowImageSize = 768 * 1024;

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

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A printer as this benchmark needs one: a TCP listener on 127.0.0.1 that takes one connection
// after another and reads each at most its rate (kRate unless told otherwise) in bytes per second,
// as a USB full-speed printer takes them, noting when the bytes came. It keeps no copy of them, so
// that with 64 of them the measuring side costs next to nothing beside the update threads it
// measures.
class ThrottledPrinter {
public:
    ThrottledPrinter()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ThrottledPrinter()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    // The rate of the connections that start from now on, in bytes per second.
    void SetRate(size_t rate) { rate_ = rate; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        total_ = 0;
        firstUs_ = lastUs_ = -1;
        firstBytes_ = lastBytes_ = 0;
    }
    // Waits until the current connection has brought that many bytes; "first last firstBytes
    // lastBytes" of its reads, or "fail".
    std::string Wait(size_t bytes, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return total_ >= bytes; }) || firstUs_ < 0)
            return "fail";
        return std::to_string(firstUs_) + " " + std::to_string(lastUs_) + " " + std::to_string(firstBytes_) + " " +
               std::to_string(lastBytes_);
    }

private:
    void Serve()
    {
        std::vector<char> buffer(64 * 1024);
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int64_t start = -1;
            size_t taken = 0;
            const size_t rate = rate_;
            // Reads come in pieces of about 1/256 s of the rate: waking for every few bytes would
            // cost more than the transfer.
            const size_t piece = rate / 256;
            while (!stop_) {
                const int64_t now = NowUs();
                size_t allowed = buffer.size();
                if (start >= 0) {
                    const double may = static_cast<double>(rate) * static_cast<double>(now - start) / 1e6 -
                                       static_cast<double>(taken);
                    if (may < static_cast<double>(piece)) {
                        const auto waitUs = static_cast<int64_t>((static_cast<double>(piece) - may) * 1e6 / rate);
                        std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(waitUs, 1000)));
                        continue;
                    }
                    allowed = std::min(allowed, static_cast<size_t>(may));
                }
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(fd, buffer.data(), allowed, 0);
                if (n <= 0) break;
                const int64_t at = NowUs();
                if (start < 0) start = at;
                taken += static_cast<size_t>(n);
                std::lock_guard<std::mutex> lock(mu_);
                total_ += static_cast<size_t>(n);
                if (firstUs_ < 0) {
                    firstUs_ = at;
                    firstBytes_ = total_;
                }
                lastUs_ = at;
                lastBytes_ = total_;
                cv_.notify_all();
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<size_t> rate_{kRate};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    size_t total_ = 0;
    int64_t firstUs_ = -1, lastUs_ = -1;
    size_t firstBytes_ = 0, lastBytes_ = 0;
};

// The child: the throttled printers; answers "wait <i> <bytes>" with the first and last arrival
// of printer i once it has that many bytes, "clear" by forgetting what came and "rate <bytes/s>"
// by throttling the connections that start from then on to that rate.
[[noreturn]] void ServePrinters(int in, int out)
{
    std::vector<std::unique_ptr<ThrottledPrinter>> printers;
    std::string ports;
    for (int i = 0; i < kPrinters; ++i) {
        printers.push_back(std::make_unique<ThrottledPrinter>());
        ports += std::to_string(printers.back()->Port()) + " ";
    }
    WriteLine(out, ports);
    for (;;) {
        const std::string cmd = ReadLine(in);
        if (cmd.empty() || cmd == "quit") break;
        if (cmd == "clear") {
            for (auto& p : printers) p->Clear();
            WriteLine(out, "ok");
            continue;
        }
        size_t rate = 0;
        if (std::sscanf(cmd.c_str(), "rate %zu", &rate) == 1 && rate >= 256) {
            for (auto& p : printers) p->SetRate(rate);
            WriteLine(out, "ok");
            continue;
        }
        int index = 0;
        size_t bytes = 0;
        std::sscanf(cmd.c_str(), "wait %d %zu", &index, &bytes);
        WriteLine(out, printers[static_cast<size_t>(index)]->Wait(bytes, 120000));
    }
    printers.clear();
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


// CPU time of the whole process (every thread, those that ended included), in seconds, and its
// context switches.
struct ProcessUse {
    double cpuSeconds = 0;
    long switches = 0;
};

ProcessUse NowUse()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    ProcessUse p;
    p.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    p.switches = u.ru_nvcsw + u.ru_nivcsw;
    return p;
}

struct RunResult {
    bool ok = true;
    double seconds = 0;      // the start of the run to the last printer's last byte
    double slowestRate = 0;
    double runSeconds = 0;   // the start of the run to the end of every thread
    ProcessUse used;         // what the process used over runSeconds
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
    const ProcessUse useBefore = NowUse();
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
    r.runSeconds = (NowUs() - start) / 1e6;
    const ProcessUse useAfter = NowUse();
    r.used.cpuSeconds = useAfter.cpuSeconds - useBefore.cpuSeconds;
    r.used.switches = useAfter.switches - useBefore.switches;
    for (int i = 0; i < printers; ++i)
        if (controller.GetUpdateStatus(i) != "100%") r.ok = false;
    controller.ClearThreads();
    WriteLine(g_toChild, "clear");
    ReadLine(g_fromChild);
    return r;
}

// The image as the page has it: a file read once into memory of its own.
std::string g_imagePath;

std::string g_slowImagePath;

std::shared_ptr<const QByteArray> ImageAsThePageReadsIt(qint64 size = kImageSize)
{
    std::string& path = size == kImageSize ? g_imagePath : g_slowImagePath;
    if (path.empty()) {
        char name[] = "/tmp/ralvo-bench-update-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return nullptr;
        const std::string bytes(static_cast<size_t>(size), '\x5A');
        const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        path = name;
        if (!ok) return nullptr;
    }
    std::string reason;
    return ReadImageFile(path, &reason);
}

bool SetPrinterRate(size_t rate)
{
    WriteLine(g_toChild, "rate " + std::to_string(rate));
    return ReadLine(g_fromChild) == "ok";
}

void UpdatePrintersInParallel(benchmark::State& state)
{
    const int printers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto single = ImageAsThePageReadsIt();
        if (!single) {
            state.SkipWithError("the image file cannot be made");
            return;
        }
        const RunResult one = Run(1, single);
        single.reset();

        // Peak memory of the run, from a reset high-water mark. Freed memory goes back to the
        // system first, so that the run's own copy of the image counts in full, not hidden in
        // pages the single run left resident.
        ::malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long baseKiB = StatusKiB("VmRSS:");
        auto image = ImageAsThePageReadsIt();
        const RunResult all = Run(printers, image);
        const long peakKiB = StatusKiB("VmHWM:");
        image.reset();

        if (!one.ok || !all.ok) state.SkipWithError("a transfer did not complete");
        const double ratio = one.seconds > 0 ? all.seconds / one.seconds : 0;
        const double fraction = all.slowestRate / static_cast<double>(kRate);
        const double peakMiB = (peakKiB - baseKiB) / 1024.0;
        const double imageMiB = kImageSize / 1048576.0;
        state.counters["wall_ratio"] = ratio;
        state.counters["rate_fraction"] = fraction;
        state.counters["peak_MiB"] = peakMiB;
        state.counters["image_MiB"] = imageMiB;
        std::printf("one printer %.2f s, %d printers %.2f s: wall ratio %.3f (goal <= 1.1)\n", one.seconds, printers,
                    all.seconds, ratio);
        std::printf("slowest printer %.0f B/s of %zu B/s: %.3f of the throttle (goal >= 0.95)\n", all.slowestRate,
                    kRate, fraction);
        std::printf("peak memory growth %.1f MiB for a %.1f MiB image (goal < %.1f MiB)\n", peakMiB, imageMiB,
                    imageMiB + 32);
    }
}

// Slow printers: what waiting for them costs. The printers take the image at 64 KiB/s, so the run
// lasts about 12 s, nearly all of it spent waiting for the printers to take and acknowledge bytes.
void UpdateSlowPrinters(benchmark::State& state)
{
    const int printers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto image = ImageAsThePageReadsIt(kSlowImageSize);
        if (!image || !SetPrinterRate(kSlowRate)) {
            state.SkipWithError("the image file cannot be made");
            return;
        }
        const RunResult all = Run(printers, image);
        SetPrinterRate(kRate);
        if (!all.ok) state.SkipWithError("a transfer did not complete");
        const double percent = all.runSeconds > 0 ? 100.0 * all.used.cpuSeconds / all.runSeconds : 0;
        const double wakeups = all.runSeconds > 0 ? static_cast<double>(all.used.switches) / all.runSeconds : 0;
        state.counters["run_s"] = all.runSeconds;
        state.counters["cpu_s"] = all.used.cpuSeconds;
        state.counters["cpu_percent"] = percent;
        state.counters["wakeups_per_s"] = wakeups;
        std::printf("%d printers at %zu B/s, %.0f KiB image: run %.2f s, CPU %.3f s = %.1f%% of one core "
                    "(goal for 32: <= 10%%), %.0f context switches/s\n",
                    printers, kSlowRate, kSlowImageSize / 1024.0, all.runSeconds, all.used.cpuSeconds, percent,
                    wakeups);
    }
}

void BM_UpdateEightPrintersInParallel(benchmark::State& state) { UpdatePrintersInParallel(state); }
BENCHMARK(BM_UpdateEightPrintersInParallel)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Update64PrintersInParallel(benchmark::State& state) { UpdatePrintersInParallel(state); }
BENCHMARK(BM_Update64PrintersInParallel)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UpdateSlowPrinters(benchmark::State& state) { UpdateSlowPrinters(state); }
BENCHMARK(BM_UpdateSlowPrinters)->Arg(32)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
    if (!g_imagePath.empty()) ::unlink(g_imagePath.c_str());
    if (!g_slowImagePath.empty()) ::unlink(g_slowImagePath.c_str());
    WriteLine(g_toChild, "quit");
    ::waitpid(child, nullptr, 0);
    return status;
}
