// The Asian font generator end to end (Big5 at 24 dots with GNU Unifont: every glyph decoded,
// drawn, thresholded, then the download file with its checked blocks), against a bare loop that
// only draws and thresholds the same glyphs from texts decoded beforehand. The ratio of the two
// times should stay within 1.5; BM_Big5At24Ratio measures it as the median of paired runs.
#include "pages/download/AsianFontFormat.h"
#include "pages/download/Cfontmethod.h"
#include "pages/download/GlyphRenderer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <vector>

namespace {

const int kDots = 24;

QFont Unifont()
{
    static const QFont font = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/unifont/unifont.otf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return QFont(families.isEmpty() ? QStringLiteral("Unifont") : families.first());
    }();
    return font;
}

// The Big5 glyph texts in walk order; an undecodable pair is an empty text.
const std::vector<QString>& Big5Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> list;
        iconv_t cd = iconv_open("UTF-16LE", "CP950");
        const AsianEncoding& e = AsianEncodingAt(0);
        for (const auto& range : e.leadRanges)
            for (int lead = range.first; lead <= range.second; ++lead)
                for (int trail = e.firstTrail; trail <= e.lastTrail; ++trail) {
                    if (trail >= 127 && trail <= 160) continue;
                    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    char out[8];
                    char* ip = in;
                    char* op = out;
                    size_t il = 2, ol = sizeof out;
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
                        list.emplace_back();
                        continue;
                    }
                    list.push_back(QString::fromUtf16(reinterpret_cast<const char16_t*>(out), (op - out) / 2));
                }
        iconv_close(cd);
        return list;
    }();
    return texts;
}

size_t EndToEnd()
{
    QtAsianGlyphSource source(Unifont(), AsianEncodingAt(0), kDots);
    int d = 0;
    const std::string glyphs = RenderAsianGlyphs(AsianEncodingAt(0), kDots, source, &d);
    return AsianFontFileBytes(glyphs, AsianEncodingAt(0), 1, kDots, d).size();
}

size_t BareLoop()
{
    QImage image(kDots, kDots, QImage::Format_Grayscale8);
    const QFont font = SetCanvasFontHeight(Unifont(), kDots);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font, &image).ascent();
    std::vector<unsigned char> out;
    out.reserve(Big5Texts().size() * kDots * kDots / 8);
    unsigned char row[kDots / 8];
    for (const QString& text : Big5Texts()) {
        painter.fillRect(0, 0, kDots, kDots, Qt::white);
        if (!text.isEmpty()) painter.drawText(0, ascent, text);
        for (int y = 0; y < kDots; ++y) {
            const uchar* line = image.constScanLine(y);
            for (int i = 0; i < kDots / 8; ++i) row[i] = 0;
            for (int x = 0; x < kDots; ++x)
                if (line[x] < 128) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
            out.insert(out.end(), row, row + kDots / 8);
        }
    }
    return out.size();
}

// Each timed run apart starts, like the paired runs, from a glyph cache filled by one untimed run.
void BM_Big5At24EndToEnd(benchmark::State& state)
{
    Big5Texts();
    benchmark::DoNotOptimize(EndToEnd());
    for (auto _ : state) benchmark::DoNotOptimize(EndToEnd());
    state.counters["glyphs"] = static_cast<double>(Big5Texts().size() + 128);
}
BENCHMARK(BM_Big5At24EndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Big5At24BareRenderAndThreshold(benchmark::State& state)
{
    Big5Texts();
    benchmark::DoNotOptimize(BareLoop());
    for (auto _ : state) benchmark::DoNotOptimize(BareLoop());
    state.counters["glyphs"] = static_cast<double>(Big5Texts().size());
}
BENCHMARK(BM_Big5At24BareRenderAndThreshold)->Unit(benchmark::kMillisecond)->Iterations(3);

double Seconds(size_t (*run)())
{
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Paired runs: before each pair both draw the whole glyph set once untimed, so that the two timed
// runs of the pair start from the same (filled) glyph cache; the pairs alternate which runs
// first. The counters are the medians over the pairs: the end-to-end time over the bare loop's
// (goal: within 1.5) and the two times in milliseconds.
void BM_Big5At24Ratio(benchmark::State& state)
{
    Big5Texts();
    const int pairs = static_cast<int>(state.range(0));
    std::vector<double> ratios, endToEnd, bare;
    for (auto _ : state) {
        ratios.clear();
        endToEnd.clear();
        bare.clear();
        for (int i = 0; i < pairs; ++i) {
            benchmark::DoNotOptimize(EndToEnd());
            benchmark::DoNotOptimize(BareLoop());
            double e = 0, b = 0;
            if (i % 2 == 0) {
                e = Seconds(EndToEnd);
                b = Seconds(BareLoop);
            } else {
                b = Seconds(BareLoop);
                e = Seconds(EndToEnd);
            }
            ratios.push_back(e / b);
            endToEnd.push_back(e * 1000);
            bare.push_back(b * 1000);
        }
    }
    state.counters["ratio"] = Median(ratios);
    state.counters["end_to_end_ms"] = Median(endToEnd);
    state.counters["bare_ms"] = Median(bare);
    std::printf("median of %d paired runs: end to end %.0f ms, bare loop %.0f ms, ratio %.2f (goal <= 1.5)\n", pairs,
                Median(endToEnd), Median(bare), Median(ratios));
}
BENCHMARK(BM_Big5At24Ratio)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
