// The pump's history at the size of a department: 10 000 archived documents of 2 000 pumps, three
// tests each, in an SQLite archive.
//  - `tavra history SERIAL` as a whole process (goal: 100 ms);
//  - recording one save (goal: 20 ms).
#include "Archive.h"

#include "tavra/Host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kDocuments = 10000;
constexpr int kPumps = 2000;

QTemporaryDir& Home() {
    static QTemporaryDir home;
    return home;
}

tavra::archive::DocumentRecord Synthetic(int n) {
    tavra::archive::DocumentRecord r;
    const int pump = n % kPumps;
    const int year = 2016 + n / kPumps;
    r.path = QStringLiteral("/srv/biomed/%1/check-%2.xml").arg(pump).arg(year);
    r.created = r.saved = QStringLiteral("%1-03-01T09:00:00").arg(year);
    r.sha256 = QStringLiteral("00");
    // A document of a three-test session is tens of kilobytes; its copy goes in with it.
    r.xml = QByteArray(40000, 'x');
    r.technician = QStringLiteral("Technician %1").arg(n % 17);
    r.manufacturer = QStringLiteral("Medifuse");
    r.model = QStringLiteral("SP-%1").arg(300 + pump % 7);
    r.serial = QStringLiteral("SN-%1").arg(pump, 6, 10, QLatin1Char('0'));
    r.asset = QStringLiteral("INV-%1").arg(pump);
    r.analysers << tavra::archive::AnalyserRow{1, QStringLiteral("mirel"), QStringLiteral("M2-1"), QStringLiteral("2.14")};
    for (int t = 1; t <= 3; ++t) {
        tavra::archive::TestRow row;
        row.position = t;
        row.kind = t == 3 ? 200 : 100;
        row.name = t == 3 ? QStringLiteral("Occlusion test") : QStringLiteral("Volumetric / flow test");
        row.status = 1;
        row.overallError = 0.1 * (n % 30) - 1.5;
        row.meanFlow = 100 + *row.overallError;
        row.errorLower = -5;
        row.errorUpper = 5;
        r.tests << row;
    }
    return r;
}

const QString& Filled() {
    static const QString file = [] {
        const QString path = Home().filePath(QStringLiteral("archive.sqlite"));
        tavra::archive::Location where;
        where.file = path;
        tavra::archive::Archive archive(where);
        archive.Open(nullptr);
        for (int n = archive.DocumentCount(); n < kDocuments; ++n)
            archive.Record(Synthetic(n), nullptr);
        return path;
    }();
    return file;
}

void BM_HistoryCommandAsAWholeProcess(benchmark::State& state) {
    const QString archive = Filled();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRA_HOME"), Home().path());
    env.insert(QStringLiteral("TAVRA_ARCHIVE"), archive);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString tavra = QCoreApplication::applicationDirPath() + QStringLiteral("/tavra");
    int documents = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(tavra, {QStringLiteral("history"), QStringLiteral("SN-001234"), QStringLiteral("--json")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("tavra history failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        documents = static_cast<int>(p.readAllStandardOutput().count("\"event\":\"document\""));
    }
    state.counters["archived_documents"] = kDocuments;
    state.counters["documents_of_the_pump"] = documents;
}
BENCHMARK(BM_HistoryCommandAsAWholeProcess)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RecordOneSave(benchmark::State& state) {
    tavra::archive::Location where;
    where.file = Filled();
    tavra::archive::Archive archive(where);
    archive.Open(nullptr);
    int n = kDocuments;
    for (auto _ : state) {
        if (!archive.Record(Synthetic(n++), nullptr)) state.SkipWithError("record failed");
    }
}
BENCHMARK(BM_RecordOneSave)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("TAVRA_HOME", Home().path().toLocal8Bit());
    tavra::host().setHome(Home().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
