// `tavra run` on a bad day: stopped at chosen moments, a pump that alarms slowly in any unit, an
// analyser that falls silent or is busy, junk on the line, and odd options. Against `mti-sim` in its
// own process; the saved document read back with `tavra report`.
#include "E2eSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

class RunFaults : public e2e::RunTest {
protected:
    // Records of that code the run printed (those read while it ran included).
    int Count(const CliRun& run, const QString& code) const {
        const QByteArray needle = QStringLiteral("\"code\":\"%1\"").arg(code).toUtf8();
        int n = 0;
        for (const QByteArray& line : readWhileRunning)
            n += line.contains(needle) ? 1 : 0;
        for (const auto& r : run.of("record"))
            n += r.value("code").toString() == code ? 1 : 0;
        return n;
    }
    // Reads the run's output as it comes until `code` has been printed `count` times.
    void AwaitRecords(QProcess& p, const QString& code, int count) {
        int seen = 0;
        const QByteArray needle = QStringLiteral("\"code\":\"%1\"").arg(code).toUtf8();
        while (p.state() == QProcess::Running && seen < count) {
            p.waitForReadyRead(200);
            while (p.canReadLine()) {
                readWhileRunning << p.readLine();
                seen += readWhileRunning.last().contains(needle) ? 1 : 0;
            }
        }
    }
    static void Interrupt(QProcess& p) { e2e::Interrupt(p); }
    QList<QByteArray> readWhileRunning;
};

// Whatever ends the run early, what was measured is saved, as aborted, and never as passed.
TEST_F(RunFaults, AStopAtAnyMomentKeepsEveryRecordAsAborted) {
    struct Case {
        const char* name;
        const char* kind;
        QStringList sim;
        QStringList run;
        std::function<void(QProcess&)> during;
        int exitCode;
        int performedTests;  // occlusion: tests stored
    };
    const auto afterRecords = [this](const char* code, int n) {
        return [this, code, n](QProcess& p) {
            AwaitRecords(p, code, n);
            Interrupt(p);
        };
    };
    const auto afterMs = [](int ms) {
        return [ms](QProcess& p) {
            p.waitForFinished(ms);
            Interrupt(p);
        };
    };
    const Case cases[] = {
        {"flow, --max-seconds",
         "flow",
         {"--speed", "1"},
         {"--interval", "1", "--test-time", "600", "--max-seconds", "3.3"},
         {},
         1,
         0},
        {"flow, Ctrl-C after three intervals",
         "flow",
         {"--speed", "20"},
         {"--interval", "1", "--test-time", "600"},
         afterRecords("FR", 3),
         130,
         0},
        {"flow, Ctrl-C during the delay",
         "flow",
         {"--speed", "1"},
         {"--interval", "1", "--test-time", "600", "--delay", "600"},
         afterMs(2500),
         130,
         0},
        {"occlusion building up, --max-seconds",
         "occlusion",
         {"--speed", "1"},
         {"--rate", "25", "--max-seconds", "3"},
         {},
         1,
         0},
        {"occlusion building up, Ctrl-C",
         "occlusion",
         {"--speed", "1"},
         {"--rate", "25"},
         afterMs(2500),
         130,
         0},
        {"second test of a series, Ctrl-C",
         "occlusion",
         {"--speed", "20"},
         {"--rate", "25", "--repeat", "3"},
         afterRecords("OR", 1),
         130,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readWhileRunning.clear();
        SimProcess sim(QStringList{"--model", "mirel"} + c.sim);
        ASSERT_FALSE(sim.path.isEmpty());
        const QString doc = file(QString::fromLatin1(c.name).replace(' ', '_') + ".xml");
        const CliRun run = tavra(QStringList{"run", c.kind, "--device", sim.path, "--model", "mirel",
                                             "--channel", "1", "--delay", "0", "--save", doc, "--json"} +
                                     c.run,
                                 c.during);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QJsonObject element = stored(doc);
        EXPECT_EQ(element.value("Status").toInt(), 3);
        EXPECT_FALSE(QFile::exists(doc + ".partial"));  // the document holds what the copy did
        if (QLatin1String(c.kind) == QLatin1String("flow")) {
            const bool inDelay = QLatin1String(c.name).contains(QLatin1String("delay"));
            EXPECT_GE(Count(run, "FR"), inDelay ? 0 : 2);
            EXPECT_EQ(element.value("Samples").toInt(), Count(run, "FR"));
            // Stopped before the first interval: the analyser's closing 9999s are no measurement.
            if (inDelay) {
                for (const auto& m : element.value("Measurements").toArray())
                    EXPECT_TRUE(m.toObject().value("Value").isNull()) << m.toObject().value("Key").toString().toStdString();
            }
        } else {
            EXPECT_EQ(element.value("Tests").toArray().size(), c.performedTests);
            EXPECT_EQ(Count(run, "OR"), c.performedTests);
        }
    }
}

// Ctrl-C just after the analyser's final record (the test guide not yet closed): the test ended
// as configured and is kept as it ended, never as aborted.
TEST_F(RunFaults, CtrlCJustAfterTheFinalRecordKeepsTheTestComplete) {
    const struct {
        const char* kind;
        QStringList run;
        const char* last;  // the record that ends it
    } cases[] = {
        {"flow", {"--interval", "1", "--test-time", "30"}, "FF"},
        {"occlusion", {"--rate", "25", "--repeat", "2"}, "OR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        readWhileRunning.clear();
        SimProcess sim({"--model", "mirel", "--speed", "20"});
        ASSERT_FALSE(sim.path.isEmpty());
        const QString doc = file(QStringLiteral("late-%1.xml").arg(QLatin1String(c.kind)));
        const int n = QLatin1String(c.kind) == QLatin1String("flow") ? 1 : 2;
        const CliRun run = tavra(QStringList{"run", c.kind, "--device", sim.path, "--model", "mirel", "--channel",
                                             "1", "--delay", "0", "--save", doc, "--json"} +
                                     c.run,
                                 [&](QProcess& p) {
                                     AwaitRecords(p, c.last, n);
                                     Interrupt(p);
                                 });
        EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
        const QJsonObject element = stored(doc);
        // Judged as it ended (passed or failed by its limits), never aborted.
        const int status = element.value("Status").toInt();
        EXPECT_TRUE(status == 1 || status == 2) << status << run.err.toStdString();
        EXPECT_NE(element.value("Verdict").toString(), "aborted");
    }
}

// The clamp opens when the pump has alarmed, whatever unit the analyser reports in and however
// slowly the pressure builds up; the stored alarm pressure is the pump's.
TEST_F(RunFaults, TheAlarmIsRecognisedInEveryUnitForFastAndSlowPumps) {
    struct Case {
        const char* rate;
        const char* unit;
        const char* speed;
        double alarm;  // 500 mmHg in that unit
    };
    const Case cases[] = {{"5", "8", "50", 9.67}, {"1", "4", "100", 66.66}, {"25", "5", "20", 0.6798}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rate ") + c.rate + ", unit " + c.unit);
        SimProcess sim({"--model", "Dravo", "--speed", c.speed});
        ASSERT_FALSE(sim.path.isEmpty());
        const CliRun run = tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate",
                                  c.rate, "--unit", c.unit, "--save", file("alarm.xml"), "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray tests = stored(file("alarm.xml")).value("Tests").toArray();
        ASSERT_EQ(tests.size(), 1);
        EXPECT_NEAR(tests[0].toObject().value("ALPR").toDouble(), c.alarm, c.alarm * 0.05);
    }
    // A pump that never alarms is not passed: the test ends aborted at its limit.
    SimProcess sim({"--model", "Dravo", "--speed", "50", "--alarm-pressure", "100000"});
    const CliRun run = tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate", "25",
                              "--alarm-within", "120", "--save", file("never.xml"), "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no occlusion alarm within 120 s")) << run.err.toStdString();
    const QJsonObject element = stored(file("never.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 3);
    EXPECT_EQ(element.value("Tests").toArray().size(), 0);
}

// An analyser that stops talking with the line still open is a lost connection (exit 5, samples
// kept); Ctrl-C ends a run waiting on a silent analyser at once.
TEST_F(RunFaults, ASilentAnalyserIsALostConnectionAndCtrlCStillEndsTheRun) {
    {
        SimProcess sim({"--model", "Dravo", "--speed", "1", "--silent-after", "3"});
        const CliRun run = tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate",
                                  "25", "--save", file("silent.xml"), "--json"});
        EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
        EXPECT_EQ(stored(file("silent.xml")).value("Status").toInt(), 3);
    }
    SimProcess sim({"--model", "Dravo", "--speed", "1", "--silent-after", "2"});
    qint64 afterInterrupt = -1;
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--interval", "1",
                              "--test-time", "600", "--delay", "0", "--save", file("hung.xml"), "--json"},
                             [&](QProcess& p) {
                                 p.waitForFinished(5000);  // silent for a few seconds by now
                                 QElapsedTimer t;
                                 t.start();
                                 Interrupt(p);
                                 p.waitForFinished(20000);
                                 afterInterrupt = t.elapsed();
                             });
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    EXPECT_LT(afterInterrupt, 5000);
    const QJsonObject element = stored(file("hung.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 3);
    EXPECT_EQ(element.value("Samples").toInt(), Count(run, "FR"));
}

// Junk between the records slows nothing down: an occlusion with a junk line after every record
// still sees its result.
// Junk after every record is never taken for a reply: a whole series runs, each start answered by
// its own reply, and every test of it is in the document.
TEST_F(RunFaults, JunkLinesAreSkipped) {
    SimProcess sim({"--model", "Dravo", "--speed", "20", "--garbage", "1"});
    const CliRun run = tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate", "25",
                              "--repeat", "3", "--save", file("junk.xml"), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Count(run, "OR"), 3);
    EXPECT_EQ(stored(file("junk.xml")).value("Tests").toArray().size(), 3);
}

TEST_F(RunFaults, BadOptionsAndUnwritableFilesAreRefusedBeforeAnythingRuns) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const QString none = file("no-such-tty");
    const Case cases[] = {
        {{"--test-time", "3e9"}, 2, "--test-time 3e9 is out of range"},
        {{"--rate", "-5"}, 2, "--rate -5 is out of range"},
        {{"--interval", "0"}, 2, "--interval 0 is out of range"},
        {{"--repeat", "2.5"}, 2, "--repeat"},
        {{"--max-seconds", "nan"}, 2, "--max-seconds needs a number"},
        {{"--channel", "2"}, 2, "has one channel only"},
        {{"--save", file("no/such/folder/d.xml")}, 6, "does not exist"},
        {{"--report", dir.path()}, 6, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = tavra(QStringList{"run", "flow", "--device", none, "--model", "Dravo"} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("no analyser")) << run.err.toStdString();
    }
}

// Options given on the command line win over the configuration document; what the configuration
// clamps is said.
TEST_F(RunFaults, CommandLineOptionsOverrideTheConfigurationAndClampingIsSaid) {
    QFile example(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QFile config(file("config.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(example.readAll());
    config.close();
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--config",
                              file("config.xml"), "--rate", "0", "--test-time", "30", "--interval", "5",
                              "--delay", "0", "--save", file("run.xml"), "--json"});
    EXPECT_TRUE(run.err.contains("flow rate raised to 0.1 ml/h")) << run.err.toStdString();
    QFile saved(file("run.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains("<TestTime>30</TestTime>"));
    EXPECT_TRUE(text.contains("<FlowRate>0.1</FlowRate>"));
    EXPECT_TRUE(text.contains("<Standard Name=\"Strict\""));  // the document's limits stay
}

TEST_F(RunFaults, AnAnalyserWithEveryChannelBusyIsToldApart) {
    SimProcess sim({"--model", "mirel", "--busy", "0", "--busy", "1"});
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "mirel"});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("every channel of the analyser is busy")) << run.err.toStdString();
}

// Ctrl-C while the analyser is still being connected answers the cancel question once, silently.
TEST_F(RunFaults, CtrlCWhileConnectingAsksOnce) {
    SimProcess sim({"--model", "Dravo", "--delay", "700"});
    const CliRun run =
        tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--json"}, [this](QProcess& p) {
            // Once it says it is connecting (a slow start-up must not be mistaken for it).
            QElapsedTimer t;
            t.start();
            bool connecting = false;
            while (!connecting && p.state() == QProcess::Running && t.elapsed() < 30000) {
                p.waitForReadyRead(50);
                while (p.canReadLine()) {
                    readWhileRunning << p.readLine();
                    connecting = connecting || readWhileRunning.last().contains("Connecting to MTI");
                }
            }
            p.waitForFinished(200);
            Interrupt(p);
        });
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    // The window's question is answered, not printed: the run says what it does.
    EXPECT_FALSE(run.err.contains("Do you really want to cancel the test?")) << run.err.toStdString();
    ASSERT_EQ(run.of("question").size(), 1) << run.out.toStdString();
    for (const auto& q : run.of("question"))
        EXPECT_EQ(q.value("answer").toString(), "yes");
}

// A series starts from a relieved line every time, and a new document's series never takes in the
// tests an earlier series left in the analyser's counters.
TEST_F(RunFaults, EachOcclusionSeriesHoldsItsOwnTestsFromARelievedLine) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    const QStringList run{"run",       "occlusion", "--device", sim.path, "--model", "mirel",
                          "--channel", "1",         "--rate",   "25",     "--json"};
    const CliRun series = tavra(run + QStringList{"--repeat", "3", "--save", file("series.xml")});
    EXPECT_EQ(series.exitCode, 0) << series.err.toStdString();
    const QJsonArray tests = stored(file("series.xml")).value("Tests").toArray();
    ASSERT_EQ(tests.size(), 3);
    for (const auto& t : tests)  // 25 ml/h needs about a minute to reach the pump's alarm
        EXPECT_GT(t.toObject().value("ALTI").toDouble(), 30)
            << QJsonDocument(t.toObject()).toJson().toStdString();

    const CliRun next = tavra(run + QStringList{"--save", file("next.xml")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QJsonObject element = stored(file("next.xml"));
    const QJsonArray own = element.value("Tests").toArray();
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].toObject().value("TestNO").toInt(), 1);
}

}  // namespace

namespace {

// A run killed outright (SIGKILL: no handler runs, nothing is saved at the end) leaves FILE.partial,
// which --resume turns into the document: the test aborted, with the records of its last copy.
TEST_F(RunFaults, AKilledRunLeavesAPartialCopyThatResumeTurnsIntoTheDocument) {
    SimProcess sim({"--model", "mirel", "--speed", "1"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString doc = file("killed.xml");
    const QString partial = doc + ".partial";
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "mirel", "--channel", "1", "--delay",
                              "0", "--interval", "1", "--test-time", "600", "--save", doc, "--json"},
                             [&](QProcess& p) {
                                 AwaitRecords(p, "FR", 2);
                                 QElapsedTimer wait;
                                 wait.start();
                                 while (wait.elapsed() < 6000 && p.state() == QProcess::Running) {
                                     p.waitForReadyRead(100);
                                     while (p.canReadLine()) readWhileRunning << p.readLine();
                                 }
                                 if (p.state() == QProcess::Running && p.processId() > 0)
                                     ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
                                 p.waitForFinished(5000);
                             });
    EXPECT_EQ(run.exitCode, -1);  // killed
    EXPECT_FALSE(QFile::exists(doc));
    ASSERT_TRUE(QFile::exists(partial));
    const int printed = Count(run, "FR");

    const CliRun resumed = tavra({"run", "--resume", partial, "--save", doc, "--json"});
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err.toStdString();
    EXPECT_FALSE(QFile::exists(partial));
    const QJsonObject element = stored(doc);
    EXPECT_EQ(element.value("Status").toInt(), 3);
    // The last copy is at most 5 s old: every record up to then is in it.
    EXPECT_GE(element.value("Samples").toInt(), std::max(2, printed - 6));
    EXPECT_LE(element.value("Samples").toInt(), printed);

    // Without --save, --resume says what it needs.
    EXPECT_EQ(tavra({"run", "--resume", partial}).exitCode, 2);
}

// A series cut off in a later test keeps the tests it completed, as aborted, with their values: a
// start refused in the middle (the analyser left stopped, so that another test can start on it), and
// Ctrl-C during a later test.
TEST_F(RunFaults, ASeriesCutOffLaterKeepsItsCompletedTestsAndLeavesTheAnalyserStopped) {
    const auto alarmPressure = [](const QJsonObject& element) {
        for (const auto& m : element.value("Measurements").toArray())
            if (m.toObject().value("Key").toString() == "ALPR") return m.toObject().value("Value");
        return QJsonValue();
    };
    SimProcess sim({"--model", "mirel", "--speed", "20", "--refuse-start", "2"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QStringList occlusion{"run",       "occlusion", "--device", sim.path, "--model", "mirel",
                                "--channel", "1",         "--rate",   "25",     "--repeat", "3", "--json"};
    const CliRun refused = tavra(occlusion + QStringList{"--save", file("refused.xml")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    const QJsonObject kept = stored(file("refused.xml"));
    EXPECT_EQ(kept.value("Status").toInt(), 3);
    EXPECT_EQ(kept.value("Tests").toArray().size(), 1);
    EXPECT_TRUE(alarmPressure(kept).isDouble()) << QJsonDocument(kept).toJson().toStdString();
    // Left stopped: the refused start is followed by the stop of the series the analyser still runs,
    // and a flow test starts on the same channel.
    sim.process.setReadChannel(QProcess::StandardError);
    while (sim.process.waitForReadyRead(300)) {
    }
    const QString log = QString::fromLocal8Bit(sim.process.readAllStandardError());
    const QRegularExpression start(QStringLiteral("^<< [01]?SO"), QRegularExpression::MultilineOption);
    const QRegularExpression stop(QStringLiteral("^<< [01]?EO"), QRegularExpression::MultilineOption);
    const qsizetype first = log.indexOf(start);
    const qsizetype refusal = first < 0 ? -1 : log.indexOf(start, first + 1);
    ASSERT_GE(refusal, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(stop, refusal), refusal) << log.toStdString();
    const CliRun flow = tavra({"run", "flow", "--device", sim.path, "--model", "mirel", "--channel", "1",
                               "--delay", "0", "--interval", "1", "--test-time", "20"});
    EXPECT_NE(flow.exitCode, 4) << flow.err.toStdString();

    const CliRun interrupted = tavra(occlusion + QStringList{"--save", file("interrupted.xml")}, [&](QProcess& p) {
        AwaitRecords(p, "OR", 1);
        AwaitRecords(p, "OT", 3);  // the second test is building up
        Interrupt(p);
    });
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.err.toStdString();
    // What the run did, not the window's question it answered.
    EXPECT_TRUE(interrupted.err.contains("tavra: stopping the test")) << interrupted.err.toStdString();
    EXPECT_FALSE(interrupted.err.contains("Do you really want")) << interrupted.err.toStdString();
    const QJsonObject cut = stored(file("interrupted.xml"));
    EXPECT_EQ(cut.value("Status").toInt(), 3);
    EXPECT_EQ(cut.value("Tests").toArray().size(), 1);
    EXPECT_TRUE(alarmPressure(cut).isDouble()) << QJsonDocument(cut).toJson().toStdString();
}

// A start whose answer is lost may still have started the test: the analyser is told to end it
// before anything is said, and what is said is that it did not answer.
TEST_F(RunFaults, AnUnansweredStartIsEndedOnTheAnalyserBeforeItIsTold) {
    SimProcess sim({"--model", "Dravo", "--speed", "20", "--drop-reply", "SF"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--interval", "1",
                              "--test-time", "600", "--delay", "0", "--save", file("lost-start.xml")});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("did not answer the start")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("refused")) << run.err.toStdString();
    sim.process.setReadChannel(QProcess::StandardError);
    while (sim.process.waitForReadyRead(300)) {
    }
    const QString log = QString::fromLocal8Bit(sim.process.readAllStandardError());
    const qsizetype start = log.indexOf(QStringLiteral("<< SF"));
    ASSERT_GE(start, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("<< EF"), start), start) << log.toStdString();
}

// A clamp command the analyser never acknowledges is said at once, and the test ends as aborted
// instead of waiting for a result that will not come.
TEST_F(RunFaults, AnUnacknowledgedClampIsSaidAtOnceAndTheTestEndsAsAborted) {
    SimProcess sim({"--model", "mirel", "--speed", "20", "--ignore", "CO:1"});
    ASSERT_FALSE(sim.path.isEmpty());
    QElapsedTimer sinceClamp;
    const CliRun run =
        tavra({"run", "occlusion", "--device", sim.path, "--model", "mirel", "--channel", "2", "--rate", "25",
               "--open-clamp-after", "3", "--save", file("clamp.xml"), "--json"},
              [&](QProcess& p) {
                  AwaitRecords(p, "OT", 1);
                  sinceClamp.start();
                  p.waitForFinished(60000);
              });
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_LT(sinceClamp.elapsed(), 20000);
    EXPECT_TRUE(run.err.contains("did not acknowledge the clamp")) << run.err.toStdString();
    EXPECT_EQ(stored(file("clamp.xml")).value("Status").toInt(), 3);
    sim.process.setReadChannel(QProcess::StandardError);
    while (sim.process.waitForReadyRead(300)) {
    }
    const QString log = QString::fromLocal8Bit(sim.process.readAllStandardError());
    const qsizetype clamp = log.indexOf(QStringLiteral("<< 1CO"));
    ASSERT_GE(clamp, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("<< 1EO"), clamp), clamp) << log.toStdString();
}

// An unattended run never waits for a channel answer: with both channels free it takes channel 1
// and says so.
TEST_F(RunFaults, AnUnattendedRunOnTwoFreeChannelsTakesTheFirstAndSaysSo) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "mirel", "--delay", "0", "--interval",
                              "1", "--test-time", "20", "--save", file("first.xml")});
    EXPECT_LE(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE((run.out + run.err).contains("the test runs on channel 1")) << run.err.toStdString();
    EXPECT_GT(stored(file("first.xml")).value("Samples").toInt(), 0);
}

}  // namespace
