// Soak run: many unattended `tavra run` tests against `mti-sim` with random faults on the line and
// random interruptions (seeded, so a failing run can be repeated). Checks that no run hangs, that no
// run passes a test the simulated pump fails, and that every interval record the analyser sent
// before the stop is in the saved document. Too long for the normal suite: `scripts/soak`.
#include <QCoreApplication>
#include <QDir>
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
#include <functional>
#include <random>

namespace {

// exitCode stays -1 when tavra did not exit normally, which covers both a crash and a run killed
// for hanging; hung tells the two apart.
struct Outcome {
    int exitCode = -1;
    bool hung = false;
    QString out, err;
};

// The simulator's stderr is its traffic log: "<< " starts a command it took, ">> " a line it
// wrote. Reading it empties the buffer, so callers take it once, after the simulator has ended,
// and pass the string on.
QString SimLog(QProcess& sim) {
    return QString::fromLocal8Bit(sim.readAllStandardError());
}

// Interval records the simulator wrote before it was told to end the flow test (or fell silent).
int IntervalsSentBeforeStop(const QString& log) {
    // Lower bound for the samples a document must hold. For ">> 1FR", ">> 1FR", "<< 1EF", ">> 1FR"
    // the result is 2: a record that crosses the stop on the line may be saved or not. Without a
    // stop in the log, every record counts.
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
    // The code goes into the pattern unescaped, so it may itself be a pattern. Records after the
    // stop count too, which makes this the upper bound for the saved samples.
    const QRegularExpression re(QStringLiteral("^>> [01]?%1").arg(QLatin1String(code)));
    int n = 0;
    for (const QString& line : log.split('\n'))
        n += re.match(line).hasMatch() ? 1 : 0;
    return n;
}

// The lines of that code the simulator wrote, as written (without the log's "> " mark).
QStringList SentLines(const QString& log, const char* code) {
    // The capture starts at the channel digit, so it can be compared character for character with
    // a line in a document. "F[RF]" as the code takes FR and FF lines together, in the order they
    // were written.
    const QRegularExpression re(QStringLiteral("^>> ([01]?%1.*)$").arg(QLatin1String(code)));
    QStringList lines;
    for (const QString& line : log.split('\n'))
        if (const auto m = re.match(line.trimmed()); m.hasMatch()) lines << m.captured(1);
    return lines;
}

// The result lines a saved document keeps as received: a flow test's block ("ms<TAB>line" each)
// and each occlusion test's record.
QStringList KeptLines(const QString& doc) {
    // A document that cannot be read gives an empty list, which passes the order check, so a
    // missing document has to be noticed elsewhere, as main does with "no document".
    QFile f(doc);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(f.readAll());
    QStringList lines;
    // Neither text pattern can run past the next tag, and "</Record>" does not match "</Records>",
    // so the block of a flow test is not taken a second time by the pattern for single records.
    static const QRegularExpression block(QStringLiteral(R"re(<Records[^>]*>([^<]*)</Records>)re"));
    // In a row made of "1200", a tab and "1FR...", section 1 onwards is "1FR...": only the time in
    // front is cut off.
    for (const QString& row : block.match(xml).captured(1).split(u'\n', Qt::SkipEmptyParts))
        lines << row.section(u'\t', 1);
    static const QRegularExpression record(QStringLiteral(R"re(<Record[^>]*>([^<]*)</Record>)re"));
    for (const auto& m : record.globalMatch(xml))
        lines << m.captured(1);
    return lines;
}

// Reads the document back through tavra itself, taking its output as one JSON object to a line.
// The first with the event "element" is returned; an empty object means that there was none, and
// callers then see a Status of -1 through toInt(-1).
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

// Whether every line of `kept` is one of `sent`, in the same order.
QString KeptOutOfOrder(const QStringList& kept, const QStringList& sent) {
    // Returns the first line out of place, or an empty string when there is none. Both lists are
    // walked once: kept A, C against sent A, B, C passes, stepping over B; kept C, A stops at A,
    // since the search does not go back.
    qsizetype at = 0;
    for (const QString& line : kept) {
        while (at < sent.size() && sent.at(at) != line)
            ++at;
        if (at == sent.size()) return line;
        // A matched line is used up, so one kept twice must have been sent twice.
        ++at;
    }
    return {};
}

// The caller passes the home folder of its own run, so runs do not share one. Without DISPLAY and
// with the offscreen platform, tavra needs no display server.
QProcessEnvironment Bench(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVRA_HOME", home);
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Runs `tavra` to its end; -1 when it hung (then it is killed).
int RunToEnd(QProcess& tavra, int timeoutMs, QString* err = nullptr) {
    const bool ended = tavra.waitForFinished(timeoutMs);
    if (!ended) {
        tavra.kill();
        tavra.waitForFinished(5000);
    }
    if (err) *err = QString::fromLocal8Bit(tavra.readAllStandardError());
    if (!ended) return -1;
    // A crash gives -2, as exitCode() means nothing after one.
    return tavra.exitStatus() == QProcess::NormalExit ? tavra.exitCode() : -2;
}

// n goes into the element's ID, so the two documents of a run hold "soak-f0" or "soak-o0" and
// "soak-f1" or "soak-o1". The bare percent sign in the formula is followed by no digit, so arg()
// leaves it alone.
QString TestElementXml(bool flow, int n) {
    return flow ? QStringLiteral(
                      "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"soak-f%1\" Name=\"Flow\" "
                      "Print=\"True\">"
                      "<PlugInData PlugIn=\"Dravo\"><TestTime>60</TestTime><DelayTime>0</DelayTime>"
                      "<FlowRate>100</FlowRate><InterrogationTime>5</InterrogationTime>"
                      "<PressureUnit>1</PressureUnit></PlugInData><ExpectedResult><Standard Name=\"Default\" "
                      "Description=\"\"><Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"5\" "
                      "Lower=\"-5\"/></Standard></ExpectedResult></TestElement>")
                      .arg(n)
                : QStringLiteral(
                      "<TestElement PlugInID=\"Dravo\" TestID=\"200\" ID=\"soak-o%1\" Name=\"Occlusion\" "
                      "Print=\"True\"><PlugInData PlugIn=\"Dravo\"><FlowRate>25</FlowRate>"
                      "<PressureUnit>1</PressureUnit></PlugInData><ExpectedResult><Standard Name=\"Default\" "
                      "Description=\"\"><Limit Key=\"ALTI\" Unit=\"hh:mm:ss\" Formula=\"\" Upper=\"3600\"/>"
                      "</Standard></ExpectedResult></TestElement>")
                      .arg(n);
}

// Two pumps at once on the two channels, a fault on one channel only now and then: each document
// keeps only lines its analyser sent, and a channel that falls silent loses its own test alone.
QStringList TwoDocuments(int i, const std::function<int(int)>& pick, const QString& folder, QString* what) {
    // The draws are made in a fixed order, first this pair, then the silent channel, then the
    // interruption; moving one changes what a seed runs.
    const bool firstFlow = pick(2) == 0, secondFlow = pick(2) == 0;
    const int silentChannel = pick(3);  // 0: none
    // Channels are numbered from 1 in this function, but from 0 for the simulator, hence the minus
    // one: silentChannel 2 becomes "--silent-channel 1".
    QStringList simArgs{"--model", "mirel", "--speed", "10"};
    if (silentChannel > 0)
        simArgs << "--silent-channel" << QString::number(silentChannel - 1) << "--silent-after"
                << "15";
    const int interruptMs = pick(3) == 0 ? 1000 + pick(5000) : -1;
    *what = QStringLiteral("two pumps %1+%2, %3, %4")
                .arg(firstFlow ? "flow" : "occl", secondFlow ? "flow" : "occl",
                     silentChannel ? QStringLiteral("ch %1 falls silent").arg(silentChannel)
                                   : QStringLiteral("no fault"),
                     interruptMs >= 0 ? QStringLiteral("Ctrl-C at %1 ms").arg(interruptMs)
                                      : QStringLiteral("no Ctrl-C"));
    QStringList problems;
    QStringList docs;
    for (int d = 0; d < 2; ++d) {
        const QString path = QDir(folder).filePath(QStringLiteral("two%1-%2.xml").arg(i).arg(d + 1));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The element text goes in last, so that no later arg() looks for place markers inside it.
        f.write(
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" Title=\"Soak\" "
                "Technician=\"Soak\" Created=\"2027-01-05T10:00:00+01:00\"><Device SerialNo=\"SN-%1-%2\"/>%3"
                "</TavraDocument>\n")
                .arg(i)
                .arg(d + 1)
                .arg(TestElementXml(d == 0 ? firstFlow : secondFlow, d))
                .toUtf8());
        docs << path;
    }
    QTemporaryDir home;
    QProcess sim;
    sim.start(QStringLiteral(MTI_SIM_BIN), simArgs);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return {"simulator did not start"};
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QProcess tavra;
    tavra.setProcessEnvironment(Bench(home.path()));
    tavra.start(QStringLiteral(TAVRA_BIN),
                {"run", docs[0], docs[1], "--device", device, "--model", "mirel", "--json"});
    tavra.waitForStarted(5000);
    QElapsedTimer stop;
    if (interruptMs >= 0 && !tavra.waitForFinished(interruptMs) && tavra.processId() > 0) {
        ::kill(static_cast<pid_t>(tavra.processId()), SIGINT);
        stop.start();
    }
    QString err;
    const int exitCode = RunToEnd(tavra, 150000, &err);
    if (exitCode == -1) problems << "hung";
    if (stop.isValid() && stop.elapsed() > 10000)
        problems << QStringLiteral("%1 ms from Ctrl-C to the end").arg(stop.elapsed());
    // The simulator has to end before its log is read, or the last lines might be missing from it.
    sim.terminate();
    sim.waitForFinished(5000);
    const QString log = SimLog(sim);
    const QStringList sent = SentLines(log, "F[RF]") + SentLines(log, "OR");
    for (int d = 0; d < 2; ++d) {
        const QJsonObject element = StoredElement(home.path(), docs[d]);
        const int status = element.value("Status").toInt(-1);
        const QStringList kept = KeptLines(docs[d]);
        // With two tests of one kind this list holds both channels' lines mixed. The order check
        // still works, as it steps over lines that are not in the document, and the channel digit
        // tells the two apart.
        QStringList ofKind = SentLines(log, (d == 0 ? firstFlow : secondFlow) ? "F[RF]" : "OR");
        if (const QString wrong = KeptOutOfOrder(kept, ofKind); !wrong.isEmpty())
            problems << QStringLiteral("document %1 kept a line not sent so: %2").arg(d + 1).arg(wrong);
        // The channel that fell silent loses its own test; the other one's is not lost for it.
        if (interruptMs < 0 && silentChannel == d + 1 && status == 1)
            problems << QStringLiteral("channel %1 fell silent, yet its test passed").arg(d + 1);
        // Status 3 is an aborted test and 1 a passed one. Interrupted runs are left out, since
        // Ctrl-C may abort the healthy channel as well.
        if (interruptMs < 0 && silentChannel != 0 && silentChannel != d + 1 && status == 3 &&
            (d == 0 ? firstFlow : secondFlow))
            problems << QStringLiteral("channel %1 fell silent and the test on channel %2 was aborted")
                            .arg(silentChannel)
                            .arg(d + 1);
    }
    Q_UNUSED(sent);
    if (exitCode == 0 && silentChannel != 0 && interruptMs < 0) problems << "exit 0 with a channel lost";
    if (!problems.isEmpty())
        std::fprintf(stderr, "--- two documents, run %d: exit %d\n%s\n", i, exitCode, qPrintable(err));
    *what += QStringLiteral(" exit %1").arg(exitCode);
    return problems;
}

// A run killed outright (SIGKILL) mid-test, then resumed from its partial copy: the document holds
// the test as aborted, with only lines the analyser sent.
QStringList KilledAndResumed(int i, const std::function<int(int)>& pick, const QString& folder,
                             QString* what) {
    // Between 6000 and 10999 ms. At speed 20 the 300 s test takes about 15 s, so the kill falls
    // inside it.
    const int killMs = 6000 + pick(5000);  // after the first partial copy that holds records
    const QString model = pick(2) ? "mirel" : "Dravo";
    *what = QStringLiteral("flow %1 killed at %2 ms, resumed").arg(model).arg(killMs);
    QTemporaryDir home;
    QProcess sim;
    sim.start(QStringLiteral(MTI_SIM_BIN), {"--model", model, "--speed", "20"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return {"simulator did not start"};
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const QString doc = QDir(folder).filePath(QStringLiteral("killed%1.xml").arg(i));
    QProcess tavra;
    tavra.setProcessEnvironment(Bench(home.path()));
    tavra.start(QStringLiteral(TAVRA_BIN), {"run",           "flow",
                                            "--device",      device,
                                            "--model",       model,
                                            "--channel",     "1",
                                            "--rate",        "100",
                                            "--interval",    "1",
                                            "--test-time",   "300",
                                            "--delay",       "0",
                                            "--save",        doc,
                                            "--technician",  "Soak",
                                            "--pump-serial", QStringLiteral("SN-KILL-%1").arg(i),
                                            "--json"});
    tavra.waitForStarted(5000);
    QStringList problems;
    if (tavra.waitForFinished(killMs)) problems << "ended before it was killed";
    // On Unix kill() sends SIGKILL, which tavra cannot catch: what the resume finds was written
    // before this moment.
    tavra.kill();
    tavra.waitForFinished(5000);
    sim.terminate();
    sim.waitForFinished(5000);
    const QString log = SimLog(sim);
    QProcess resume;
    // The same home as the killed run, so the resume finds what that one left there as well as the
    // partial copy beside the document.
    resume.setProcessEnvironment(Bench(home.path()));
    resume.start(QStringLiteral(TAVRA_BIN), {"run", "--resume", doc + ".partial", "--save", doc, "--json"});
    QString err;
    const int exitCode = RunToEnd(resume, 60000, &err);
    *what += QStringLiteral(" exit %1").arg(exitCode);
    // Exit 1 is the only one accepted: 0 would mean that a broken-off test had passed.
    if (exitCode != 1)
        problems << QStringLiteral("resumed with exit %1: %2").arg(exitCode).arg(err.trimmed());
    const QJsonObject element = StoredElement(home.path(), doc);
    // A partial copy may hold no sample yet; then the status is not checked.
    if (element.value("Samples").toInt() > 0 && element.value("Status").toInt(-1) != 3)
        problems
            << QStringLiteral("resumed test not aborted (status %1)").arg(element.value("Status").toInt(-1));
    if (const QString wrong = KeptOutOfOrder(KeptLines(doc), SentLines(log, "F[RF]")); !wrong.isEmpty())
        problems << QStringLiteral("kept a line not sent so: %1").arg(wrong);
    // Only FR lines are counted as intervals; the FF lines that the order check above also takes
    // are not samples.
    if (element.value("Samples").toInt() > Sent(log, "FR")) problems << "more samples than intervals sent";
    return problems;
}

}  // namespace

// The arguments are the number of runs, the seed and the one run to repeat, all optional: 50 7 12
// draws runs 0 to 49 of seed 7 but carries out run 12 alone. The exit code is 0 only when no run
// had a problem.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    const unsigned seed = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUInt() : 20261213u;
    // A third number repeats one run of the seed alone (the runs before it are drawn, not run).
    const int only = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1;
    // mt19937 gives the same numbers for a seed with every standard library, which the
    // distribution classes do not promise; the plain remainder keeps that. pick(n) yields 0 to
    // n-1, and n must not be 0.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    QTemporaryDir dir;
    int failures = 0;
    QElapsedTimer total;
    total.start();

    for (int i = 0; i < runs; ++i) {
        // One run in five: two pumps at once; one in ten: killed outright and resumed.
        if (const int scenario = pick(10); scenario < 3) {
            // Its own draws, from one of the run's: a run repeated alone draws the same.
            std::mt19937 own(static_cast<unsigned>(random()));
            const std::function<int(int)> draw = [&own](int n) {
                return static_cast<int>(own() % static_cast<unsigned>(n));
            };
            // Checked after this run's own two draws from the shared generator, so a skipped run
            // leaves it where a real one would.
            if (only >= 0 && i != only) continue;
            QString what;
            const QStringList problems = scenario < 2 ? TwoDocuments(i, draw, dir.path(), &what)
                                                      : KilledAndResumed(i, draw, dir.path(), &what);
            std::printf("run %2d  %-70s %s\n", i, qPrintable(what),
                        problems.isEmpty() ? "ok" : qPrintable(problems.join("; ")));
            std::fflush(stdout);
            if (!problems.isEmpty()) ++failures;
            continue;
        }
        // From here to the check of `only` the generator must be drawn from in the same order,
        // whether the run is carried out or not. How many draws a run takes depends on the values
        // drawn (a pump error for flow, a repeat for occlusion), so a new draw shifts the runs
        // after it.
        const bool flow = pick(2) == 0;
        QStringList simArgs{"--model", pick(2) ? "mirel" : "Dravo", "--speed", flow ? "20" : "10"};
        const QString model = simArgs[1];
        // Of the five errors, -9 and 8 lie outside the 5 % checked after the run, -3 and 2 inside.
        // An occlusion run draws none and keeps 0.
        const double pumpError =
            flow ? std::vector<double>{-9, -3, 0, 2, 8}[static_cast<size_t>(pick(5))] : 0;
        simArgs << "--pump-error" << QString::number(pumpError);
        QString fault;
        // Values 0 to 10 each bring a fault, 11 and 12 fall to the default: two values in thirteen
        // leave the run without one.
        switch (pick(13)) {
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
            case 6:
                fault = "unavailable";
                simArgs << "--unavailable" << QString::number(5 + pick(20));
                break;
            case 7:
                fault = "ER001 once";
                // The start command is SF for flow and SO for occlusion, so the error hits the
                // start of the test being run, once.
                simArgs << "--er001" << (flow ? "SF:1" : "SO:1");
                break;
            case 8:
                fault = "channel 1 busy";
                // The simulator counts channels from 0, so its 0 is the channel tavra is given as
                // 1.
                simArgs << "--busy"
                        << "0";
                break;
            case 9:
                fault = "never answers GM";
                simArgs << "--silent"
                        << "GM";
                break;
            case 10:
                fault = "alarms too high";
                simArgs << "--alarm-pressure"
                        << "9000";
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
            if (fault == QLatin1String("alarms too high"))
                args << "--alarm-within"
                     << "60";
        }
        const QString pdf = dir.filePath(QStringLiteral("run%1.pdf").arg(i));
        args << "--report" << pdf;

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
        QElapsedTimer stopping;
        // The wait is itself the delay before Ctrl-C, and true means the run ended first.
        // processId() is 0 once the process is gone, and kill() with 0 would signal the soak's own
        // process group.
        if (interruptMs >= 0 && !tavra.waitForFinished(interruptMs) && tavra.processId() > 0) {
            ::kill(static_cast<pid_t>(tavra.processId()), SIGINT);
            stopping.start();
        }
        // state() is asked first because the false from waiting on a finished process would be
        // taken for a hang.
        if (tavra.state() != QProcess::NotRunning && !tavra.waitForFinished(120000)) {
            o.hung = true;
            tavra.kill();
            tavra.waitForFinished(5000);
        }
        // A killed run counts as a crash exit and gets -1, so the exit code check below leaves
        // hung runs out rather than report them twice.
        o.exitCode = tavra.exitStatus() == QProcess::NormalExit ? tavra.exitCode() : -1;
        o.err = QString::fromLocal8Bit(tavra.readAllStandardError());
        sim.terminate();
        sim.waitForFinished(5000);
        const QString log = SimLog(sim);

        QStringList problems;
        if (o.hung) problems << "hung";
        if (stopping.isValid() && !o.hung && stopping.elapsed() > 10000)
            problems << QStringLiteral("%1 ms from Ctrl-C to the end").arg(stopping.elapsed());
        // Each fault ends as its own exit code says, never as a pass it was not.
        static const QList<int> known{0, 1, 3, 4, 5, 130};
        // 130 follows the shell convention for a process stopped by SIGINT, 128 + 2.
        if (!o.hung && !known.contains(o.exitCode)) problems << QStringLiteral("exit %1").arg(o.exitCode);
        // The line may carry junk, or split or joined writes, but the results still arrive, so an
        // exact pump that is not interrupted must pass.
        const bool clean = fault == QLatin1String("none") || fault == QLatin1String("split") ||
                           fault == QLatin1String("merge") || fault == QLatin1String("garbage");
        if (flow && clean && pumpError == 0 && interruptMs < 0 && o.exitCode != 0)
            problems << QStringLiteral("a good pump did not pass (exit %1)").arg(o.exitCode);
        if ((fault == QLatin1String("alarms too high") || fault == QLatin1String("never answers GM")) &&
            o.exitCode == 0)
            problems << QStringLiteral("passed with %1").arg(fault);
        // The report says what the run said.
        if (o.exitCode == 0 && QFile::exists(pdf)) {
            QProcess text;
            text.start("pdftotext", {"-layout", pdf, "-"});
            // Where pdftotext is missing, the wait returns false and the check is left out.
            if (text.waitForFinished(30000) && text.exitCode() == 0 &&
                !QString::fromUtf8(text.readAllStandardOutput())
                     .contains("Overall verdict of this document: PASSED"))
                problems << "exit 0, but the report does not say PASSED";
        }
        const QJsonObject element = StoredElement(home.path(), doc);
        const int status = element.value("Status").toInt(-1);
        if (element.isEmpty()) problems << "no document";
        if (flow && o.exitCode == 0 && std::abs(pumpError) > 5)
            problems << "passed a pump that is off by more than 5 %";
        if (o.exitCode == 0 && status != 1) problems << QStringLiteral("exit 0 with status %1").arg(status);
        // Exit codes 130 and 5 must both leave a test stored as aborted. A missing document is
        // reported above already, hence the last condition.
        if ((o.exitCode == 130 || o.exitCode == 5) && status != 3 && !element.isEmpty())
            problems << QStringLiteral("exit %1 but status %2").arg(o.exitCode).arg(status);
        if (flow && !element.isEmpty()) {
            // The saved number has to lie between two bounds: at least the records sent before the
            // stop, at most all FR lines of the run. With 12 sent before it and 13 in all, 12 and
            // 13 are both right.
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
        // Each OR line is the result of an occlusion test and must have its entry in Tests; more
        // entries than results are accepted.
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
                    // One report is enough: the search has used up sent, so each line after this
                    // one would fail as well.
                    break;
                }
                ++at;
            }
        }
        // A status of -1 in this line means that no status could be read back from the document.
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
