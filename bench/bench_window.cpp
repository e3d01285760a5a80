// The host's window at work:
//  - opening a document with a hundred-hour flow test (360 000 samples) and an occlusion series,
//    until the window has painted it (goal: 300 ms);
//  - a second start of `tavra` to its first painted frame, as a whole process (goal: 400 ms);
//  - how late the event loop runs (the delay of a zero-interval timer, sampled every 10 ms) while a
//    flow test runs in the test guide over a long recording with its flow and trumpet graphs shown,
//    including a burst of 1 000 queued analyser lines (goal: 99th percentile within one frame, 16 ms);
//    where the worst tick happened, and the stack of the window's thread in any stall of 150 ms.
// `--load N` runs it all with N busy processes competing for the cores: the goals hold there too.
#include "BenchLoad.h"
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "FTestGuide.h"
#include "MainWindow.h"
#include "MtiSimulator.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/TestGuide.h"
#include "tavra/XmlDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QTemporaryDir& Home() {
    static QTemporaryDir home;
    return home;
}

// The simulated analyser on port 1.
bool StartAnalyser(mtisim::Simulator& sim) {
    if (!sim.start()) return false;
    tavra::host().ports().assign(1, sim.devicePath(), QStringLiteral("Dravo"), false);
    tavra::host().ports().setPreferredPort(1);
    return true;
}

// A flow test reporting every second, without delay.
std::shared_ptr<dravo::CTestElement> EverySecond(const std::shared_ptr<tavra::ITestElement>& test,
                                                 int testTime) {
    auto element = std::dynamic_pointer_cast<dravo::CTestElement>(test);
    auto config = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
    config->SetInterrogationTime(1);
    config->SetTestTime(testTime);
    config->SetDelayTime(0);
    return element;
}

// A stored document: a hundred-hour flow test at dT 1 s and a series of three occlusion tests.
QString LargeDocument() {
    static const QString path = [] {
        tavra::HostDocument document;
        document.title = QStringLiteral("Hundred hours");
        const auto plugIn = document.PlugIn(QStringLiteral("Dravo"));
        auto flow = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn->CreateTest(100));
        auto config = std::dynamic_pointer_cast<dravo::CConfigFlow>(flow->Configuration());
        config->SetFlowRate(10);
        config->SetInterrogationTime(1);
        config->SetTestTime(360000);
        config->SetDelayTime(0);
        flow->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        flow->PrepareResult(true);
        auto result = std::dynamic_pointer_cast<dravo::CResultFlow>(flow->Result());
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0, 0.3f);
        for (int i = 1; i <= 360000; ++i) {
            dravo::CDravoResult record;
            const float v = 10 + 0.5f * std::sin(static_cast<float>(i) * 0.05f) + noise(rng);
            record.Parse(QStringLiteral("FRN%1F%2FX%2FN%2FA%2V0.01P0").arg(i).arg(v, 0, 'f', 2));
            result->ApplyRecord(record);
        }
        dravo::CDravoResult final;
        final.Parse("FFN1F10FX10.9FN9.1FA10V1000P0");
        result->ApplyRecord(final);
        result->SetStatus(1);
        document.AddElement(flow);

        auto occl = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn->CreateTest(200));
        occl->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        occl->PrepareResult(false);
        auto series = std::dynamic_pointer_cast<dravo::CResultOcclusion>(occl->Result());
        const char* lines[] = {
            "ORN1P612.5PX612.5PA612.5T74.5TX74.5TA74.5V0.42VX0.42VA0.42PS598.0PSX598.0PSA598.0",
            "ORN2P640.0PX640.0PA626.3T81.0TX81.0TA77.8V0.47VX0.47VA0.45PS621.5PSX621.5PSA609.8",
            "ORN3P598.5PX640.0PA617.0T70.0TX81.0TA75.2V0.39VX0.47VA0.43PS585.0PSX621.5PSA601.5"};
        for (const char* line : lines) {
            dravo::CDravoResult record;
            record.Parse(line);
            series->ApplyRecord(record);
        }
        document.AddElement(occl);
        const QString file = Home().filePath(QStringLiteral("hundred-hours.xml"));
        document.Save(file);
        return file;
    }();
    return path;
}

// Open, select the flow test with its Result tab (the graph over 360 000 samples), painted.
void BM_OpenLargeDocumentUntilPainted(benchmark::State& state) {
    const QString path = LargeDocument();
    for (auto _ : state) {
        tavra::window::MainWindow window;
        window.resize(1280, 800);
        window.Tabs()->setCurrentIndex(2);
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window.OpenDocument(path);
        window.repaint();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (window.Document()->Elements().size() != 2) state.SkipWithError("the document did not open");
        window.close();
    }
}

BENCHMARK(BM_OpenLargeDocumentUntilPainted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Writing the hundred-hour document as a whole (what a recovery write does).
void BM_WriteLargeDocument(benchmark::State& state) {
    tavra::HostDocument document;
    tavra::HostLog log;
    document.Load(LargeDocument(), log);
    const QString copy = Home().filePath(QStringLiteral("copy.xml"));
    for (auto _ : state)
        document.Save(copy);
}
BENCHMARK(BM_WriteLargeDocument)->Unit(benchmark::kMillisecond);

// The window's part of a recovery copy of the hundred-hour document: its XML tree, and the tree
// made text.
void BM_ComposeRecoveryCopy(benchmark::State& state) {
    tavra::HostDocument document;
    tavra::HostLog log;
    document.Load(LargeDocument(), log);
    for (auto _ : state) {
        const tavra::XmlDocument xml = document.ToXml();
        if (state.range(0)) benchmark::DoNotOptimize(xml.ToXml());
    }
}
BENCHMARK(BM_ComposeRecoveryCopy)->ArgName("text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The test guide's 500 ms result poll while the window writes its recovery copy of a document
// holding a hundred-hour flow test every 5 s, during a flow test on the analyser (goals: no tick
// more than 100 ms late, the window's part of a copy, composing it, in 50 ms). Writing and flushing
// the copy to disk is the writer thread's part (worst_disk_ms): the window does not wait for it,
// not even for a disk that takes two seconds over every copy.
void BM_PollDuringRecoveryWrites(benchmark::State& state) {
    auto& host = tavra::host();
    mtisim::Simulator sim(mtisim::Model::Dravo);
    if (!StartAnalyser(sim)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const int seconds = static_cast<int>(state.range(0));
    // A disk that takes this long over every copy (0: the disk as it is).
    if (state.range(1) > 0) qputenv("TAVRA_RECOVERY_SLOW_WRITE_MS", QByteArray::number(state.range(1)));
    double worstLate = 0, worstWrite = 0, worstDisk = 0;
    int writes = 0, ticks = 0;
    for (auto _ : state) {
        tavra::window::MainWindow window;
        window.OpenDocument(LargeDocument());
        window.show();
        window.AddTest(100);
        auto element = EverySecond(window.Selected(), 3600);
        sim.setTimeScale(5);
        const int writesBefore = window.RecoveryWrites();
        // Driven from the test guide's own loop, as a technician's clicks reach it.
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStart); });
            auto* since = new QElapsedTimer;
            QObject::connect(g, &dravo::FTestGuide::ResultTimerTick, g, [&, since] {
                if (since->isValid()) {
                    worstLate = std::max(worstLate, static_cast<double>(since->elapsed()) - 500.0);
                    ++ticks;
                }
                since->start();
                worstWrite = std::max(worstWrite, window.LastRecoveryWriteMs());
                worstDisk = std::max(worstDisk, window.LastRecoveryDiskMs());
            });
            QTimer::singleShot(seconds * 1000, g, [g, since] {
                delete since;
                g->Toolbar()->Press(tavra::tgbiStop);
                g->Toolbar()->Press(tavra::tgbiAbort);
            });
        };
        window.PerformSelected();
        dravo::FTestGuide::OnShown() = nullptr;
        writes += window.RecoveryWrites() - writesBefore;
        host.messages().queueAnswer(tavra::mb::AnswerNo);
        window.close();
    }
    state.counters["poll_ticks"] = ticks;
    state.counters["worst_tick_late_ms"] = worstLate;
    state.counters["recovery_writes"] = writes;
    state.counters["worst_write_ms"] = worstWrite;
    state.counters["worst_disk_ms"] = worstDisk;
    qunsetenv("TAVRA_RECOVERY_SLOW_WRITE_MS");
}
BENCHMARK(BM_PollDuringRecoveryWrites)
    ->ArgNames({"seconds", "slow_disk_ms"})
    ->Args({30, 0})
    ->Args({30, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// `tavra` started again (its files in the page cache) until its window has painted, and ended.
void BM_SecondStartToFirstFrame(benchmark::State& state) {
    const QString tavra = QCoreApplication::applicationDirPath() + QStringLiteral("/tavra");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRA_HOME"), Home().path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRA_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    const auto start = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(tavra, {});
        const bool ended = p.waitForFinished(30000) && p.exitCode() == 0;
        return ended ? static_cast<double>(t.nsecsElapsed()) / 1e9 : -1.0;
    };
    if (start() < 0) {  // the first start fills the caches
        state.SkipWithError("tavra did not start and end");
        return;
    }
    for (auto _ : state) {
        const double seconds = start();
        if (seconds < 0) state.SkipWithError("tavra did not start and end");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}
BENCHMARK(BM_SecondStartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The event loop's lateness while a flow test runs in the test guide opened from the window: the
// analyser streams at 200x speed for about a minute of wall time (a long recording, its flow and
// trumpet graphs shown in turn), then 1 000 lines arrive at once.
void BM_EventLoopLatenessDuringAFlowTest(benchmark::State& state) {
    auto& host = tavra::host();
    mtisim::Simulator sim(mtisim::Model::Dravo);
    if (!StartAnalyser(sim)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    QStringList recorded;
    QObject::connect(&sim, &mtisim::Simulator::lineSent, &sim, [&](const QString& line) {
        if (line.startsWith(QLatin1String("FR")) && recorded.size() < 1000) recorded << line;
    });
    const int seconds = static_cast<int>(state.range(0));
    std::vector<double> lateness;
    int samples = 0;
    QString worst, stall;
    for (auto _ : state) {
        tavra::window::MainWindow window;
        window.resize(1280, 800);
        window.show();
        window.AddTest(100);
        auto element = EverySecond(window.Selected(), 360000);
        element->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        sim.setTimeScale(200);
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            g->Toolbar()->Press(tavra::tgbiStart);
            Wait(2000);  // connected and started
            // The sampler: how long a zero-interval timer waits for the loop, every 10 ms. The
            // watch takes the thread's stack when the loop has not answered for 150 ms.
            bench::StallWatch watch(150);
            QElapsedTimer clock;
            clock.start();
            bool sampling = true;
            const char* doing = "starting";
            std::function<void()> sample = [&] {
                if (!sampling) return;
                const qint64 posted = clock.nsecsElapsed();
                QTimer::singleShot(0, g, [&, posted] {
                    watch.Beat();
                    const double late = static_cast<double>(clock.nsecsElapsed() - posted) / 1e6;
                    if (lateness.empty() || late > *std::max_element(lateness.begin(), lateness.end()))
                        worst = QStringLiteral("%1 ms late at %2 s, %3")
                                    .arg(late, 0, 'f', 1)
                                    .arg(static_cast<double>(posted) / 1e9, 0, 'f', 1)
                                    .arg(QLatin1String(doing));
                    lateness.push_back(late);
                    QTimer::singleShot(10, g, sample);
                });
            };
            sample();
            for (int s = 0; s < seconds; s += 5) {
                // Flow graph and trumpet curve in turn, as a technician looks at both.
                doing = (s / 5) % 2 ? "trumpet curve shown" : "flow graph shown";
                emit g->Contents()->ViewRequested((s / 5) % 2);
                Wait(5000);
            }
            doing = "analyser slowed down";
            sim.setTimeScale(0.001);
            Wait(1000);
            doing = "1 000 lines at once";
            QByteArray burst;
            for (int i = 0; i < 1000; ++i)
                burst += (i % 4 == 3 ? QByteArray("#?junk") : recorded.at(i % recorded.size()).toLatin1()) +
                         "\r\n";
            sim.sendRaw(burst);
            Wait(3000);
            sampling = false;
            Wait(50);
            stall = watch.Report();
            if (const auto r = std::dynamic_pointer_cast<dravo::CResultFlow>(element->Result()))
                samples = r->FlowData() ? r->FlowData()->Count() : 0;
            g->Toolbar()->Press(tavra::tgbiStop);
            g->Toolbar()->Press(tavra::tgbiAbort);
        };
        window.PerformSelected();
        dravo::FTestGuide::OnShown() = nullptr;
        host.messages().queueAnswer(tavra::mb::AnswerNo);
        window.close();
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) {
        return lateness.empty()
                   ? 0.0
                   : lateness[std::min(lateness.size() - 1, std::size_t(q * double(lateness.size())))];
    };
    state.counters["lateness_p50_ms"] = at(0.50);
    state.counters["lateness_p99_ms"] = at(0.99);
    state.counters["lateness_max_ms"] = lateness.empty() ? 0.0 : lateness.back();
    state.counters["lateness_samples"] = static_cast<double>(lateness.size());
    state.counters["flow_samples"] = samples;
    std::fprintf(stderr, "worst tick: %s\n", qPrintable(worst));
    if (!stall.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(stall));
}
BENCHMARK(BM_EventLoopLatenessDuringAFlowTest)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Two pumps at once on the two channels of one analyser, each window with its test guide and its
// graphs shown, the analyser at its own pace (an interval every second on each channel): how late
// the event loop answers, and how late each guide's 500 ms result poll comes.
void BM_TwoFlowTestsAtOnce(benchmark::State& state) {
    auto& host = tavra::host();
    mtisim::Simulator sim(mtisim::Model::Mirel);
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    host.ports().assign(1, sim.devicePath(), QStringLiteral("mirel"), false);
    host.ports().setPreferredPort(1);
    host.dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
    sim.setTimeScale(1);
    const int seconds = static_cast<int>(state.range(0));
    std::vector<double> lateness, pollLateness;
    int samples[2] = {0, 0};
    for (auto _ : state) {
        tavra::window::MainWindow a, b;
        tavra::window::MainWindow* windows[] = {&a, &b};
        std::shared_ptr<dravo::CTestElement> elements[2];
        for (int i = 0; i < 2; ++i) {
            windows[i]->resize(1000, 700);
            windows[i]->show();
            windows[i]->AddTest(100);
            elements[i] = EverySecond(windows[i]->Selected(), 360000);
        }
        QElapsedTimer clock;
        clock.start();
        // Each guide's result poll: how much later than 500 ms after the one before it came.
        const auto watchPolls = [&](dravo::FTestGuide* g) {
            auto last = std::make_shared<qint64>(-1);
            QObject::connect(g, &dravo::FTestGuide::ResultTimerTick, g, [&, last] {
                const qint64 now = clock.nsecsElapsed();
                if (*last >= 0) pollLateness.push_back(static_cast<double>(now - *last) / 1e6 - 500.0);
                *last = now;
            });
        };
        bool secondDone = false;
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* first) {
            dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* second) {
                dravo::FTestGuide::OnShown() = nullptr;
                second->Toolbar()->Press(tavra::tgbiStart);
                Wait(2000);  // connected and started
                watchPolls(first);
                watchPolls(second);
                bool sampling = true;
                std::function<void()> sample = [&] {
                    if (!sampling) return;
                    const qint64 posted = clock.nsecsElapsed();
                    QTimer::singleShot(0, second, [&, posted] {
                        lateness.push_back(static_cast<double>(clock.nsecsElapsed() - posted) / 1e6);
                        QTimer::singleShot(10, second, sample);
                    });
                };
                sample();
                for (int s = 0; s < seconds; s += 5) {
                    // Both benches' flow graph and trumpet curve in turn.
                    emit first->Contents()->ViewRequested((s / 5) % 2);
                    emit second->Contents()->ViewRequested((s / 5 + 1) % 2);
                    Wait(5000);
                }
                sampling = false;
                Wait(50);
                second->Toolbar()->Press(tavra::tgbiStop);
                second->Toolbar()->Press(tavra::tgbiAbort);
                secondDone = true;
            };
            first->Toolbar()->Press(tavra::tgbiStart);
            Wait(2000);
            QTimer::singleShot(0, &b, [&b] { b.PerformSelected(); });
            while (!secondDone)
                Wait(100);
            first->Toolbar()->Press(tavra::tgbiStop);
            first->Toolbar()->Press(tavra::tgbiAbort);
        };
        a.PerformSelected();
        dravo::FTestGuide::OnShown() = nullptr;
        for (int i = 0; i < 2; ++i) {
            if (const auto r = std::dynamic_pointer_cast<dravo::CResultFlow>(elements[i]->Result()))
                samples[i] = r->FlowData() ? r->FlowData()->Count() : 0;
            host.messages().queueAnswer(tavra::mb::AnswerNo);
            windows[i]->close();
        }
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) {
        return lateness.empty()
                   ? 0.0
                   : lateness[std::min(lateness.size() - 1, std::size_t(q * double(lateness.size())))];
    };
    state.counters["lateness_p99_ms"] = at(0.99);
    state.counters["lateness_max_ms"] = lateness.empty() ? 0.0 : lateness.back();
    state.counters["poll_late_max_ms"] =
        pollLateness.empty() ? 0.0 : *std::max_element(pollLateness.begin(), pollLateness.end());
    state.counters["polls"] = static_cast<double>(pollLateness.size());
    state.counters["samples_ch1"] = samples[0];
    state.counters["samples_ch2"] = samples[1];
}
BENCHMARK(BM_TwoFlowTestsAtOnce)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

namespace {
// The offscreen platform warns on every window shown that it cannot pass size hints on.
QtMessageHandler g_previousHandler = nullptr;
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
    // `--load N`: N busy processes compete for the cores during the run.
    const int load = bench::CompetingLoad::TakeOption(argc, argv);
    const bench::CompetingLoad competing(load);
    benchmark::AddCustomContext("competing_load", std::to_string(load));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previousHandler = qInstallMessageHandler(FilterQtMessages);
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    qputenv("TAVRA_HOME", Home().path().toLocal8Bit());
    tavra::host().setHome(Home().path());
    tavra::host().messages().setMode(tavra::InteractionMode::Unattended);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
