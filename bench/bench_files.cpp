// Reading files of the program folder at the size cap: the time and the peak heap memory of
// loading a 16 MiB ini file (blank lines; short distinct keys) and of a lookup in a 16 MiB
// "PrinterModel.xml". The counter peak_per_byte is the peak heap use during one read divided by
// the file's size: it should stay under 4, and each read well under a second.
#include "services/Clanguage.h"
#include "services/IniFile.h"
#include "services/ModelResolution.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::atomic<long long> gCurrent{0};
std::atomic<long long> gPeak{0};

void* Allocate(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long now = gCurrent += static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Release(void* p)
{
    if (!p) return;
    gCurrent -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

constexpr size_t kFileSize = IniFile::kMaxSize - 1;

// Runs read once per iteration and reports the peak heap use above the start per file byte.
template <typename Read>
void MeasureRead(benchmark::State& state, const std::string& path, size_t size, Read read)
{
    double worst = 0;
    for (auto _ : state) {
        const long long base = gCurrent.load();
        gPeak = base;
        read(path);
        const double perByte = static_cast<double>(gPeak.load() - base) / static_cast<double>(size);
        if (perByte > worst) worst = perByte;
    }
    state.counters["peak_per_byte"] = worst;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// A fresh folder under /tmp, removed at exit.
class BenchFolder {
public:
    BenchFolder()
    {
        char name[] = "/tmp/ralvo-bench-files-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        path_ = name;
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name, const std::string& bytes) const
    {
        const std::string full = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }

private:
    std::string path_;
};

const BenchFolder& Folder()
{
    static BenchFolder dir;
    return dir;
}

void IniBlankLines(benchmark::State& state)
{
    static const std::string path = Folder().File("blank.ini", std::string(kFileSize, '\n'));
    MeasureRead(state, path, kFileSize, [](const std::string& p) {
        IniFile ini;
        ini.Load(p);
        benchmark::DoNotOptimize(ini.ReadString("Main", "Name", ""));
    });
}

void IniDistinctKeys(benchmark::State& state)
{
    static const std::string path = [] {
        std::string text = "[Common]\r\n";
        for (unsigned n = 0; text.size() < kFileSize - 32; ++n) text += "K" + std::to_string(n) + "=v\r\n";
        return Folder().File("keys.ini", text);
    }();
    MeasureRead(state, path, kFileSize, [](const std::string& p) {
        IniFile ini;
        ini.Load(p);
        benchmark::DoNotOptimize(ini.ReadString("Common", "K12345", ""));
    });
}

void LanguageFileOfBlankLines(benchmark::State& state)
{
    static const std::string folder = [] {
        Folder().File("lng/big.lng", std::string(kFileSize, '\n'));
        return Folder().path() + "/lng";
    }();
    MeasureRead(state, folder, kFileSize, [](const std::string& f) {
        cLanguage loader;
        loader.LoadLanguageFiles(f);
    });
}

void ModelFileOfBlankLines(benchmark::State& state)
{
    static const std::string folder = [] {
        std::string text(kFileSize - 64, '\n');
        text += "<Model Name=\"RL4\">\r\n<Resolution>300</Resolution>\r\n";
        Folder().File("xml/PrinterModel.xml", text);
        return Folder().path() + "/xml";
    }();
    MeasureRead(state, folder, kFileSize, [](const std::string& f) {
        if (GetModelResolution("RL4", f) != "300") std::abort();
    });
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

BENCHMARK(IniBlankLines)->Unit(benchmark::kMillisecond);
BENCHMARK(IniDistinctKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(LanguageFileOfBlankLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelFileOfBlankLines)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
