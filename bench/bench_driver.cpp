// Driver benchmarks: what an idle reply wait costs in CPU, and how fast received characters are
// cut into lines compared with what the fastest analyser line can deliver.
#include "CDravoVTI.h"
#include "LineSplitter.h"
#include "MtiSimulator.h"
#include "tavra/Host.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <chrono>

namespace {

// Measures the analyser driver from two sides. One benchmark connects it to a simulated analyser,
// silences one command and compares CPU time with elapsed time while the driver waits. The other
// needs no device and feeds a prepared text to LineSplitter in chunks. The CPU figure is the user
// and system time of the whole process, so work on any of its threads counts, not just the waiting
// one.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Ten commands the analyser never answers: each waits out the full reply time-out.
void BM_TimedOutReplyWaits(benchmark::State& state) {
    QTemporaryDir home;
    tavra::host().setHome(home.path());
    tavra::host().messages().setMode(tavra::InteractionMode::Unattended);
    mtisim::Simulator sim(mtisim::Model::Dravo);
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // The simulator's path has to be assigned before InitVTI(), which looks for the analyser on
    // the assigned ports.
    tavra::host().ports().assign(1, sim.devicePath(), "Dravo", false);
    dravo::CDravoVTI vti;
    if (vti.InitVTI(false) != 1) {
        state.SkipWithError("no analyser");
        return;
    }
    // Silenced only after InitVTI() has succeeded, so start-up meets an analyser that answers.
    sim.setSilent("SP", true);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            vti.Prime();
        cpu += ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    // A ratio of the totals: 0.05 s of CPU in 10 s of waiting gives 0.5.
    state.counters["cpu_percent_of_wall"] = 100.0 * cpu / wall;
    // Answers are restored first, so that closing down does not run against a silenced command.
    sim.setSilent("SP", false);
    vti.DestroyVTI();
}
// One iteration already holds ten full time-outs. Real time is reported because a waiting thread
// uses little CPU time.
BENCHMARK(BM_TimedOutReplyWaits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Result lines as a two-channel analyser sends them, read in chunks of the given size.
void BM_LineSplitting(benchmark::State& state) {
    const QStringList sample = {
        QStringLiteral("0FRN12F1.503FX2.017FN0.998FA1.402V0.371P12.5\r\n"),
        QStringLiteral("1FTF99.87V12.345P-3.2\r\n"),
        QStringLiteral("0OTT17P312.4\r\n"),
        QStringLiteral("1ORN2P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22\r\n"),
    };
    // Grows by whole lines to at least 1048576 characters, so it ends with a complete line.
    QString stream;
    while (stream.size() < (1 << 20))
        stream += sample[stream.size() % sample.size()];
    const qsizetype chunk = state.range(0);
    std::int64_t lines = 0;
    for (auto _ : state) {
        // A new splitter for each pass, so no partial line is carried over from the last one.
        dravo::LineSplitter splitter(4096);
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            // mid() stops at the end of the text, so the last chunk may be shorter. Its copy is
            // part of the measured time.
            splitter.Append(stream.mid(at, chunk), [&](const QString& line) {
                benchmark::DoNotOptimize(line.size());
                ++lines;
            });
        }
    }
    // Counts one byte for each character, as on the serial line, though QString stores two.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * stream.size());
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    // A 19200-baud line with 8N1 framing carries 1920 characters a second.
    state.counters["x_19200_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 1920.0,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineSplitting)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

// The platform has to be chosen before QApplication is constructed, which loads it.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
