// Printing the graphs of a hundred-hour flow test (360 000 samples at dT = 1 s) into the PDF
// report: how many drawing items the page gets and how long laying out and writing take. Without
// merging what lands in one page column the flow curve alone would be two lines per sample.
#include "CDynamicArray.h"
#include "CTrumpetCurveSetting.h"
#include "tavra/Host.h"
#include "tavra/Report.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kHundredHours = 360000;
constexpr float kRate = 10;

dravo::CDynamicArray& LongTest() {
    static dravo::CDynamicArray* array = [] {
        auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
        setting->SetUnit(dravo::etu_Minutes);
        setting->Parse(QStringLiteral("2,5,11,19,31,60,120,300"));
        auto* a = new dravo::CDynamicArray;
        a->Initialize(kRate, 1, kHundredHours, setting);
        std::mt19937 rng(42);
        std::normal_distribution<float> noise(0, 0.3f);
        double sum = 0;
        for (int i = 0; i < kHundredHours; ++i) {
            const float v = kRate + 0.5f * std::sin(static_cast<float>(i) * 0.05f) + noise(rng);
            sum += v;
            a->Add(v);
        }
        a->UpdateOverallError(static_cast<float>(sum / kHundredHours));
        return a;
    }();
    return *array;
}

void BM_LayOutGraphs(benchmark::State& state) {
    dravo::CDynamicArray& array = LongTest();
    std::size_t items = 0;
    for (auto _ : state) {
        tavra::Report report;
        array.PrintReport(&report, nullptr);
        items = report.ItemCount();
        benchmark::DoNotOptimize(items);
    }
    state.counters["samples"] = kHundredHours;
    state.counters["drawing_items"] = static_cast<double>(items);
    state.counters["unmerged_curve_lines"] = 2.0 * kHundredHours;
}
BENCHMARK(BM_LayOutGraphs)->Unit(benchmark::kMillisecond);

void BM_WritePdf(benchmark::State& state) {
    dravo::CDynamicArray& array = LongTest();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    for (auto _ : state) {
        tavra::Report report;
        array.PrintReport(&report, nullptr);
        report.Finish(path);
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
    // To look at the pages: name a file here.
    const QString keep = qEnvironmentVariable("TAVRA_BENCH_PDF");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(path, keep);
    }
}
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Text is measured with the application's fonts; no screen is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavra::PrepareRuntimeDir();
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    tavra::host().setHome(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
