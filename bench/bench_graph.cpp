// The flow graph of a 100-hour test (360 000 samples at dT = 1 s): appending every sample through
// the flow pipeline into the chart, repainting the whole graph, and attaching a graph to a stored
// test that already holds them all.
#include "CDynamicArray.h"
#include "CTrumpetCurveSetting.h"
#include "Chart.h"
#include "IGraphPipeline.h"
#include "XGraph.h"
#include "tavra/Host.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSamples = 360000;

std::vector<float> Samples() {
    std::vector<float> v(kSamples);
    for (int i = 0; i < kSamples; ++i)
        v[static_cast<std::size_t>(i)] =
            100.0F + 3.0F * std::sin(i * 0.05F) + static_cast<float>(i % 7) * 0.1F;
    return v;
}

std::shared_ptr<dravo::CDynamicArray> Array() {
    auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
    setting->SetUnit(dravo::etu_Minutes);
    setting->Parse(QStringLiteral("2,5,11,19,31"));
    auto data = std::make_shared<dravo::CDynamicArray>();
    data->Initialize(100, 1, kSamples, setting);
    return data;
}

// Every sample through the pipeline's DrawValue, as a running test draws it, then one repaint.
void BM_AppendThroughFlowPipeline(benchmark::State& state) {
    const std::vector<float> samples = Samples();
    for (auto _ : state) {
        dravo::XGraph graph;
        graph.resize(900, 450);
        graph.Initialize(dravo::egtFlowTime, nullptr);
        auto pipeline = graph.Pipeline();
        pipeline->Clear();
        for (int i = 0; i < kSamples; ++i)
            pipeline->DrawValue(samples, i, nullptr);
        graph.GetChart()->ReplotNow();
        benchmark::DoNotOptimize(graph.GetChart()->PointCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AppendThroughFlowPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole running test: the array stores each sample, feeds the trumpet curve's five windows and
// the attached flow graph.
void BM_RunningTestWithFlowGraph(benchmark::State& state) {
    const std::vector<float> samples = Samples();
    for (auto _ : state) {
        const auto data = Array();
        dravo::XGraph graph;
        graph.resize(900, 450);
        graph.Initialize(dravo::egtFlowTime, data);
        for (float v : samples)
            data->Add(v);
        graph.GetChart()->ReplotNow();
        benchmark::DoNotOptimize(graph.GetChart()->PointCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_RunningTestWithFlowGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

// A running test watched as trumpet curves: 100 observation windows (1 to 100 intervals) fed from
// every sample, each filled window's point appended once and then updated in place.
void BM_RunningTestWithTrumpetGraph(benchmark::State& state) {
    const std::vector<float> samples = Samples();
    for (auto _ : state) {
        auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
        setting->SetUnit(dravo::etu_dT);
        setting->Parse(QStringLiteral("1-100"));
        auto data = std::make_shared<dravo::CDynamicArray>();
        data->Initialize(100, 1, kSamples, setting);
        dravo::XGraph graph;
        graph.resize(900, 450);
        graph.Initialize(dravo::egtTrumpetCurve, data);
        for (float v : samples)
            data->Add(v);
        graph.GetChart()->ReplotNow();
        benchmark::DoNotOptimize(graph.GetChart()->PointCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_RunningTestWithTrumpetGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

// One repaint of a graph that holds all samples (what every scroll or zoom costs).
void BM_ReplotFullFlowGraph(benchmark::State& state) {
    const auto data = Array();
    for (float v : Samples())
        data->Add(v);
    dravo::XGraph graph;
    graph.resize(900, 450);
    graph.Initialize(dravo::egtFlowTime, data);
    for (auto _ : state)
        graph.GetChart()->ReplotNow();
}
BENCHMARK(BM_ReplotFullFlowGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the graph of a stored 100-hour test: all samples drawn at once.
void BM_AttachToStoredTest(benchmark::State& state) {
    const auto data = Array();
    for (float v : Samples())
        data->Add(v);
    for (auto _ : state) {
        dravo::XGraph graph;
        graph.resize(900, 450);
        graph.Initialize(dravo::egtFlowTime, data);
        graph.GetChart()->ReplotNow();
        benchmark::DoNotOptimize(graph.GetChart()->PointCount(0));
    }
}
BENCHMARK(BM_AttachToStoredTest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
