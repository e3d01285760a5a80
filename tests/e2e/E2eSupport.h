#pragma once

// Running `tavra` and `mti-sim` as separate processes, as a technician would.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <sys/resource.h>
#include <csignal>

#include <gtest/gtest.h>

namespace e2e {

// A simulated analyser in its own process; `path` is the device to connect to.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args) {
        process.start(QStringLiteral(MTI_SIM_BIN), args);
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000)) {
            path = QString::fromLocal8Bit(process.readLine()).trimmed();
        }
    }
    ~SimProcess() {
        process.terminate();
        if (!process.waitForFinished(3000)) process.kill();
        process.waitForFinished(3000);
    }
    // The lines the analyser sent (its ">> " log on stderr), read once it has stopped.
    QStringList Sent() {
        process.terminate();
        process.waitForFinished(3000);
        QStringList lines;
        for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String(">> "))) lines << line.mid(3).trimmed();
        return lines;
    }
    QProcess process;
    QString path;
};

// Ctrl-C for a running child only: a process that has ended has no id, and kill(0) would signal
// the whole process group, the test runner included.
inline void Interrupt(QProcess& p) {
    const qint64 pid = p.processId();
    if (p.state() != QProcess::NotRunning && pid > 0) ::kill(static_cast<pid_t>(pid), SIGINT);
}

struct CliRun {
    int exitCode = -1;
    QList<QJsonObject> events;
    QString out, err;
    [[nodiscard]] QList<QJsonObject> of(const QString& event) const {
        QList<QJsonObject> found;
        for (const auto& e : events)
            if (e.value("event").toString() == event) found << e;
        return found;
    }
};

// Runs `tavra` with a home folder of its own and no display at all (not even the offscreen one the
// test run itself uses), as on a server or over ssh; `during` runs while it works. Lines of
// stdout that are JSON objects become events.
// `fileSizeLimit` > 0: no file the process writes may grow beyond that many bytes, as on a full disk
// (the write fails with EFBIG instead of the process being stopped by SIGXFSZ).
inline CliRun RunTavra(const QString& home, const QStringList& args,
                       const std::function<void(QProcess&)>& during = {}, int timeoutMs = 120000,
                       qint64 fileSizeLimit = 0, const QString& workingDirectory = {}) {
    QProcess p;
    if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVRA_HOME", home);
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(display));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRA_BIN), args);
    EXPECT_TRUE(p.waitForStarted(5000));
    if (during) during(p);
    // `during` may have waited for the end itself.
    EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs))
        << args.join(' ').toStdString();
    CliRun run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (doc.isObject()) run.events << doc.object();
    }
    return run;
}

// A test of `tavra run`: a home and a folder of its own, and the saved document read back.
class RunTest : public ::testing::Test {
protected:
    CliRun tavra(const QStringList& args, const std::function<void(QProcess&)>& during = {}) {
        return RunTavra(home.path(), Identified(args), during, 150000);
    }
    // As on a disk with room for `bytes` per file only.
    CliRun tavraOnAFullDisk(qint64 bytes, const QStringList& args,
                            const std::function<void(QProcess&)>& during = {}) {
        return RunTavra(home.path(), Identified(args), during, 150000, bytes);
    }
    // A bench's test names its pump and who tests, unless the test is about one that does not
    // (it says --technician or --pump-serial itself, or "--pump-asset" "").
    static QStringList Identified(const QStringList& args) {
        if (args.size() < 2 || args.at(0) != QLatin1String("run") ||
            args.contains(QStringLiteral("--resume")))
            return args;
        QStringList with = args;
        if (!args.contains(QStringLiteral("--technician")))
            with << "--technician"
                 << "E2E bench";
        // A document names its own pump.
        if (args.at(1) != QLatin1String("flow") && args.at(1) != QLatin1String("occlusion")) return with;
        if (!args.contains(QStringLiteral("--pump-serial")) && !args.contains(QStringLiteral("--pump-asset")))
            with << "--pump-serial"
                 << "SN-E2E";
        return with;
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // The saved document as `tavra report --json` reads it: its element event.
    QJsonObject stored(const QString& path) {
        const CliRun report = tavra({"report", path, "--json"});
        EXPECT_LE(report.exitCode, 1) << report.err.toStdString();  // 1 for a test not passed
        const auto elements = report.of("element");
        return elements.isEmpty() ? QJsonObject() : elements.first();
    }
    QTemporaryDir home, dir;
};

}  // namespace e2e
