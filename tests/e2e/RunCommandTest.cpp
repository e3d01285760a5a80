// `tavra run` as a technician runs it unattended: the real test guide window (offscreen) operated
// through its toolbar, against `mti-sim` in its own process; the saved document read back with
// `tavra report`.
#include "E2eSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

class RunCommand : public e2e::RunTest {
protected:
    static QJsonObject measurement(const QJsonObject& element, const QString& key) {
        for (const auto& m : element.value("Measurements").toArray())
            if (m.toObject().value("Key").toString() == key) return m.toObject();
        return {};
    }
    static QString pdfText(const QString& pdf) {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }
};

TEST_F(RunCommand, AFlowTestRunsToItsFinalRecordAndIsStoredWithEverySample) {
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"run",           "flow",
                              "--device",      sim.path,
                              "--model",       "Dravo",
                              "--rate",        "100",
                              "--interval",    "5",
                              "--test-time",   "60",
                              "--delay",       "0",
                              "--save",        file("flow.xml"),
                              "--report",      file("flow.pdf"),
                              "--title",       "Bench check",
                              "--technician",  "R. Tester",
                              "--pump-serial", "SN-42",
                              "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto records = run.of("record");
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last().value("code").toString(), "FF");
    int intervals = 0;
    for (const auto& r : records)
        intervals += r.value("code").toString() == "FR" ? 1 : 0;
    EXPECT_EQ(intervals, 12);  // 60 s / 5 s; the final record repeats the last interval
    bool completed = false;
    for (const auto& m : run.of("message"))
        completed |= m.value("text").toString() == "Test completed.";
    EXPECT_TRUE(completed);

    const QJsonObject element = stored(file("flow.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 1);
    EXPECT_EQ(element.value("MTIID").toInt(), 1);
    EXPECT_EQ(element.value("Samples").toInt(), 12);
    const QJsonObject mefr = measurement(element, "MEFR");
    EXPECT_NEAR(mefr.value("Value").toDouble(), 100, 5);
    EXPECT_DOUBLE_EQ(mefr.value("Preset").toDouble(), 100);
    EXPECT_DOUBLE_EQ(mefr.value("Upper").toDouble(), 105);  // the default standard
    EXPECT_EQ(mefr.value("Status").toInt(), 1);

    QFile xml(file("flow.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(text.contains("<InterrogationTime>5</InterrogationTime>"));
    EXPECT_TRUE(text.contains("Technician=\"R. Tester\""));
    EXPECT_TRUE(text.contains("<Analyser Number=\"1\" Owner=\"Dravo\""));

    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    const QString pdf = pdfText(file("flow.pdf"));
    for (const char* expected : {"Bench check", "Technician: R. Tester", "Serial number: SN-42",
                                 "Pump flow rate: 100.00 ml/h Test time: 00:01:00", "Flow vs Time",
                                 "Trumpet Curve", "Overall result: PASSED", "Page 1 of"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(RunCommand, AReportWithoutGraphsWhenAskedSo) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run =
        tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100", "--interval", "5",
               "--test-time", "30", "--delay", "0", "--report", file("plain.pdf"), "--no-graphs", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString pdf = pdfText(file("plain.pdf"));
    EXPECT_TRUE(pdf.contains("Overall result: PASSED"));
    EXPECT_FALSE(pdf.contains("Flow vs Time"));
    EXPECT_FALSE(pdf.contains("Trumpet Curve"));
}

TEST_F(RunCommand, AnOcclusionSeriesRunsInOneWindow) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"run", "occlusion", "--device", sim.path, "--model", "mirel", "--channel", "2",
                              "--rate", "25", "--repeat", "3", "--save", file("occl.xml"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    int results = 0;
    for (const auto& r : run.of("record"))
        results += r.value("code").toString() == "OR" ? 1 : 0;
    EXPECT_EQ(results, 3);
    const QJsonObject element = stored(file("occl.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 1);
    const QJsonArray tests = element.value("Tests").toArray();
    ASSERT_EQ(tests.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tests[i].toObject().value("TestNO").toInt(), i + 1);
        EXPECT_GT(tests[i].toObject().value("ALPR").toDouble(), 0);
    }
    EXPECT_DOUBLE_EQ(measurement(element, "TENO").value("Value").toDouble(), 3);
}

TEST_F(RunCommand, AStoredDocumentGivesConfigurationLimitsAndTheChosenStandard) {
    QFile example(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QString doc = QString::fromUtf8(example.readAll());
    // The example's half-hour test, made short enough for a test run.
    doc.replace("<TestTime>1800</TestTime>", "<TestTime>40</TestTime>")
        .replace("<DelayTime>60</DelayTime>", "<DelayTime>0</DelayTime>")
        .replace("<InterrogationTime>30</InterrogationTime>", "<InterrogationTime>4</InterrogationTime>");
    const auto write = [&](const QString& name, const QString& text) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    write("config.xml", doc);

    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run =
        tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--config", file("config.xml"),
               "--standard", "Strict", "--save", file("run.xml"), "--json"});
    ASSERT_NE(run.exitCode, 2) << run.err.toStdString();
    ASSERT_FALSE(run.of("element").isEmpty());
    const QJsonObject judged = run.of("element").first();
    EXPECT_EQ(judged.value("Samples").toInt(), 10);  // 40 s / 4 s
    // Judged against the chosen standard: the mean flow may be 1 % off.
    EXPECT_DOUBLE_EQ(measurement(judged, "MEFR").value("Upper").toDouble(), 101);
    EXPECT_EQ(run.exitCode, judged.value("Status").toInt() == 1 ? 0 : 1);

    QFile saved(file("run.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    for (const char* expected : {"<InterrogationTime>4</InterrogationTime>", "<TimeSpans>1-100</TimeSpans>",
                                 "<Standard Name=\"Default\"", "<Standard Name=\"Strict\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;

    // A document without a test of that kind, or a damaged one, is refused before anything runs.
    const int occlusion = doc.indexOf("<TestElement PlugInID=\"Dravo\" TestID=\"200\"");
    ASSERT_GT(occlusion, 0);
    write("flow-only.xml", doc.left(occlusion) + doc.mid(doc.indexOf("</TestElement>", occlusion) + 14));
    write("damaged.xml", doc.left(doc.size() / 2));
    for (const char* name : {"flow-only.xml", "damaged.xml"}) {
        const CliRun refused =
            tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--config", file(name)});
        EXPECT_EQ(refused.exitCode, 6) << name << refused.err.toStdString();
        EXPECT_FALSE(refused.err.isEmpty()) << name;
    }
}

TEST_F(RunCommand, FailuresEndWithTheirExitCodesAndTheDocumentIsStillWritten) {
    const CliRun none = tavra({"run", "flow", "--device", file("no-such-tty"), "--model", "Dravo", "--save",
                               file("none.xml"), "--json"});
    EXPECT_EQ(none.exitCode, 3) << none.err.toStdString();
    EXPECT_TRUE(QFile::exists(file("none.xml")));

    SimProcess refusing({"--model", "Dravo", "--er001", "SF:5"});
    ASSERT_FALSE(refusing.path.isEmpty());
    const CliRun refused =
        tavra({"run", "flow", "--device", refusing.path, "--model", "Dravo", "--save", file("refused.xml")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();

    EXPECT_EQ(tavra({"run", "teleport"}).exitCode, 2);
    EXPECT_EQ(tavra({"run", "flow", "--rate", "abc"}).exitCode, 2);
    EXPECT_EQ(tavra({"run", "flow", "--standard", "Nonexistent"}).exitCode, 2);
}

TEST_F(RunCommand, InterruptingOrLosingTheAnalyserKeepsWhatWasMeasured) {
    {
        SimProcess sim({"--model", "Dravo", "--speed", "20"});
        ASSERT_FALSE(sim.path.isEmpty());
        const CliRun run =
            tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--interval", "5", "--test-time",
                   "3600", "--delay", "0", "--save", file("stopped.xml"), "--json"},
                  [](QProcess& p) {
                      // Interrupt once a few interval results are in.
                      int intervals = 0;
                      while (p.state() == QProcess::Running && intervals < 3) {
                          p.waitForReadyRead(500);
                          while (p.canReadLine())
                              intervals += p.readLine().contains("\"code\":\"FR\"") ? 1 : 0;
                      }
                      e2e::Interrupt(p);
                  });
        EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
        const QJsonObject element = stored(file("stopped.xml"));
        EXPECT_EQ(element.value("Status").toInt(), 3);
        EXPECT_GE(element.value("Samples").toInt(), 3);
    }
    auto sim = std::make_unique<SimProcess>(QStringList{"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim->path.isEmpty());
    const CliRun lost = tavra({"run", "flow", "--device", sim->path, "--model", "Dravo", "--interval", "5",
                               "--test-time", "3600", "--delay", "0", "--save", file("lost.xml"), "--json"},
                              [&](QProcess& p) {
                                  int intervals = 0;
                                  while (p.state() == QProcess::Running && intervals < 2) {
                                      p.waitForReadyRead(500);
                                      while (p.canReadLine())
                                          intervals += p.readLine().contains("\"code\":\"FR\"") ? 1 : 0;
                                  }
                                  sim.reset();  // the analyser goes away
                              });
    EXPECT_EQ(lost.exitCode, 5) << lost.err.toStdString();
    const QJsonObject element = stored(file("lost.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 3);
    EXPECT_GE(element.value("Samples").toInt(), 2);
}

}  // namespace

// An analyser past its calibration due date: named in a warning and used, or, with
// --require-calibration, not started at all (exit 4, no start command); the certificate prints the
// calibration the test ran with.
TEST_F(RunCommand, AnAnalyserPastItsCalibrationIsNamedAndRefusedWhenCalibrationIsRequired) {
    EXPECT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2030-01-01", "--due", "2029-01-01"}).exitCode,
              2);  // due before calibrated
    ASSERT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2024-01-10", "--due", "2025-01-10"}).exitCode,
              0);
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QStringList flow{"run", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100",
                           "--interval", "5", "--test-time", "20", "--delay", "0", "--json"};
    const CliRun refused = tavra(flow + QStringList{"--require-calibration", "--save", file("refused.xml")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--require-calibration")) << refused.err.toStdString();
    EXPECT_TRUE(refused.of("record").isEmpty());

    const CliRun warned = tavra(flow + QStringList{"--save", file("warned.xml"), "--report", file("warned.pdf")});
    EXPECT_LE(warned.exitCode, 1) << warned.err.toStdString();
    EXPECT_FALSE(warned.of("record").isEmpty());
    EXPECT_TRUE(warned.err.contains(
        "The analyser S/N DR10452730 was due for calibration on 10/01/2025. The test is started anyway."))
        << warned.err.toStdString();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    EXPECT_TRUE(pdfText(file("warned.pdf")).contains("calibrated 10/01/2024, due 10/01/2025"))
        << pdfText(file("warned.pdf")).toStdString();
}

// The bench is told when a run ends: the command gets the closing event on its standard input, and
// a command that fails or cannot start is reported without changing the run's result.
TEST_F(RunCommand, TheNotifyCommandGetsTheClosingEventAndNeverChangesTheResult) {
    SimProcess sim({"--model", "Dravo", "--speed", "40"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QStringList flow{"run",  "flow",  "--device",    sim.path, "--model", "Dravo", "--rate",
                           "100",  "--interval", "5", "--test-time", "20",     "--delay", "0"};
    const CliRun told = tavra(flow + QStringList{"--save", file("told.xml"), "--notify-command",
                                                 QStringLiteral("tee \"%1\"").arg(file("event.json"))});
    ASSERT_LE(told.exitCode, 1) << told.err.toStdString();
    QFile event(file("event.json"));
    ASSERT_TRUE(event.open(QIODevice::ReadOnly));
    const QJsonObject closing = QJsonDocument::fromJson(event.readAll()).object();
    EXPECT_EQ(closing.value("event").toString(), "document");
    EXPECT_EQ(closing.value("document").toString(), file("told.xml"));
    EXPECT_EQ(closing.value("exitCode").toInt(), told.exitCode);

    for (const QString& command : {QStringLiteral("false"), QStringLiteral("/nonexistent/notify")}) {
        const CliRun failed = tavra(flow + QStringList{"--notify-command", command});
        EXPECT_EQ(failed.exitCode, told.exitCode) << command.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains("the notify command")) << failed.err.toStdString();
    }
    EXPECT_EQ(tavra(flow + QStringList{"--notify-command", " "}).exitCode, 2);
}
