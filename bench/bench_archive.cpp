// The pump's history at the size of a department: 10 000 archived documents of 2 000 pumps, three
// tests each, in an SQLite archive.
//  - `tavra history SERIAL` as a whole process (goal: 100 ms), and the same while another process
//    imports a folder of documents into the archive;
//  - recording one save (goal: 20 ms);
//  - a whole document save (written, synced, handed to the archive) with the archive off, on an
//    SQLite file, at a server that takes connections and never answers, and at a PostgreSQL server
//    whose documents table another session holds locked (when TAVRA_TEST_POSTGRES names one).
//    Goal: never more than 100 ms over the save with the archive off.
#include "Archive.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Times the tavra command and the archive library against one temporary home directory that the
// benchmarks share. The first benchmark to ask for the filled archive pays for building it, and
// later ones in the same process reuse the file. The history benchmarks start the tavra program
// beside this executable and pass it the home and the archive through its environment; the record
// and save benchmarks call the library in this process. Except for the record benchmark, each
// takes its own time and reports it by hand, so set-up inside the loop stays out of the figure.
constexpr int kDocuments = 10000;
constexpr int kPumps = 2000;

// Created at the first call, which main() makes once the application object exists. The directory
// goes, with everything in it, when the static is destroyed at exit.
QTemporaryDir& Home() {
    static QTemporaryDir home;
    return home;
}

// Everything follows from n, so the same n gives the same document. The pump is n % 2000 and the
// year 2016 + n / 2000: n = 3234 is pump 1234 in 2017. Pump and year together make the path, so no
// two values of n share one.
tavra::archive::DocumentRecord Synthetic(int n) {
    tavra::archive::DocumentRecord r;
    const int pump = n % kPumps;
    const int year = 2016 + n / kPumps;
    r.path = QStringLiteral("/srv/biomed/%1/check-%2.xml").arg(pump).arg(year);
    r.created = r.saved = QStringLiteral("%1-03-01T09:00:00").arg(year);
    // A document of a three-test session is tens of kilobytes; its copy goes in with it.
    r.xml = QByteArray(40000, 'x');
    r.technician = QStringLiteral("Technician %1").arg(n % 17);
    r.manufacturer = QStringLiteral("Medifuse");
    r.model = QStringLiteral("SP-%1").arg(300 + pump % 7);
    // Padded to six digits: pump 1234 becomes SN-001234, the serial the history benchmarks ask
    // for.
    r.serial = QStringLiteral("SN-%1").arg(pump, 6, 10, QLatin1Char('0'));
    r.asset = QStringLiteral("INV-%1").arg(pump);
    r.analysers << tavra::archive::AnalyserRow{1, QStringLiteral("mirel"), QStringLiteral("M2-1"), QStringLiteral("2.14")};
    for (int t = 1; t <= 3; ++t) {
        tavra::archive::TestRow row;
        row.position = t;
        row.kind = t == 3 ? 200 : 100;
        row.name = t == 3 ? QStringLiteral("Occlusion test") : QStringLiteral("Volumetric / flow test");
        row.status = 1;
        // Runs from -1.5 to 1.4, inside the limits of -5 and 5 set below. For n = 1234 the
        // remainder is 4, so the error is -1.1 and the mean flow 98.9.
        row.overallError = 0.1 * (n % 30) - 1.5;
        row.meanFlow = 100 + *row.overallError;
        row.errorLower = -5;
        row.errorUpper = 5;
        r.tests << row;
    }
    return r;
}

// The lambda runs once in a process, at the first call, outside the caller's timed loop. Its
// Archive is destroyed before the path is handed out, so each caller opens the file for itself.
const QString& Filled() {
    static const QString file = [] {
        const QString path = Home().filePath(QStringLiteral("archive.sqlite"));
        tavra::archive::Location where;
        where.file = path;
        tavra::archive::Archive archive(where);
        archive.Open(nullptr);
        // Starts at the number of documents already there, which works because they are numbered
        // from 0 without gaps. A new file gets all 10000, five for each pump.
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
        // Pump 1234 has five documents in the filled archive: n = 1234, 3234, 5234, 7234 and 9234.
        p.start(tavra, {QStringLiteral("history"), QStringLiteral("SN-001234"), QStringLiteral("--json")});
        // waitForFinished() is also false when the program could not be started, so a missing
        // tavra ends the benchmark here instead of being timed.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("tavra history failed");
            return;
        }
        // Taken before the output is read and counted, so the figure covers the process from start
        // to exit and nothing of the check below.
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
    // Continues after the filled documents, so each save brings a new path. The 200 saves are the
    // 2021 documents of pumps 0 to 199, which leaves the history of SN-001234 as it was. Building
    // the 40000-byte record is part of the measured time.
    int n = kDocuments;
    for (auto _ : state) {
        if (!archive.Record(Synthetic(n++), nullptr)) state.SkipWithError("record failed");
    }
}
BENCHMARK(BM_RecordOneSave)->Iterations(200)->Unit(benchmark::kMillisecond);

// `tavra history` while another process imports 200 documents into the same file, again and again.
void BM_HistoryCommandDuringAnImport(benchmark::State& state) {
    const QString archive = Filled();
    const QString folder = Home().filePath(QStringLiteral("import"));
    // The folder stays in the shared home, so a further run in this process finds the copies,
    // check-000.xml to check-199.xml, already made.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        for (int i = 0; i < 200; ++i)
            QFile::copy(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"),
                        QStringLiteral("%1/check-%2.xml").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRA_HOME"), Home().path());
    env.insert(QStringLiteral("TAVRA_ARCHIVE"), archive);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString tavra = QCoreApplication::applicationDirPath() + QStringLiteral("/tavra");
    QProcess importer;
    importer.setProcessEnvironment(env);
    // Nobody reads the importer's output; without this it would gather in this process's buffers.
    importer.setStandardOutputFile(QProcess::nullDevice());
    importer.setStandardErrorFile(QProcess::nullDevice());
    int duringImport = 0;
    for (auto _ : state) {
        if (importer.state() == QProcess::NotRunning) {
            importer.start(tavra, {QStringLiteral("history"), QStringLiteral("--import"), folder});
            importer.waitForStarted();
            QThread::msleep(300);  // into its writing
        }
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        // The clock starts only now, so starting the importer and the pause after it are not
        // counted.
        t.start();
        p.start(tavra, {QStringLiteral("history"), QStringLiteral("SN-001234"), QStringLiteral("--json")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("tavra history failed during an import");
            // Leaves the loop and not the function, because the importer may still be running and
            // has to be waited for below.
            break;
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        duringImport += importer.state() != QProcess::NotRunning ? 1 : 0;
    }
    // Keeps the importer from writing on into the next benchmark. One that needs more than the
    // minute is killed when its QProcess is destroyed.
    importer.waitForFinished(60000);
    state.counters["runs_during_the_import"] = duringImport;
}
BENCHMARK(BM_HistoryCommandDuringAnImport)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Where the archive is for the save benchmarks.
enum SaveArchive { kOff, kSqlite, kSilentServer, kLockedPostgres };

// A PostgreSQL database of its own with its documents table held by another session.
struct LockedServer {
    // Set by Lock(), in the form that TAVRA_ARCHIVE takes.
    QString address;
    // Works in three steps: one connection creates the database, an Archive opened on it prepares
    // the tables, and a second connection takes the lock. False means that some step failed or
    // that the variable names no PostgreSQL server.
    bool Lock() {
        const auto server =
            tavra::archive::Location::Parse(qEnvironmentVariable("TAVRA_TEST_POSTGRES"), nullptr);
        if (!server || server->kind != tavra::archive::Location::Kind::Postgres) return false;
        // A database name cannot be bound as a query value, so it goes into the statement as text.
        // Letters, hex digits and an underscore need no quoting there.
        const QString name =
            QStringLiteral("bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QSqlDatabase admin =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        admin.setHostName(server->host);
        admin.setPort(server->port);
        admin.setUserName(server->user);
        admin.setDatabaseName(server->database);
        if (!admin.open() || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
            return false;
        tavra::archive::Location where = *server;
        where.database = name;
        address = where.Describe();
        {
            // Has to come before the lock: LOCK TABLE fails unless the documents table exists.
            tavra::archive::Archive archive(where);
            if (!archive.Open(nullptr)) return false;
        }
        // Qt keeps the connection under its name after this variable is gone. That holds the lock
        // beyond the return, until BM_DocumentSave removes the connection.
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-locker"));
        locker.setHostName(where.host);
        locker.setPort(where.port);
        locker.setUserName(where.user);
        locker.setDatabaseName(name);
        // PostgreSQL holds a table lock until its transaction ends, so the transaction is opened
        // first and never committed. ACCESS EXCLUSIVE makes even plain reads wait.
        return locker.open() && locker.transaction() &&
               QSqlQuery(locker).exec(QStringLiteral("LOCK TABLE documents IN ACCESS EXCLUSIVE MODE"));
    }
};

void BM_DocumentSave(benchmark::State& state) {
    const auto where = static_cast<SaveArchive>(state.range(0));
    int listener = -1;
    LockedServer locked;
    switch (where) {
        case kOff:
            qputenv("TAVRA_ARCHIVE", "off");
            break;
        case kSqlite:
            qputenv("TAVRA_ARCHIVE", Home().filePath(QStringLiteral("saves.sqlite")).toUtf8());
            break;
        // Nothing ever calls accept(). The kernel completes connections into the backlog by
        // itself, so a client connects and then waits for an answer that does not come.
        case kSilentServer: {
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // The port is still 0 here, so the kernel picks a free one; getsockname() reads it
            // back for the address below.
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 64) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                state.SkipWithError("no listening socket");
                return;
            }
            qputenv("TAVRA_ARCHIVE", QStringLiteral("postgresql://bench@127.0.0.1:%1/pumps")
                                         .arg(ntohs(address.sin_port))
                                         .toUtf8());
            break;
        }
        case kLockedPostgres:
            if (!locked.Lock()) {
                state.SkipWithError("no PostgreSQL server (TAVRA_TEST_POSTGRES) to lock a table on");
                return;
            }
            qputenv("TAVRA_ARCHIVE", locked.address.toUtf8());
            break;
    }
    tavra::HostDocument document;
    tavra::HostLog log;
    document.Load(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"), log);
    // One file for each mode, saved-0.xml to saved-3.xml, written over in every iteration.
    const QString path = Home().filePath(QStringLiteral("saved-%1.xml").arg(state.range(0)));
    int queued = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        document.Save(path);
        // Timed together with the save, since both stand between the user and the next action.
        const auto result = tavra::archive::Recorder::RecordSaved(document, path);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        queued += result.outcome == tavra::archive::Recorder::Outcome::Queued ? 1 : 0;
    }
    state.counters["handed_to_the_archive"] = queued;
    // What waits is not this benchmark's business: the thread is let go, then the queue.
    tavra::archive::Recorder::Finish((tavra::archive::Archive::kTimeoutSeconds + 2) * 1000);
    // Emptied so that documents left over from one mode are not waiting when the next begins.
    QDir(tavra::archive::Recorder::QueueFolder()).removeRecursively();
    // Closed only after Finish(), so the server stays silent, not gone, while the recorder still
    // runs.
    if (listener >= 0) ::close(listener);
    // Dropping the locker's connection ends its transaction and frees the table. In the other
    // modes these names are unknown and the calls do nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-locker"));
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    qunsetenv("TAVRA_ARCHIVE");
}
// The range passes 0 to 3 as SaveArchive values, so the order of the enum and the numbers in the
// argument's name have to change together.
BENCHMARK(BM_DocumentSave)
    ->ArgName("archive_off0_sqlite1_silent2_lockedpg3")
    ->DenseRange(kOff, kLockedPostgres)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The application object comes first because applicationDirPath() needs it. The home is set in the
// environment and in host() before any benchmark runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("TAVRA_HOME", Home().path().toLocal8Bit());
    tavra::host().setHome(Home().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
