// Soak run: many unattended `tavra run` tests against `mti-sim` with random faults on the line and
// random interruptions (seeded, so a failing run can be repeated). Checks that no run hangs, that no
// run passes a test the simulated pump fails, and that every interval record the analyser sent
// before the stop is in the saved document. Too long for the normal suite: `scripts/soak`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <random>

namespace {

struct Outcome {
    int exitCode = -1;
    bool hung = false;
    QString out, err;
};

QString SimLog(QProcess& sim) {
    return QString::fromLocal8Bit(sim.readAllStandardError());
}

// Interval records the simulator wrote before it was told to end the flow test (or fell silent).
int IntervalsSentBeforeStop(const QString& log) {
    int n = 0;
    for (const QString& line : log.split('\n')) {
        if (line.startsWith("<< ") && (line.contains("EF") || line.contains("EO"))) break;
        static const QRegularExpression fr(QStringLiteral(R"(^>> [01]?FR)"));
        if (fr.match(line).hasMatch()) ++n;
    }
    return n;
}

// Lines of that code the simulator wrote, in the whole run.
int Sent(const QString& log, const char* code) {
    const QRegularExpression re(QStringLiteral("^>> [01]?%1").arg(QLatin1String(code)));
    int n = 0;
    for (const QString& line : log.split('\n'))
        n += re.match(line).hasMatch() ? 1 : 0;
    return n;
}

// The lines of that code the simulator wrote, as written (without the log's "> " mark).
QStringList SentLines(const QString& log, const char* code) {
    const QRegularExpression re(QStringLiteral("^>> ([01]?%1.*)$").arg(QLatin1String(code)));
    QStringList lines;
    for (const QString& line : log.split('\n'))
        if (const auto m = re.match(line.trimmed()); m.hasMatch()) lines << m.captured(1);
    return lines;
}

// The result lines a saved document keeps as received: a flow test's block ("ms<TAB>line" each)
// and each occlusion test's record.
QStringList KeptLines(const QString& doc) {
    QFile f(doc);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(f.readAll());
    QStringList lines;
    static const QRegularExpression block(QStringLiteral(R"re(<Records[^>]*>([^<]*)</Records>)re"));
    for (const QString& row : block.match(xml).captured(1).split(u'\n', Qt::SkipEmptyParts))
        lines << row.section(u'\t', 1);
    static const QRegularExpression record(QStringLiteral(R"re(<Record[^>]*>([^<]*)</Record>)re"));
    for (const auto& m : record.globalMatch(xml))
        lines << m.captured(1);
    return lines;
}

QJsonObject StoredElement(const QString& home, const QString& doc) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVRA_HOME", home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRA_BIN), {"report", doc, "--json"});
    p.waitForFinished(60000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == "element") return o;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    const unsigned seed = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUInt() : 20261213u;
    // A third number repeats one run of the seed alone (the runs before it are drawn, not run).
    const int only = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1;
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    QTemporaryDir dir;
    int failures = 0;
    QElapsedTimer total;
    total.start();

    for (int i = 0; i < runs; ++i) {
        const bool flow = pick(2) == 0;
        QStringList simArgs{"--model", pick(2) ? "mirel" : "Dravo", "--speed", flow ? "20" : "10"};
        const QString model = simArgs[1];
        const double pumpError =
            flow ? std::vector<double>{-9, -3, 0, 2, 8}[static_cast<size_t>(pick(5))] : 0;
        simArgs << "--pump-error" << QString::number(pumpError);
        QString fault;
        switch (pick(8)) {
            case 0:
                fault = "garbage";
                simArgs << "--garbage" << QString::number(1 + pick(4));
                break;
            case 1:
                fault = "split";
                simArgs << "--split";
                break;
            case 2:
                fault = "merge";
                simArgs << "--merge";
                break;
            case 3:
                fault = "late replies";
                simArgs << "--delay"
                        << "400";
                break;
            case 4:
                fault = "falls silent";
                simArgs << "--silent-after" << QString::number(20 + pick(60));
                break;
            case 5:
                fault = "refuses start";
                simArgs << "--refuse-start" << QString::number(1 + pick(3));
                break;
            default:
                fault = "none";
                break;
        }
        const int interruptMs = pick(3) == 0 ? -1 : 500 + pick(6000);
        // Now and then no --channel: a two-channel analyser's question must never hold a run up.
        const bool channelGiven = model != QLatin1String("mirel") || pick(3) != 0;
        const int repeat = flow ? 1 : 1 + pick(2);
        if (only >= 0 && i != only) continue;

        QTemporaryDir home;  // each run a bench of its own
        QProcess sim;
        sim.start(QStringLiteral(MTI_SIM_BIN), simArgs);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            std::fprintf(stderr, "run %d: simulator did not start\n", i);
            return 1;
        }
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        const QString doc = dir.filePath(QStringLiteral("run%1.xml").arg(i));
        QStringList args{"run",
                         flow ? "flow" : "occlusion",
                         "--device",
                         device,
                         "--model",
                         model,
                         "--save",
                         doc,
                         "--json",
                         "--technician",
                         "Soak",
                         "--pump-serial",
                         QStringLiteral("SN-SOAK-%1").arg(i)};
        if (channelGiven)
            args << "--channel"
                 << "1";
        if (flow) {
            args << QStringList{"--rate", "100", "--interval", "5", "--test-time", "300", "--delay", "0"};
        } else {
            args << QStringList{"--rate", "25", "--repeat", QString::number(repeat)};
        }

        QProcess tavra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVRA_HOME", home.path());
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tavra.setProcessEnvironment(env);
        tavra.start(QStringLiteral(TAVRA_BIN), args);
        tavra.waitForStarted(5000);
        Outcome o;
        // A run may end before its Ctrl-C is due: waiting on a finished process says false at once.
        if (interruptMs >= 0 && !tavra.waitForFinished(interruptMs) && tavra.processId() > 0)
            ::kill(static_cast<pid_t>(tavra.processId()), SIGINT);
        if (tavra.state() != QProcess::NotRunning && !tavra.waitForFinished(120000)) {
            o.hung = true;
            tavra.kill();
            tavra.waitForFinished(5000);
        }
        o.exitCode = tavra.exitStatus() == QProcess::NormalExit ? tavra.exitCode() : -1;
        o.err = QString::fromLocal8Bit(tavra.readAllStandardError());
        sim.terminate();
        sim.waitForFinished(5000);
        const QString log = SimLog(sim);

        QStringList problems;
        if (o.hung) problems << "hung";
        const QJsonObject element = StoredElement(home.path(), doc);
        const int status = element.value("Status").toInt(-1);
        if (element.isEmpty()) problems << "no document";
        if (flow && o.exitCode == 0 && std::abs(pumpError) > 5)
            problems << "passed a pump that is off by more than 5 %";
        if (o.exitCode == 0 && status != 1) problems << QStringLiteral("exit 0 with status %1").arg(status);
        if ((o.exitCode == 130 || o.exitCode == 5) && status != 3 && !element.isEmpty())
            problems << QStringLiteral("exit %1 but status %2").arg(o.exitCode).arg(status);
        if (flow && !element.isEmpty()) {
            const int sent = IntervalsSentBeforeStop(log);
            const int saved = element.value("Samples").toInt();
            if (saved < sent)
                problems
                    << QStringLiteral("%1 intervals sent before the stop, %2 saved").arg(sent).arg(saved);
            // Every sample is an interval the analyser numbered: none for interval 0, none twice.
            if (saved > Sent(log, "FR"))
                problems
                    << QStringLiteral("%1 samples saved, %2 intervals sent").arg(saved).arg(Sent(log, "FR"));
        }
        if (!flow && !element.isEmpty()) {
            const int sent = Sent(log, "OR");
            const int saved = static_cast<int>(element.value("Tests").toArray().size());
            if (saved < sent)
                problems << QStringLiteral("%1 occlusion results sent, %2 saved").arg(sent).arg(saved);
        }
        // Every result line kept is one the analyser sent, character for character, in its order.
        if (!element.isEmpty()) {
            const QStringList sent = flow ? SentLines(log, "F[RF]") : SentLines(log, "OR");
            const QStringList kept = KeptLines(doc);
            qsizetype at = 0;
            for (const QString& line : kept) {
                while (at < sent.size() && sent.at(at) != line)
                    ++at;
                if (at == sent.size()) {
                    problems
                        << QStringLiteral("kept a line the analyser never sent in this order: %1").arg(line);
                    break;
                }
                ++at;
            }
        }
        std::printf(
            "run %2d  %-9s %-5s%s pump %+2.0f %% fault %-13s %-16s exit %3d status %2d  %s\n", i,
            flow ? "flow" : "occlusion", qPrintable(model), channelGiven ? "   " : " ch?", pumpError,
            qPrintable(fault),
            interruptMs >= 0 ? qPrintable(QStringLiteral("Ctrl-C at %1 ms").arg(interruptMs)) : "no Ctrl-C",
            o.exitCode, status, problems.isEmpty() ? "ok" : qPrintable(problems.join("; ")));
        std::fflush(stdout);
        if (!problems.isEmpty()) {
            ++failures;
            std::fprintf(stderr, "--- mti-sim %s\n--- tavra %s\n--- tavra stderr ---\n%s\n",
                         qPrintable(simArgs.join(' ')), qPrintable(args.join(' ')), qPrintable(o.err));
        }
    }
    std::printf("%d runs, seed %u, %d with problems, %.0f s\n", runs, seed, failures,
                static_cast<double>(total.elapsed()) / 1000.0);
    return failures == 0 ? 0 : 1;
}
