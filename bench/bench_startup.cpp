// The programs' start: the time from starting the process to its main window being mapped on a
// private X server, and to the window being usable (the start's printer work ended, the menu and
// the page enabled), with USB printers on a fake device tree (simulated printers behind
// pseudo-terminals). Each case with printers is measured against the start without printers in
// the same run, and the start without printers against a bare Qt main window (this program run
// with --bare-window). Printed figures:
//  - vs_no_printer: the case's median start to the window / the same without printers (goal: at
//    most 1.5);
//  - usable_ms, usable_vs_no_printer: the median start to a usable window, and that against the
//    start without printers (goal: at most 1.5), for the cases whose printers answer (a silent
//    printer is waited for by design);
//  - usable_after_window_ms: the median time from the window to its being usable (goal with a
//    printer that answers at once: at most 500 ms);
//  - vs_bare_window: the start without printers / a bare window's start (goal: at most 2);
//  - vs_empty_window: the same against a main window without any text, which skips the font
//    set-up that every window with text pays.
// The program notes the moment it became usable in the file RALVO_READY_LOG names.
// Built with the sanitizers, every start is several times slower than in a release build; the
// ratios are what to read.
#include "tools/Simulator.h"
#include "tools/XClient.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_self;

// ---- The fake device tree -------------------------------------------------------------------

// The tree in use, for the signal handler below (which removes it); empty when there is none.
char g_treeRoot[64] = {};

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class DeviceTree {
public:
    DeviceTree()
    {
        char pattern[] = "/tmp/ralvo-bench-startup-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        root_ = pattern;
        std::memcpy(g_treeRoot, pattern, sizeof pattern);
        std::filesystem::create_directories(root_ + "/sys/class/usbmisc");
        std::filesystem::create_directories(root_ + "/dev/usb");
        std::filesystem::create_directories(root_ + "/run");
        ::chmod((root_ + "/run").c_str(), 0700);
    }
    ~DeviceTree()
    {
        g_treeRoot[0] = '\0';
        std::error_code e;
        std::filesystem::remove_all(root_, e);
    }
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;

    // A USB printing device lpN served by usblp whose node is the pseudo-terminal.
    void AddUsbPrinter(int index, const std::string& pty, const std::string& model, const std::string& serial)
    {
        const std::string n = std::to_string(index);
        const std::string sys = root_ + "/sys";
        const std::string device = sys + "/devices/usb1/1-" + n;
        const std::string iface = device + "/1-" + n + ":1.0";
        const std::string driver = sys + "/bus/usb/drivers/usblp";
        std::filesystem::create_directories(iface);
        std::filesystem::create_directories(driver);
        std::filesystem::create_directory_symlink(driver, iface + "/driver");
        WriteText(iface + "/ieee1284_id", "MFG:RaLVO;CMD:RPL;MDL:" + model + ";CLS:PRINTER;");
        WriteText(device + "/serial", serial + "\n");
        const std::string entry = sys + "/class/usbmisc/lp" + n;
        std::filesystem::create_directories(entry);
        WriteText(entry + "/dev", "180:" + n + "\n");
        std::filesystem::create_directory_symlink(iface, entry + "/device");
        std::filesystem::create_symlink(pty, root_ + "/dev/usb/lp" + n);
    }

    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// ---- Watching for the window ----------------------------------------------------------------

// Listens on the root window for top-level windows being mapped.
class MapWatch {
public:
    explicit MapWatch(const std::string& display)
    {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        ok_ = true;
    }
    ~MapWatch()
    {
        if (c_) xcb_disconnect(c_);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool Ok() const { return ok_; }

    // Forgets the maps seen so far.
    void Drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }

    // Waits for a top-level window to be mapped; the moment it was seen, or nothing after the wait.
    bool WaitForMap(int timeoutMs, Clock::time_point* when)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const int fd = xcb_get_file_descriptor(c_);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    reinterpret_cast<xcb_map_notify_event_t*>(e)->event == root_;
                std::free(e);
                if (mapped) {
                    *when = Clock::now();
                    return true;
                }
            }
            if (xcb_connection_has_error(c_)) return false;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 2000};
            ::select(fd + 1, &set, nullptr, nullptr, &tv);
        }
        return false;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// ---- The runs ------------------------------------------------------------------------------

enum class Printers { None, Plain, Boot, Silent, Four };

// The private X server and the program being started, for the signal handler below: a run ended
// by a signal leaves neither behind, nor the fake device tree.
volatile sig_atomic_t g_xvfbPid = 0;
volatile sig_atomic_t g_programPid = 0;

extern "C" void StopChildrenOnSignal(int signal)
{
    const pid_t program = g_programPid;
    if (program > 0) ::kill(program, SIGKILL);
    const pid_t server = g_xvfbPid;
    if (server > 0) {
        ::kill(server, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(server, nullptr, WNOHANG) != 0;
            const timespec pause{0, 20 * 1000 * 1000};
            if (!ended) ::nanosleep(&pause, nullptr);
        }
        if (!ended) ::kill(server, SIGKILL);
    }
    // The fake device tree goes too: a child removes it (nothing here may walk a folder itself).
    if (g_treeRoot[0] != '\0') {
        const pid_t remover = ::fork();
        if (remover == 0) {
            ::execl("/bin/rm", "rm", "-rf", "--", g_treeRoot, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (remover > 0) ::waitpid(remover, nullptr, 0);
    }
    // The handler is reset to the signal's default: raised again, the signal ends the run as it
    // would have without the handler.
    ::raise(signal);
}

// Stops the children when a signal ends the run: those that end a program by default, and the
// faults unless something (a sanitizer) handles them already.
void StopChildrenOnSignals()
{
    struct sigaction action {};
    action.sa_handler = StopChildrenOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            ::sigaction(signal, &action, nullptr);
    }
}

// The private X server, started on first need and stopped when the run ends (main's return or
// exit), and the watch on its windows.
struct Setup {
    Setup()
    {
        if (xclient::VirtualServer::FindXvfb().empty() || !xvfb.Start()) return;
        g_xvfbPid = xvfb.Pid();
        watch = std::make_unique<MapWatch>(xvfb.DisplayName());
        ok = watch->Ok();
    }
    ~Setup()
    {
        watch.reset();
        xvfb.Stop();
        g_xvfbPid = 0;
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    xclient::VirtualServer xvfb;
    std::unique_ptr<MapWatch> watch;
    bool ok = false;
};

Setup& X()
{
    static Setup s;
    return s;
}

// What one start measured, in milliseconds from the start; negative when it never happened.
struct StartTimes {
    double window = -1;
    double usable = -1;
    // From the window to its being usable.
    double afterWindow = -1;
};

// The moment the program noted in its ready file ("ready" and the monotonic clock's
// nanoseconds), once it is there.
bool ReadyMoment(const std::string& path, Clock::time_point* when)
{
    std::ifstream in(path);
    std::string word;
    long long ns = 0;
    if (!(in >> word >> ns) || word != "ready") return false;
    *when = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
    return true;
}

// Starts the program (or the bare window) on a tree with these printers and measures the time to
// its first window being mapped; with usable, also the time to the window being usable.
StartTimes Start(const std::string& exe, const char* mode, Printers printers, bool usable)
{
    Setup& x = X();
    DeviceTree tree;
    std::vector<std::unique_ptr<sim::Printer>> sims;
    auto add = [&](bool boot, bool silent) {
        auto p = std::make_unique<sim::Printer>();
        p->SetIdentity({boot, "PX-4", "G1.001"});
        if (silent) {
            sim::Fault f;
            f.kind = sim::FaultKind::Silence;
            p->SetFault(f);
        }
        const int index = static_cast<int>(sims.size());
        tree.AddUsbPrinter(index, p->OpenPty(), "PX-4", "S" + std::to_string(index));
        sims.push_back(std::move(p));
    };
    switch (printers) {
    case Printers::None: break;
    case Printers::Plain: add(false, false); break;
    case Printers::Boot: add(true, false); break;
    case Printers::Silent: add(false, true); break;
    case Printers::Four:
        add(false, false);
        add(true, false);
        add(false, true);
        add(false, false);
        break;
    }

    const std::string readyLog = tree.Root() + "/ready.log";
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.xvfb.DisplayName(),
                                    "XDG_RUNTIME_DIR=" + tree.Root() + "/run", "RALVO_SYS_ROOT=" + tree.Root() + "/sys",
                                    "RALVO_DEV_ROOT=" + tree.Root() + "/dev",
                                    "CUPS_SERVER=" + tree.Root() + "/no-cups.sock", "HOME=" + tree.Root(),
                                    "RALVO_DIALOG_LOG=" + tree.Root() + "/dialogs.log", "RALVO_READY_LOG=" + readyLog};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
            // The X libraries duplicate counted, unterminated names, which the strict string
            // check takes for an overflow.
            const std::string strict = "strict_string_checks=1";
            const auto at = v.find(strict);
            if (at != std::string::npos) v.replace(at, strict.size(), "strict_string_checks=0");
            env.push_back(v);
        } else if (v.rfind("PATH=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("LSAN_OPTIONS=", 0) == 0) {
            env.push_back(v);
        }
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string arg0 = exe;
    std::string arg1 = mode ? mode : "";
    char* argv[] = {&arg0[0], mode ? &arg1[0] : nullptr, nullptr};

    x.watch->Drain();
    StartTimes times;
    const auto start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return times;
    g_programPid = pid;
    Clock::time_point shown;
    const bool mapped = x.watch->WaitForMap(120000, &shown);
    auto ms = [start](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
    if (mapped) times.window = ms(shown);
    if (mapped && usable) {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        Clock::time_point ready;
        while (Clock::now() < deadline) {
            if (ReadyMoment(readyLog, &ready)) {
                times.usable = ms(ready);
                break;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                g_programPid = 0;
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    g_programPid = 0;
    return times;
}

constexpr int kRuns = 7;

// The medians of a few starts: one start slowed by the rest of the machine does not count.
StartTimes MedianStart(const std::string& exe, const char* mode, Printers printers, bool usable)
{
    std::vector<double> windows, usables, after;
    for (int i = 0; i < kRuns; ++i) {
        const StartTimes t = Start(exe, mode, printers, usable);
        if (t.window < 0 || (usable && t.usable < 0)) return StartTimes();
        windows.push_back(t.window);
        usables.push_back(t.usable);
        after.push_back(t.usable - t.window);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    StartTimes m;
    m.window = median(windows);
    if (usable) {
        m.usable = median(usables);
        m.afterWindow = median(after);
    }
    return m;
}

// The start without printers, measured once per program and run: by its own case, or on first
// need when that case was not run.
std::map<std::string, StartTimes>& NoPrinterStarts()
{
    static std::map<std::string, StartTimes> measured;
    return measured;
}

StartTimes NoPrinter(const std::string& exe)
{
    auto& measured = NoPrinterStarts();
    auto it = measured.find(exe);
    if (it == measured.end()) it = measured.emplace(exe, MedianStart(exe, nullptr, Printers::None, true)).first;
    return it->second;
}

void BM_Start(benchmark::State& state, const char* exe, Printers printers)
{
    if (!X().ok) {
        state.SkipWithError("no Xvfb: the start is measured on a private X server (Debian package xvfb)");
        return;
    }
    // A silent printer keeps the start's printer work waiting by design: only the window counts.
    const bool usable = printers != Printers::Silent && printers != Printers::Four;
    StartTimes median;
    for (auto _ : state) {
        median = MedianStart(exe, nullptr, printers, usable);
        if (median.window < 0) {
            state.SkipWithError("the main window was never mapped, or never became usable");
            return;
        }
        state.SetIterationTime(median.window / 1000.0);
    }
    state.counters["start_ms"] = median.window;
    if (usable) {
        state.counters["usable_ms"] = median.usable;
        state.counters["usable_after_window_ms"] = median.afterWindow;
    }
    if (printers == Printers::None) {
        NoPrinterStarts()[exe] = median;
        const double bare = MedianStart(g_self, "--bare-window", Printers::None, false).window;
        state.counters["bare_window_ms"] = bare;
        if (bare > 0) state.counters["vs_bare_window"] = median.window / bare;
        const double empty = MedianStart(g_self, "--empty-window", Printers::None, false).window;
        if (empty > 0) state.counters["vs_empty_window"] = median.window / empty;
    } else {
        const StartTimes none = NoPrinter(exe);
        if (none.window > 0) state.counters["vs_no_printer"] = median.window / none.window;
        if (usable && none.usable > 0) state.counters["usable_vs_no_printer"] = median.usable / none.usable;
    }
}

#define RALVO_START_CASE(program, exe, kind)                                                            \
    BENCHMARK_CAPTURE(BM_Start, program##_##kind, exe, Printers::kind)                                 \
        ->Iterations(1)                                                                                \
        ->UseManualTime()                                                                              \
        ->Unit(benchmark::kMillisecond)

RALVO_START_CASE(Medrix, RALVO_MEDRIX_EXE, None);
RALVO_START_CASE(Medrix, RALVO_MEDRIX_EXE, Plain);
RALVO_START_CASE(Medrix, RALVO_MEDRIX_EXE, Boot);
RALVO_START_CASE(Medrix, RALVO_MEDRIX_EXE, Silent);
RALVO_START_CASE(Medrix, RALVO_MEDRIX_EXE, Four);
RALVO_START_CASE(Tavset, RALVO_TAVSET_EXE, None);
RALVO_START_CASE(Tavset, RALVO_TAVSET_EXE, Plain);
RALVO_START_CASE(Tavset, RALVO_TAVSET_EXE, Boot);
RALVO_START_CASE(Tavset, RALVO_TAVSET_EXE, Silent);
RALVO_START_CASE(Tavset, RALVO_TAVSET_EXE, Four);

// A bare Qt main window of the programs' size, the floor any start is held against: a menu and a
// status text, so that it sets up its fonts as every window with text does.
// With empty, the window has no text at all (and sets up no fonts before it shows).
int BareWindow(int argc, char** argv, bool empty)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    if (!empty) {
        window.menuBar()->addMenu(QStringLiteral("Port"));
        window.statusBar()->showMessage(QStringLiteral("Disconnected"));
    }
    window.resize(784, 500);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return BareWindow(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) return BareWindow(argc, argv, true);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    g_self.assign(self, static_cast<size_t>(n));
    StopChildrenOnSignals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
