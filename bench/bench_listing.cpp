// Reading the printer's file listing ("~MDIR") as the download page reads it: one reply wait that
// hands each piece to the listing's end watch and ends when the watch sees the free-memory line,
// the tree texts parsed once at the end. The simulated printer sends the listing cut at random places, one cut per four lines (no
// pauses), so the reads bring it in many pieces. The CPU time of the reading thread is set against
// parsing the same listing once: it should stay within a few times that.
// The looking for the listing's end alone (the listing's end watch over the same pieces) should
// grow with the listing's length: ten times the
// lines about ten times the time, not a hundred. (The whole read grows faster than tenfold between
// 4,000 and 40,000 lines for another reason: the shorter listing fits the socket's buffers and is
// taken in a few large reads, the longer one in many small ones.)
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/download/FerrunText.h"
#include "tools/Simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A listing of that many object lines and its free-memory line; 40000 lines stay just under the
// reply size bound.
std::string Listing(int lines)
{
    std::string text = "FILE LIST\r\n";
    for (int i = 0; i < lines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "OBJ%07d  %s  %d KB\r\n", i, i % 3 ? "LBL" : "IMG", 1 + i % 97);
        text += line;
    }
    text += "Memory: 2048 KB free\r\n";
    return text;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The page's read: gives the number of tree nodes, 0 when the listing did not come whole.
size_t ReadListing(uint16_t port)
{
    RalvoPrinter p;
    p.RememberConnection = false;
    if (p.OpenNetwork("127.0.0.1", port) != 1) return 0;
    p.SendCommand("\r\n~MDIR\r\n");
    DirectoryListingWatch listing;
    const std::string reply = p.WaitWholeReply(2000, [&listing](const std::string& piece) { return listing.Add(piece); });
    const bool complete = listing.Add(std::string());
    p.ClosePort();
    return complete ? ParsePrinterDirectory(reply).size() : 0;
}

struct Costs {
    double readMs = 0;
    double parseMs = 0;
    size_t nodes = 0;
};

Costs Measure(int lines, int rounds)
{
    ResetLinkState();
    const std::string listing = Listing(lines);
    sim::Printer printer;
    printer.SetReply("~MDIR", listing);
    sim::ReplyCuts cuts;
    cuts.random = true;
    cuts.seed = 1;
    cuts.minCuts = static_cast<size_t>(lines) / 4;   // pieces of four lines on average
    cuts.maxCuts = cuts.minCuts;
    cuts.maxPauseMs = 0;
    printer.SetReplyCuts(cuts);
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    std::vector<double> reads, parses;
    Costs c;
    for (int i = 0; i < rounds; ++i) {
        double t0 = ThreadCpuSeconds();
        c.nodes = ReadListing(port);
        reads.push_back((ThreadCpuSeconds() - t0) * 1000);
        t0 = ThreadCpuSeconds();
        benchmark::DoNotOptimize(ParsePrinterDirectory(listing).size());
        parses.push_back((ThreadCpuSeconds() - t0) * 1000);
    }
    std::sort(reads.begin(), reads.end());
    std::sort(parses.begin(), parses.end());
    c.readMs = reads[reads.size() / 2];
    c.parseMs = parses[parses.size() / 2];
    printer.Stop();
    return c;
}

// The listing's end watch over the listing cut into pieces of four lines, as the reads would hand
// them over; the median time of a few rounds, in milliseconds.
double ScanMs(int lines)
{
    const std::string listing = Listing(lines);
    std::vector<std::string> pieces;
    for (size_t from = 0, count = 0, at = 0; at < listing.size(); ++at) {
        if (listing[at] == '\n' && ++count % 4 == 0) {
            pieces.push_back(listing.substr(from, at + 1 - from));
            from = at + 1;
        } else if (at + 1 == listing.size()) {
            pieces.push_back(listing.substr(from));
        }
    }
    std::vector<double> runs;
    for (int round = 0; round < 5; ++round) {
        const double t0 = ThreadCpuSeconds();
        DirectoryListingWatch watch;
        bool found = false;
        for (const std::string& piece : pieces) {
            found = watch.Add(piece);
            if (found) break;
        }
        benchmark::DoNotOptimize(found);
        runs.push_back((ThreadCpuSeconds() - t0) * 1000);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Counters: the read's CPU time over one parse's (goal: a few times), both in milliseconds, and
// the tree nodes the read gave (the whole listing: lines + 1).
void BM_ListingRead(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    Costs c;
    for (auto _ : state) c = Measure(lines, 5);
    state.counters["read_cpu_ms"] = c.readMs;
    state.counters["parse_once_ms"] = c.parseMs;
    state.counters["read_over_parse"] = c.readMs / c.parseMs;
    state.counters["nodes"] = static_cast<double>(c.nodes);
}
BENCHMARK(BM_ListingRead)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ten times the lines: the search for the listing's end grows about tenfold when it is linear.
void BM_ListingGrowth(benchmark::State& state)
{
    Costs large;
    double scanSmall = 0, scanLarge = 0;
    for (auto _ : state) {
        large = Measure(40000, 5);
        scanSmall = ScanMs(4000);
        scanLarge = ScanMs(40000);
    }
    state.counters["end_search_growth_4k_to_40k"] = scanLarge / scanSmall;
    state.counters["read_over_parse_40k"] = large.readMs / large.parseMs;
    std::printf("40000 lines: the read took %.1f ms of CPU, %.1f times one parse (%.1f ms), goal: a few times;"
                " looking for the listing's end: 4000 lines %.2f ms, 40000 lines %.2f ms (x%.1f, linear ~10)\n",
                large.readMs, large.readMs / large.parseMs, large.parseMs, scanSmall, scanLarge, scanLarge / scanSmall);
}
BENCHMARK(BM_ListingGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
