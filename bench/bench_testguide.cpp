// What a running flow test costs with its test guide window shown: CPU of the whole process over
// one minute of a flow test on a simulated analyser at real speed (goal: under 1 % of one core).
#include "CConfigFlow.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "CPlugInDravo.h"
#include "CTestElement.h"
#include "FTestGuide.h"
#include "MtiSimulator.h"

#include "tavra/Host.h"
#include "tavra/TestGuide.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A host in a fresh folder, a simulated Dravo analyser on port 1 and a flow test element at dT 5 s.
struct FlowBench {
    explicit FlowBench(int testTime) {
        auto& host = tavra::host();
        host.setHome(home.path());
        host.messages().setMode(tavra::InteractionMode::Unattended);
        started = sim.start();
        host.ports().assign(1, sim.devicePath(), "Dravo", false);
        host.ports().setPreferredPort(1);
        plugIn.Initialize({});
        element = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn.CreateTest(100));
        auto config = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
        config->SetInterrogationTime(5);
        config->SetTestTime(testTime);
        config->SetDelayTime(0);
        element->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
    }
    QTemporaryDir home;
    mtisim::Simulator sim{mtisim::Model::Dravo};
    bool started = false;
    dravo::CPlugInDravo plugIn;
    std::shared_ptr<dravo::CTestElement> element;
    std::shared_ptr<tavra::TestSetup> setup = std::make_shared<tavra::TestSetup>();
};

void BM_RunningFlowTestWithWindow(benchmark::State& state) {
    FlowBench bench(3600);
    if (!bench.started) {
        state.SkipWithError("simulator did not start");
        return;
    }
    auto& element = bench.element;
    auto& setup = bench.setup;
    const int seconds = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            g->Toolbar()->Press(tavra::tgbiStart);
            Wait(2000);  // connected and started
            const double cpu0 = ProcessCpuSeconds();
            QElapsedTimer t;
            t.start();
            Wait(seconds * 1000);
            cpu += ProcessCpuSeconds() - cpu0;
            wall += static_cast<double>(t.elapsed()) / 1000.0;
            g->Toolbar()->Press(tavra::tgbiStop);
            g->Toolbar()->Press(tavra::tgbiAbort);
        };
        element->Perform(setup);
    }
    dravo::FTestGuide::OnShown() = nullptr;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(BM_RunningFlowTestWithWindow)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A burst of 1 000 lines queued at once (interval, intermediate and junk lines, as the analyser and a
// noisy line send them) is taken within two result polls (goal: ticks_to_drain <= 2).
void BM_BurstOfQueuedLinesIsDrained(benchmark::State& state) {
    FlowBench bench(36000);
    if (!bench.started) {
        state.SkipWithError("simulator did not start");
        return;
    }
    auto& sim = bench.sim;
    auto& element = bench.element;
    auto& setup = bench.setup;
    // Real lines to replay: a few minutes of a test at interval 5 s, with junk after every third.
    QStringList recorded;
    QObject::connect(&sim, &mtisim::Simulator::lineSent, &sim, [&](const QString& line) {
        if (line.startsWith(QLatin1String("FT")) || line.startsWith(QLatin1String("FR"))) recorded << line;
    });
    sim.setTimeScale(200);
    double worstTicks = 0, worstMs = 0;
    for (auto _ : state) {
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            g->Toolbar()->Press(tavra::tgbiStart);
            while (recorded.size() < 800)
                Wait(100);
            sim.setTimeScale(0.001);  // the analyser's own stream all but stops
            Wait(1000);
            QByteArray burst;
            for (int i = 0; i < 1000; ++i) {
                burst +=
                    (i % 4 == 3 ? QByteArray("#?junk line") : recorded.at(i % recorded.size()).toLatin1()) +
                    "\r\n";
            }
            const auto vti = element->Instrument();
            int ticks = 0;
            int taken = 0;
            QObject::connect(g, &dravo::FTestGuide::ResultTimerTick, g, [&] { ++ticks; });
            dravo::CTestElement::OnRecord() = [&](const dravo::CTestElement&, const dravo::CDravoResult&) {
                ++taken;
            };
            // Junk is dropped by the channel as it arrives, other lines that are no record by the
            // instrument as they are taken.
            const auto skipped = [&] {
                return vti->SkippedLines() + (vti->Channel() ? vti->Channel()->SkippedLines() : 0);
            };
            const int skipped0 = skipped();
            QElapsedTimer t;
            t.start();
            sim.sendRaw(burst);
            while (taken + skipped() - skipped0 < 1000 && t.elapsed() < 20000)
                Wait(5);
            dravo::CTestElement::OnRecord() = nullptr;
            if (taken + skipped() - skipped0 < 1000)
                std::fprintf(stderr, "of 1 000 lines, %d records taken and %d skipped in %lld ms\n", taken,
                             skipped() - skipped0, static_cast<long long>(t.elapsed()));
            worstTicks = std::max(worstTicks, static_cast<double>(ticks));
            worstMs = std::max(worstMs, static_cast<double>(t.elapsed()));
            g->Toolbar()->Press(tavra::tgbiStop);
            g->Toolbar()->Press(tavra::tgbiAbort);
        };
        element->Perform(setup);
    }
    dravo::FTestGuide::OnShown() = nullptr;
    state.counters["ticks_to_drain"] = worstTicks;
    state.counters["ms_to_drain"] = worstMs;
}
BENCHMARK(BM_BurstOfQueuedLinesIsDrained)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
