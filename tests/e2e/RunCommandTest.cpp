// `tavra run` as a technician runs it unattended: the real test guide window (offscreen) operated
// through its toolbar, against `mti-sim` in its own process; the saved document read back with
// `tavra report`.
#include "E2eSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

#include <unistd.h>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

// Adds two readers to the base fixture: one picks a measurement out of a stored test, the other
// turns a report into plain text. Running `tavra`, naming files and reading a saved document back
// come from the base class.
class RunCommand : public e2e::RunTest {
protected:
    // Returns the first entry of the test's "Measurements" whose "Key" matches. A missing key
    // gives an empty object, whose values read as 0, so a check against a non-zero number fails
    // without a crash.
    static QJsonObject measurement(const QJsonObject& element, const QString& key) {
        for (const auto& m : element.value("Measurements").toArray())
            if (m.toObject().value("Key").toString() == key) return m.toObject();
        return {};
    }
    // The lone "-" sends the text to standard output. `simplified()` then folds every run of
    // spaces and line breaks into one space, so an expected text may span columns or lines of the
    // page. If the tool cannot be started the result is empty, which is why callers look for the
    // tool first.
    static QString pdfText(const QString& pdf) {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }
};

// Checks one run against three sources that must agree: the JSON events it printed, the saved
// document as `tavra report` and the raw XML show it, and the lines the simulator says it sent.
TEST_F(RunCommand, AFlowTestRunsToItsFinalRecordAndIsStoredWithEverySample) {
    // The speed divides real time: at 20, the 60 s test below lasts about 3 s.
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
    // Fatal, because the checks below read the output and files of a run that went through.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto records = run.of("record");
    ASSERT_FALSE(records.isEmpty());
    // The last record must be the final one, coded "FF"; the interval results counted next are
    // coded "FR".
    EXPECT_EQ(records.last().value("code").toString(), "FF");
    int intervals = 0;
    for (const auto& r : records)
        intervals += r.value("code").toString() == "FR" ? 1 : 0;
    EXPECT_EQ(intervals, 12);  // 60 s / 5 s; the final record repeats the last interval
    bool completed = false;
    for (const auto& m : run.of("message"))
        completed |= m.value("text").toString() == "Test completed.";
    EXPECT_TRUE(completed);

    // Reads the file through `tavra report`, so this also shows that the program can read back
    // what it wrote. The raw XML is opened further down for what has to be checked in the file
    // itself.
    const QJsonObject element = stored(file("flow.xml"));
    EXPECT_EQ(element.value("Status").toInt(), 1);
    EXPECT_EQ(element.value("MTIID").toInt(), 1);
    EXPECT_EQ(element.value("Samples").toInt(), 12);
    const QJsonObject mefr = measurement(element, "MEFR");
    // The 5 ml/h allowed here is the same 5 % of the 100 ml/h preset that puts the upper limit at
    // 105, so a value within it also fits the status of 1 expected below.
    EXPECT_NEAR(mefr.value("Value").toDouble(), 100, 5);
    EXPECT_DOUBLE_EQ(mefr.value("Preset").toDouble(), 100);
    EXPECT_DOUBLE_EQ(mefr.value("Upper").toDouble(), 105);  // the default standard
    EXPECT_EQ(mefr.value("Status").toInt(), 1);

    QFile xml(file("flow.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    // Every interval and final line the analyser sent is kept, in order, as it was sent, each
    // with the time it was received.
    QStringList sent, kept;
    // The pattern takes an optional channel digit, then "FRN" for an interval or "FFN" for the
    // final line. "1FRN" and "FFN" both match; other traffic is left out.
    for (const QString& line : sim.Sent())
        if (QRegularExpression(QStringLiteral("^\\d?F[RF]N")).match(line).hasMatch()) sent << line;
    // One line each: the milliseconds since the first was received, a tab and the line.
    static const QRegularExpression block(QStringLiteral(R"re(<Records From="([^"]+)">([^<]*)</Records>)re"));
    // From here on this name hides the fixture's `stored()` helper, so the rest of this test
    // cannot call it. The first capture is the start time, the second the rows; `[^<]*` runs
    // across line breaks, so it takes the whole block.
    const auto stored = block.match(text);
    ASSERT_TRUE(stored.hasMatch()) << text.toStdString();
    EXPECT_TRUE(QDateTime::fromString(stored.captured(1), Qt::ISODateWithMs).isValid())
        << stored.captured(1).toStdString();
    // Starts below the smallest offset, 0. Equal neighbours are accepted further on, since two
    // lines can arrive within the same millisecond.
    qint64 last = -1;
    for (const QString& row : stored.captured(2).split(u'\n', Qt::SkipEmptyParts)) {
        const qint64 ms = row.section(u'\t', 0, 0).toLongLong();
        EXPECT_GE(ms, last) << row.toStdString();  // in the order received
        last = ms;
        // Takes everything after the first tab, not just the second field, so a line that held a
        // tab itself would still be compared whole.
        kept << row.section(u'\t', 1);
    }
    // Compares both lists in one go: a lost, doubled, altered or reordered line makes them differ.
    EXPECT_EQ(kept, sent);
    EXPECT_GE(sent.size(), 13);  // twelve intervals and the final line, and what the stop brought
    EXPECT_TRUE(text.contains("<InterrogationTime>5</InterrogationTime>"));
    EXPECT_TRUE(text.contains("Technician=\"R. Tester\""));
    EXPECT_TRUE(text.contains("<Analyser Number=\"1\" Owner=\"Dravo\""));

    // The skip leaves the test body at this point, so it stands after the checks on events and
    // XML; without the tool only the PDF goes unread.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    const QString pdf = pdfText(file("flow.pdf"));
    // The texts are written with single spaces because `pdfText()` has folded the page's layout.
    // "Pump flow rate: 100.00 ml/h Test time: 00:01:00" is the given rate and the 60 s test time
    // as printed.
    for (const char* expected : {"Bench check", "Tested by: R. Tester", "Serial number: SN-42",
                                 "Pump flow rate: 100.00 ml/h Test time: 00:01:00", "Flow vs Time",
                                 "Trumpet Curve", "Overall result: PASSED", "Page 1 of"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(RunCommand, AReportWithoutGraphsWhenAskedSo) {
    // Here the skip comes first: the PDF is all this test looks at, so without the tool there is
    // no point in starting a simulator.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run =
        tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100", "--interval", "5",
               "--test-time", "30", "--delay", "0", "--report", file("plain.pdf"), "--no-graphs", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString pdf = pdfText(file("plain.pdf"));
    // This text must be found before the two absences below mean anything: an empty or unreadable
    // PDF would lack the graph titles as well.
    EXPECT_TRUE(pdf.contains("Overall result: PASSED"));
    EXPECT_FALSE(pdf.contains("Flow vs Time"));
    EXPECT_FALSE(pdf.contains("Trumpet Curve"));
}

// Follows three repeats through the events, the stored tests and the raw lines. Each stored value
// is compared with the number in the line the simulator sent, so no expected pressure or time is
// written down here.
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
    // Fatal, as the loop below indexes this array from 0 to 2.
    ASSERT_EQ(tests.size(), 3);
    EXPECT_DOUBLE_EQ(measurement(element, "TENO").value("Value").toDouble(), 3);

    // Each stored test holds the values of the line the analyser sent for it, and that line itself.
    static const QRegularExpression orLine(QStringLiteral(
        R"(^\d?ORN(\d+)P([-\d.]+)PX[-\d.]+PA[-\d.]+T([-\d.]+)TX[-\d.]+TA[-\d.]+V([-\d.]+)VX[-\d.]+VA[-\d.]+PS([-\d.]+)PSX)"));
    // Collected in the order sent, so that entry 0 belongs to the first stored test, entry 1 to
    // the second and so on.
    QStringList sent;
    for (const QString& line : sim.Sent())
        if (orLine.match(line).hasMatch()) sent << line;
    // Fatal for the same reason as the count of stored tests: the loop reads entries 0 to 2. On
    // failure the matching lines are printed.
    ASSERT_EQ(sent.size(), 3) << sent.join('\n').toStdString();
    // The lambda is called on the spot so that the file is closed again at once. If it cannot be
    // opened the text stays empty, and each "kept as sent" check below fails.
    const QString xml = QString::fromUtf8([&] {
        QFile f(file("occl.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sent.at(i).toStdString());
        // The five captures are, in order, the test number and the values after P, T, V and PS.
        // They are checked against TestNO, ALPR, ALTI, BOLU and STPR; the X and A variants in
        // between only have to be present.
        const auto m = orLine.match(sent.at(i));
        const QJsonObject test = tests[i].toObject();
        EXPECT_EQ(test.value("TestNO").toInt(), m.captured(1).toInt());
        EXPECT_DOUBLE_EQ(test.value("ALPR").toDouble(), m.captured(2).toDouble());
        EXPECT_DOUBLE_EQ(test.value("ALTI").toDouble(), m.captured(3).toDouble());
        EXPECT_DOUBLE_EQ(test.value("BOLU").toDouble(), m.captured(4).toDouble());
        EXPECT_DOUBLE_EQ(test.value("STPR").toDouble(), m.captured(5).toDouble());
        // The leading `">` ends the element's start tag and `</Record>` follows directly, so the
        // sent line must be the element's entire content, with nothing added before or after it.
        EXPECT_TRUE(xml.contains(QStringLiteral("\">%1</Record>").arg(sent.at(i)))) << "record kept as sent";
        sum += m.captured(2).toDouble();
    }
    // The series' mean is that of its tests.
    EXPECT_NEAR(measurement(element, "ALPR").value("Value").toDouble(), sum / 3, 1e-3);
}

// Runs with settings taken from a document, judged by a standard picked on the command line, and
// then tries two documents that cannot serve as configuration.
TEST_F(RunCommand, AStoredDocumentGivesConfigurationLimitsAndTheChosenStandard) {
    QFile example(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    // Only exact element texts are replaced in this copy. If the example's values changed, a
    // replacement would quietly do nothing and the count of 10 samples expected below would no
    // longer come out.
    QString doc = QString::fromUtf8(example.readAll());
    // The example's half-hour test, made short enough for a test run.
    doc.replace("<TestTime>1800</TestTime>", "<TestTime>40</TestTime>")
        .replace("<DelayTime>60</DelayTime>", "<DelayTime>0</DelayTime>")
        .replace("<InterrogationTime>30</InterrogationTime>", "<InterrogationTime>4</InterrogationTime>");
    // Truncates, so a name can be written again. The file is closed when the lambda returns, which
    // puts the text on disk before the next `tavra` process opens it.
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
    // The outcome may be a pass or a fail, because the chosen limits are tight; only a usage error
    // is ruled out here. The verdict itself is held against the exit code further down.
    ASSERT_NE(run.exitCode, 2) << run.err.toStdString();
    ASSERT_FALSE(run.of("element").isEmpty());
    const QJsonObject judged = run.of("element").first();
    EXPECT_EQ(judged.value("Samples").toInt(), 10);  // 40 s / 4 s
    // Judged against the chosen standard: the mean flow may be 1 % off.
    EXPECT_DOUBLE_EQ(measurement(judged, "MEFR").value("Upper").toDouble(), 101);
    // Ties the two together whichever way the measurement went: a status of 1 must end with exit
    // code 0, any other status with 1.
    EXPECT_EQ(run.exitCode, judged.value("Status").toInt() == 1 ? 0 : 1);

    QFile saved(file("run.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // Both standards must still be in the saved file: choosing one decides the judgement but does
    // not drop the other from the document.
    for (const char* expected : {"<InterrogationTime>4</InterrogationTime>", "<TimeSpans>1-100</TimeSpans>",
                                 "<Standard Name=\"Default\"", "<Standard Name=\"Strict\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;

    // A document without a test of that kind, or a damaged one, is refused before anything runs.
    const int occlusion = doc.indexOf("<TestElement PlugInID=\"Dravo\" TestID=\"200\"");
    // `indexOf` gives -1 when the element is missing, and `left(-1)` would return the whole text,
    // so the document built next would still hold its occlusion test.
    ASSERT_GT(occlusion, 0);
    // Cuts out one element: everything before it, plus everything after its closing tag. The 14 is
    // the length of "</TestElement>", so the rest stays well-formed and lacks only that kind of
    // test.
    write("flow-only.xml", doc.left(occlusion) + doc.mid(doc.indexOf("</TestElement>", occlusion) + 14));
    // Half of the text ends before the root element is closed, so it can no longer be parsed as
    // XML.
    write("damaged.xml", doc.left(doc.size() / 2));
    for (const char* name : {"flow-only.xml", "damaged.xml"}) {
        // Asks for an occlusion test, the kind just removed from the first document. Both files
        // must end with the same code, 6, and with something said on standard error.
        const CliRun refused =
            tavra({"run", "occlusion", "--device", sim.path, "--model", "Dravo", "--config", file(name)});
        EXPECT_EQ(refused.exitCode, 6) << name << refused.err.toStdString();
        EXPECT_FALSE(refused.err.isEmpty()) << name;
    }
}

TEST_F(RunCommand, FailuresEndWithTheirExitCodesAndTheDocumentIsStillWritten) {
    // The path lies in the test's own folder and nothing creates it, so the connection cannot be
    // opened. That has its own code, 3, and the document must exist even so.
    const CliRun none = tavra({"run", "flow", "--device", file("no-such-tty"), "--model", "Dravo", "--save",
                               file("none.xml"), "--json"});
    EXPECT_EQ(none.exitCode, 3) << none.err.toStdString();
    EXPECT_TRUE(QFile::exists(file("none.xml")));

    SimProcess refusing({"--model", "Dravo", "--er001", "SF:5"});
    ASSERT_FALSE(refusing.path.isEmpty());
    const CliRun refused =
        tavra({"run", "flow", "--device", refusing.path, "--model", "Dravo", "--save", file("refused.xml")});
    // The same code, 4, ends a run that is refused because calibration is required.
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();

    // None of these three names a device. An unknown kind of test, a rate that is not a number and
    // an unknown standard each give 2, the code for wrong arguments.
    EXPECT_EQ(tavra({"run", "teleport"}).exitCode, 2);
    EXPECT_EQ(tavra({"run", "flow", "--rate", "abc"}).exitCode, 2);
    EXPECT_EQ(tavra({"run", "flow", "--standard", "Nonexistent"}).exitCode, 2);
}

// Two ways for a test to end too soon, by interrupt and by a lost connection. They differ in exit
// code, 130 against 5, but both must leave a document with status 3 and the intervals measured so
// far.
TEST_F(RunCommand, InterruptingOrLosingTheAnalyserKeepsWhatWasMeasured) {
    {
        // The inner block ends this simulator before the second half starts its own.
        SimProcess sim({"--model", "Dravo", "--speed", "20"});
        ASSERT_FALSE(sim.path.isEmpty());
        const CliRun run =
            tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--interval", "5", "--test-time",
                   "3600", "--delay", "0", "--save", file("stopped.xml"), "--json"},
                  [](QProcess& p) {
                      // Interrupt once a few interval results are in.
                      int intervals = 0;
                      // Waits in steps of at most half a second and looks at the process state
                      // each time, so a run that ends by itself ends the loop too. The test would
                      // last 180 s at this speed, so three intervals come in long before its end.
                      while (p.state() == QProcess::Running && intervals < 3) {
                          p.waitForReadyRead(500);
                          // Only whole lines are read, so a record cut in two by the pipe is not
                          // missed. What is read here is gone from the process's output, which is
                          // why the checks afterwards turn to the saved file.
                          while (p.canReadLine())
                              intervals += p.readLine().contains("\"code\":\"FR\"") ? 1 : 0;
                      }
                      e2e::Interrupt(p);
                  });
        // 130 is the usual code for a program stopped by an interrupt: 128 plus signal number 2.
        EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
        const QJsonObject element = stored(file("stopped.xml"));
        EXPECT_EQ(element.value("Status").toInt(), 3);
        // A lower bound, because more intervals can arrive between the third one seen here and the
        // moment the run stops.
        EXPECT_GE(element.value("Samples").toInt(), 3);
    }
    // Held by pointer so that the callback can end the simulator in the middle of the run. The
    // arguments take a copy of the path beforehand; after the reset `sim` must not be used again.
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
                                  // Destroying the object ends the simulator while the run still
                                  // has its device open, after at least two intervals unless the
                                  // run ended first.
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
    EXPECT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2030-01-01", "--due", "2029-01-01"})
                  .exitCode,
              2);  // due before calibrated
    // Stores a valid pair of dates whose due date has passed. The number is the one this simulated
    // model gives as its own, as the warning checked below names it; under another number the
    // entry would not concern this run.
    ASSERT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2024-01-10", "--due", "2025-01-10"})
                  .exitCode,
              0);
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // Both runs share these arguments, so apart from the output files `--require-calibration` is
    // the only difference between them.
    const QStringList flow{"run",        "flow", "--device",    sim.path, "--model", "Dravo", "--rate", "100",
                           "--interval", "5",    "--test-time", "20",     "--delay", "0",     "--json"};
    const CliRun refused = tavra(flow + QStringList{"--require-calibration", "--save", file("refused.xml")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--require-calibration")) << refused.err.toStdString();
    // No record at all: the refusal comes before any measuring, not after it.
    EXPECT_TRUE(refused.of("record").isEmpty());

    const CliRun warned =
        tavra(flow + QStringList{"--save", file("warned.xml"), "--report", file("warned.pdf")});
    // Accepts a pass or a fail, since the flow result is not the point here; higher codes would
    // mean that the run did not go through.
    EXPECT_LE(warned.exitCode, 1) << warned.err.toStdString();
    EXPECT_FALSE(warned.of("record").isEmpty());
    // The date was entered as year-month-day and is printed day first, here and on the
    // certificate.
    EXPECT_TRUE(warned.err.contains(
        "The analyser S/N DR10452730 was due for calibration on 10/01/2025. The test is started anyway."))
        << warned.err.toStdString();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    EXPECT_TRUE(pdfText(file("warned.pdf")).contains("calibrated 10/01/2024, due 10/01/2025"))
        << pdfText(file("warned.pdf")).toStdString();
}

// The document keeps the channel and the calibration each test ran with, so that its page names
// them whatever the analyser's entry says later; the certificate prints that line.
TEST_F(RunCommand, ATestKeepsTheChannelAndCalibrationItRanWith) {
    ASSERT_EQ(tavra({"analysers", "set", "MR20471882", "--calibrated", "2025-11-03", "--due", "2026-11-03"})
                  .exitCode,
              0);
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run =
        tavra({"run",     "flow",   "--device", sim.path,         "--model",  "mirel",         "--channel",
               "2",       "--rate", "100",      "--interval",     "5",        "--test-time",   "10",
               "--delay", "0",      "--save",   file("flow.xml"), "--report", file("flow.pdf")});
    ASSERT_LE(run.exitCode, 1) << run.err.toStdString();
    QFile saved(file("flow.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(saved.readAll());
    static const QRegularExpression item(QStringLiteral("<ResultItem [^>]*>"));
    // Takes the first result's start tag only, as `[^>]*` stops at its end; the document holds a
    // single test. Without a match the text is empty and both checks below fail.
    const QString result = item.match(xml).captured();
    EXPECT_TRUE(result.contains(R"(Channel="2")")) << result.toStdString();
    // Written as one text, so the two attributes must stand next to each other in this order.
    EXPECT_TRUE(result.contains(R"(Calibrated="2025-11-03" CalibrationDue="2026-11-03")"))
        << result.toStdString();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    const QString pdf = pdfText(file("flow.pdf"));
    // The channel, both dates and the remark must follow each other on the page, as `pdfText()`
    // leaves one space between them.
    EXPECT_TRUE(pdf.contains(
        "channel 2, calibrated 03/11/2025, due 03/11/2026, OVERDUE when tested (due 03/11/2026)"))
        << pdf.toStdString();
}

// The bench is told when a run ends: the command gets the closing event on its standard input, and
// a command that fails or cannot start is reported without changing the run's result.
TEST_F(RunCommand, TheNotifyCommandGetsTheClosingEventAndNeverChangesTheResult) {
    SimProcess sim({"--model", "Dravo", "--speed", "40"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QStringList flow{"run", "flow",       "--device", sim.path,      "--model", "Dravo",   "--rate",
                           "100", "--interval", "5",        "--test-time", "20",      "--delay", "0"};
    // `tee` copies its standard input to a file, which makes the event visible to the test. The
    // quotes keep the path one argument even if it held a space.
    const CliRun told = tavra(flow + QStringList{"--save", file("told.xml"), "--notify-command",
                                                 QStringLiteral("tee \"%1\"").arg(file("event.json"))});
    ASSERT_LE(told.exitCode, 1) << told.err.toStdString();
    QFile event(file("event.json"));
    // Opened as soon as `tavra` has ended, so the run has to wait for its command before it exits;
    // otherwise the file could be missing or incomplete.
    ASSERT_TRUE(event.open(QIODevice::ReadOnly));
    const QJsonObject closing = QJsonDocument::fromJson(event.readAll()).object();
    EXPECT_EQ(closing.value("event").toString(), "document");
    EXPECT_EQ(closing.value("document").toString(), file("told.xml"));
    EXPECT_EQ(closing.value("exitCode").toInt(), told.exitCode);

    // `false` starts and then fails, while the other path cannot be started at all. Both runs
    // measure with the same settings as the first one, so its exit code is the one expected.
    for (const QString& command : {QStringLiteral("false"), QStringLiteral("/nonexistent/notify")}) {
        const CliRun failed = tavra(flow + QStringList{"--notify-command", command});
        EXPECT_EQ(failed.exitCode, told.exitCode) << command.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains("the notify command")) << failed.err.toStdString();
    }
    // A blank command is a wrong argument, code 2, and not a command that fails at the end of a
    // run.
    EXPECT_EQ(tavra(flow + QStringList{"--notify-command", " "}).exitCode, 2);
}

// The notify command is the bench's own script: it gets the environment the run has, but never the
// archive server's password.
TEST_F(RunCommand, TheNotifyCommandIsNotHandedTheArchivesPassword) {
    SimProcess sim({"--model", "Dravo", "--speed", "40"});
    ASSERT_FALSE(sim.path.isEmpty());
    // Set in the test's own process, from which the child inherits them. They are removed right
    // after the run and before the next fatal check, so an early return cannot leave them behind
    // for other tests.
    qputenv("PGPASSWORD", "s3cret");
    qputenv("PGPASSFILE", "/etc/tavra/pgpass");
    const CliRun run = tavra({"run", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100",
                              "--interval", "5", "--test-time", "10", "--delay", "0", "--notify-command",
                              QStringLiteral("sh -c \"env > '%1'\"").arg(file("env.txt"))});
    qunsetenv("PGPASSWORD");
    qunsetenv("PGPASSFILE");
    ASSERT_LE(run.exitCode, 1) << run.err.toStdString();
    QFile env(file("env.txt"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromLocal8Bit(env.readAll()).split('\n');
    // The path of the password file is passed on, as is the home folder below: the environment is
    // not emptied, only the password itself is held back.
    EXPECT_TRUE(seen.contains("PGPASSFILE=/etc/tavra/pgpass"));
    EXPECT_TRUE(seen.contains("TAVRA_HOME=" + home.path()));
    // Looks for the value across the whole environment, not for the variable's name, so a copy
    // under another name would be found as well.
    EXPECT_FALSE(seen.join('\n').contains("s3cret"));
}

namespace {

// Documents of tests without results, as a technician prepares them for a pump.
class TwoPumps : public RunCommand {
protected:
    // Builds one flow test with a fresh ID per call. `%2` appears twice, in the name and in the
    // test time, and one `arg()` fills both. The `%` in the limit's formula is left alone because
    // no digit follows it. A test of 120 s with the default interval of 10 s gives 12 samples.
    static QString flowTest(int seconds, int interval = 10) {
        return QStringLiteral(
                   "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"%1\" Name=\"Flow %2 s\" "
                   "Print=\"True\">"
                   "<PlugInData PlugIn=\"Dravo\"><TestTime>%2</TestTime><DelayTime>0</DelayTime>"
                   "<FlowRate>100</FlowRate><BackPressure>0</BackPressure><InterrogationTime>%3</"
                   "InterrogationTime>"
                   "<PressureUnit>1</PressureUnit></PlugInData>"
                   "<ExpectedResult><Standard Name=\"Default\" Description=\"Default limits\">"
                   "<Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"5\" Lower=\"-5\" />"
                   "</Standard></ExpectedResult></TestElement>")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
            .arg(seconds)
            .arg(interval);
    }
    // An occlusion test in the same form. Its one limit has no formula and only an upper value, so
    // no rate or preset enters the judgement.
    static QString occlusionTest() {
        return QStringLiteral(
                   "<TestElement PlugInID=\"Dravo\" TestID=\"200\" ID=\"%1\" Name=\"Occlusion\" "
                   "Print=\"True\">"
                   "<PlugInData PlugIn=\"Dravo\"><FlowRate>25</FlowRate><ReversingPump>False</ReversingPump>"
                   "<ReverseDelay>3</ReverseDelay><PressureUnit>1</PressureUnit></PlugInData>"
                   "<ExpectedResult><Standard Name=\"Default\" Description=\"Default limits\">"
                   "<Limit Key=\"ALTI\" Unit=\"hh:mm:ss\" Formula=\"\" Upper=\"3600\" "
                   "/></Standard></ExpectedResult>"
                   "</TestElement>")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    // Writes a document around the given tests and returns its path. An empty serial number leaves
    // the attribute empty, which is how the template documents further down are made. Tests listed
    // first are first in the file.
    QString document(const QString& name, const QString& serial, const QStringList& tests) {
        QFile f(file(name));
        // Not fatal, because a fatal assertion can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Both texts go in through one `arg()` call, so the inserted tests are not searched for
        // markers of their own; they hold a percent sign in their formula.
        f.write(QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" "
                    "Title=\"Pump check\" Created=\"2026-12-14T08:00:00\"><Device Manufacturer=\"Example\" "
                    "Model=\"VP-200\" SerialNo=\"%1\" AssetNo=\"\" />%2</TavraDocument>\n")
                    .arg(serial, tests.join(QString()))
                    .toUtf8());
        return file(name);
    }
    // A file that cannot be opened reads as empty, so checks for a text in it fail instead of
    // stopping the test.
    QString text(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The saved document's elements as `tavra report --json` reads them.
    QList<QJsonObject> elements(const QString& path) {
        // Starts a `tavra` process each time, so callers keep the list instead of asking again.
        // There is one object per test in the document.
        return tavra({"report", path, "--json"}).of("element");
    }
};

// Two pumps at once: the first document's tests on channel 1, the second's on channel 2, in one
// process; each document holds its own channel's records and gets its report and its notice.
TEST_F(TwoPumps, TwoDocumentsAreTestedAtOnceOnTheTwoChannels) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // Two tests of 120 s take about 12 s at this speed, which leaves room for the occlusion test
    // on channel 2 to report while they run.
    const QString a = document("pump-a.xml", "SN-A", {flowTest(120), flowTest(120)});
    const QString b = document("pump-b.xml", "SN-B", {occlusionTest()});
    // The order of the two paths decides the channels. `tee -a` appends, since the command runs
    // once per document and the second notice must not overwrite the first.
    const CliRun run = tavra({"run", a, b, "--device", sim.path, "--model", "mirel", "--json",
                              "--notify-command", QStringLiteral("tee -a \"%1\"").arg(file("told.jsonl"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Every record says its channel and document; the second pump's come while the first's run.
    int firstOnOne = -1, lastOnOne = -1, onTwoBetween = 0;
    QList<int> onTwo;
    const auto records = run.of("record");
    for (int i = 0; i < records.size(); ++i) {
        const int channel = records[i].value("channel").toInt();
        EXPECT_EQ(records[i].value("document").toString(), channel == 1 ? a : b);
        if (channel == 1) {
            if (firstOnOne < 0) firstOnOne = i;
            lastOnOne = i;
        } else {
            EXPECT_EQ(channel, 2);
            onTwo << i;
        }
    }
    // Counts the records of channel 2 that lie strictly between the first and the last of channel
    // 1. With channel 1 at positions 0, 1 and 3 and channel 2 at 2, the count is 1; run one after
    // the other, it would be 0.
    for (const int i : onTwo)
        onTwoBetween += i > firstOnOne && i < lastOnOne ? 1 : 0;
    EXPECT_GT(onTwoBetween, 0) << "the two tests did not overlap";

    // Each on its own channel: the analyser was told so (address 0 is channel 1, 1 is channel 2).
    sim.process.setReadChannel(QProcess::StandardError);
    while (sim.process.waitForReadyRead(300)) {
    }
    const QString log = QString::fromLocal8Bit(sim.process.readAllStandardError());
    // "<<" marks a command the simulator received. The multiline option lets `^` match at the
    // start of each log line, not just the first. Two flow tests need two start commands, the one
    // occlusion test a single one.
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("^<< 0SF"), QRegularExpression::MultilineOption)),
              2);
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("^<< 1SO"), QRegularExpression::MultilineOption)),
              1);

    // Saved in place with the channel they ran on, a report beside each.
    EXPECT_TRUE(text(a).contains(QStringLiteral("Name=\"ChanNo\" Value=\"1\"")));
    EXPECT_TRUE(text(b).contains(QStringLiteral("Name=\"ChanNo\" Value=\"2\"")));
    const auto flows = elements(a);
    ASSERT_EQ(flows.size(), 2);
    for (const auto& flow : flows) {
        EXPECT_EQ(flow.value("Status").toInt(), 1);
        // 120 s at one interval every 10 s.
        EXPECT_EQ(flow.value("Samples").toInt(), 12);
    }
    const auto occlusions = elements(b);
    ASSERT_EQ(occlusions.size(), 1);
    EXPECT_EQ(occlusions.first().value("Status").toInt(), 1);
    EXPECT_EQ(occlusions.first().value("Tests").toArray().size(), 1);
    EXPECT_TRUE(pdfText(file("pump-a.pdf")).contains("SN-A"));
    EXPECT_TRUE(pdfText(file("pump-b.pdf")).contains("SN-B"));
    // The partial copies written during the run must be gone once both documents are saved.
    EXPECT_FALSE(QFile::exists(a + ".partial") || QFile::exists(b + ".partial"));

    // Told once per document, with its channel.
    const QStringList told = text(file("told.jsonl")).split('\n', Qt::SkipEmptyParts);
    // The appended file holds one JSON object per line, so two lines are two notices.
    ASSERT_EQ(told.size(), 2);
    QSet<int> channels;
    for (const QString& line : told) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_TRUE(event.value("saved").toBool());
        EXPECT_EQ(event.value("document").toString(), event.value("channel").toInt() == 1 ? a : b);
        channels << event.value("channel").toInt();
    }
    // As a set the order does not matter, since either document may finish first. The outer
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(channels, (QSet<int>{1, 2}));

    // Each test's messages ("Test completed.") say whose they are, as its other lines do.
    int completed = 0;
    for (const auto& m : run.of("message")) {
        EXPECT_EQ(m.value("document").toString(), m.value("channel").toInt() == 1 ? a : b)
            << QJsonDocument(m).toJson().toStdString();
        completed += m.value("text").toString() == QLatin1String("Test completed.") ? 1 : 0;
    }
    EXPECT_EQ(completed, 2);  // the two flow tests on channel 1
    // The text form on standard error names channel and file too, even though the events were
    // asked for as JSON.
    EXPECT_TRUE(run.err.contains("[ch 1 pump-a.xml] message: Test completed.")) << run.err.toStdString();
}

// One channel of the analyser hanging is that pump's lost connection, told while the other pump's
// test still runs: lines of the other channel are no sign of life for it.
TEST_F(TwoPumps, AChannelThatFallsSilentIsLostWhileTheOtherChannelRuns) {
    // The simulator counts channels from 0, so this silences channel 1, where the first document
    // runs. At this speed its 3600 s would take 180 s, far longer than the other test.
    SimProcess sim({"--model", "mirel", "--speed", "20", "--silent-after", "25", "--silent-channel", "0"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString a = document("hung-a.xml", "SN-A", {flowTest(3600)});
    const QString b = document("live-b.xml", "SN-B", {flowTest(1000)});  // 50 s here
    const CliRun run = tavra({"run", a, b, "--device", sim.path, "--model", "mirel", "--json"});
    // The lost connection decides the code for the whole run, although the second document ends
    // with status 1 below.
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();

    // Both are positions in the order the events were printed: the closing event of the first
    // document, and the last record of channel 2. The first must come before the second, so the
    // loss was told while channel 2 still had results to come.
    int lostAt = -1, lastOnTwo = -1;
    for (int i = 0; i < run.events.size(); ++i) {
        const QJsonObject& e = run.events[i];
        if (e.value("event") == "document" && e.value("document") == a && lostAt < 0) lostAt = i;
        if (e.value("event") == "record" && e.value("channel").toInt() == 2) lastOnTwo = i;
    }
    ASSERT_GE(lostAt, 0) << run.out.toStdString();
    EXPECT_LT(lostAt, lastOnTwo) << "channel 1 was only missed once channel 2 had ended";
    const auto hung = elements(a);
    ASSERT_EQ(hung.size(), 1);
    EXPECT_EQ(hung.first().value("Status").toInt(), 3);
    // What the channel sent before it fell silent stays in the document.
    EXPECT_GE(hung.first().value("Samples").toInt(), 2);
    const auto live = elements(b);
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().value("Status").toInt(), 1);
}

// Two documents of many short tests: the two channels' connections overlap again and again, and
// each test asks the analyser about itself while the other does; every one gets its own answers.
TEST_F(TwoPumps, ManyShortTestsOnBothChannelsEachGetTheAnalysersOwnAnswers) {
    // At this speed a 30 s test takes about 0.3 s, so the starts and ends of 24 tests fall close
    // together on the two channels.
    SimProcess sim({"--model", "mirel", "--speed", "100"});
    ASSERT_FALSE(sim.path.isEmpty());
    QStringList shortTests;
    for (int i = 0; i < 12; ++i)
        shortTests << flowTest(30);
    // Both documents get the same twelve tests, IDs included, so only the document and its channel
    // tell their results apart.
    const QString a = document("many-a.xml", "SN-A", shortTests);
    const QString b = document("many-b.xml", "SN-B", shortTests);
    const CliRun run = tavra({"run", a, b, "--device", sim.path, "--model", "mirel"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Neither channel may find the device taken by the other while connections open and close.
    EXPECT_FALSE(run.err.contains("in use")) << run.err.toStdString();
    for (const QString& path : {a, b}) {
        const QString stored = text(path);
        // These question-mark texts must not stand in the file where the analyser's own answers
        // belong.
        EXPECT_FALSE(stored.contains("?.??")) << path.toStdString();
        EXPECT_FALSE(stored.contains("SerialNo=\"?\"")) << path.toStdString();
        const auto tests = elements(path);
        ASSERT_EQ(tests.size(), 12) << path.toStdString();
        for (const auto& test : tests)
            EXPECT_EQ(test.value("Status").toInt(), 1) << path.toStdString();
    }
}

// Ctrl-C stops both pumps' tests, each kept as aborted; what cannot run as two at once is refused
// before the analyser is touched.
TEST_F(TwoPumps, CtrlCStopsBothAndWhatCannotRunIsRefusedFirst) {
    {
        SimProcess sim({"--model", "mirel", "--speed", "20"});
        ASSERT_FALSE(sim.path.isEmpty());
        const QString a = document("long-a.xml", "SN-A", {flowTest(3600)});
        const QString b = document("long-b.xml", "SN-B", {flowTest(3600)});
        const CliRun run = tavra({"run", a, b, "--device", sim.path, "--model", "mirel"}, [](QProcess& p) {
            // Interrupted once both pumps' intervals come in.
            bool one = false, two = false;
            while (p.state() == QProcess::Running && !(one && two)) {
                p.waitForReadyRead(500);
                while (p.canReadLine()) {
                    const QByteArray line = p.readLine();
                    one |= line.startsWith("[ch 1 long-a.xml] interval 2 ");
                    two |= line.startsWith("[ch 2 long-b.xml] interval 2 ");
                }
            }
            e2e::Interrupt(p);
        });
        EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
        // Stopped before its first interval: nothing measured, the document as it was, the test
        // still to be run.
        const QString early = document("early.xml", "SN-C", {flowTest(3600, 600)});
        const QString before = text(early);
        const CliRun stopped =
            tavra({"run", early, "--device", sim.path, "--model", "mirel"}, [](QProcess& p) {
                // Collects all output so far, because the status text may arrive split over two
                // reads and neither piece would match alone.
                QByteArray seen;
                while (p.state() == QProcess::Running && !seen.contains("status: Test in progress")) {
                    p.waitForReadyRead(500);
                    seen += p.readAllStandardOutput();
                }
                e2e::Interrupt(p);
            });
        EXPECT_EQ(stopped.exitCode, 130) << stopped.err.toStdString();
        EXPECT_TRUE(stopped.err.contains("measured nothing")) << stopped.err.toStdString();
        // The file must be the same text as before the run, not just still have a test without a
        // result.
        EXPECT_EQ(text(early), before);
        EXPECT_FALSE(QFile::exists(early + ".partial"));
        for (const QString& path : {a, b}) {
            const auto stored = elements(path);
            ASSERT_EQ(stored.size(), 1) << path.toStdString();
            EXPECT_EQ(stored.first().value("Status").toInt(), 3) << path.toStdString();
            EXPECT_GE(stored.first().value("Samples").toInt(), 2) << path.toStdString();
            EXPECT_FALSE(QFile::exists(path + ".partial"));
        }
    }
    SimProcess dravo({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(dravo.path.isEmpty());
    const QString a = document("a.xml", "SN-A", {flowTest(60)});
    const QString b = document("b.xml", "SN-B", {flowTest(60)});
    const QString before = text(a);
    const QString hardLink = file("a-again.xml");
    // A hard link is the same file under a second path, so comparing the names would not reveal
    // it. `encodeName` turns the names into the bytes the system call expects.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(hardLink).constData()), 0);
    QFile::copy(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"), file("done.xml"));
    // Each case is a set of arguments that must be refused, with a part of the message that has to
    // be given. The single simulator serves the other model name too, since none of these runs may
    // get as far as talking to it.
    const struct {
        QStringList args;
        const char* said;
    } refused[] = {
        {{a, b, "--model", "Dravo"}, "has one channel"},
        {{a, a, "--model", "mirel"}, "named twice"},
        {{a, hardLink, "--model", "mirel"}, "named twice"},
        {{a, b, "--model", "mirel", "--channel", "2"}, "--channel"},
        {{file("done.xml"), "--model", "Dravo"}, "every test has a result"},
        {{a, "--model", "Dravo", "--rate", "50"}, "--rate"},
    };
    for (const auto& c : refused) {
        const CliRun run = tavra(QStringList{"run", "--device", dravo.path} + c.args);
        EXPECT_EQ(run.exitCode, 2) << c.said << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << c.said << run.err.toStdString();
    }
    EXPECT_EQ(text(a), before);
    EXPECT_FALSE(QFile::exists(a + ".partial"));
    // Drains the log as above and then looks for any received command. This comes after all six
    // cases, so one look covers them together.
    dravo.process.setReadChannel(QProcess::StandardError);
    while (dravo.process.waitForReadyRead(300)) {
    }
    EXPECT_FALSE(QString::fromLocal8Bit(dravo.process.readAllStandardError()).contains("<<"))
        << "a refused run talked to the analyser";
}

}  // namespace

// Tests this program does not know are said at the start, stay in the document as they are, and
// keep it from passing: the run ends with exit code 1 and the summary page lists them as not judged.
TEST_F(TwoPumps, UnknownTestsAreSaidFirstKeptAndKeepTheDocumentFromPassing) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // One known test between two kinds of unknown ones: a familiar plug-in with a test number it
    // lacks, and a plug-in that is not known at all.
    const QString doc = document(
        "mixed.xml", "SN-M",
        {flowTest(30, 10),
         "<TestElement PlugInID=\"Dravo\" TestID=\"300\" Name=\"Later kind\"><PlugInData Future=\"1\"/>"
         "</TestElement>",
         "<TestElement PlugInID=\"Other\" TestID=\"5\" Name=\"Foreign test\"><Stuff a=\"1\">x</Stuff>"
         "</TestElement>"});
    const CliRun run =
        tavra({"run", doc, "--technician", "B. Roth", "--device", sim.path, "--model", "mirel"});
    // The known test alone would not decide this: with unjudged tests in it, the document cannot
    // end with 0.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // Both names are expected in one message, quoted and in document order.
    const qsizetype said = run.err.indexOf(
        "not run, this program does not know the test(s): \"Later kind\", "
        "\"Foreign test\"");
    EXPECT_GE(said, 0) << run.err.toStdString();
    const QString xml = text(doc);
    // Content the program cannot interpret must come through saving unchanged, inner text and
    // attributes alike.
    EXPECT_TRUE(xml.contains("<Stuff a=\"1\">x</Stuff>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Future=\"1\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Performer=\"B. Roth\"")) << xml.toStdString();  // the flow test ran
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    const QString pdf = pdfText(file("mixed.pdf"));
    EXPECT_TRUE(pdf.contains("Later kind not judged: this program does not know this test"))
        << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Overall verdict of this document: INCOMPLETE")) << pdf.toStdString();
}

// One verdict for a document, whoever reads it: a document whose tests were stopped after a few
// seconds reads the same from the run that measured it (its last line, its closing event, its exit
// code) as from `tavra report` afterwards, and a second test follows one that ended aborted.
TEST_F(TwoPumps, ADocumentStoppedEarlyReadsTheSameFromTheRunAndTheReport) {
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // Each test would take about 30 s at this speed, so the limit given below cuts both short.
    const QString doc = document("stopped.xml", "SN-S", {flowTest(600, 5), flowTest(600, 5)});
    const CliRun text = tavra({"run", doc, "--technician", "B. Roth", "--device", sim.path, "--model",
                               "Dravo", "--max-seconds", "3"});
    // A run that stops at its own time limit ends with 1, unlike the 130 of an interrupted one. In
    // this test the variable hides the fixture's `text()` helper.
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    const QList<QJsonObject> tests = elements(doc);
    ASSERT_EQ(tests.size(), 2);
    // Both must say so: the second test was started although the first had ended aborted.
    for (const QJsonObject& test : tests)
        EXPECT_EQ(test.value("Verdict").toString(), "aborted");

    const CliRun report = tavra({"report", doc, "--json"});
    const QList<QJsonObject> summary = report.of("document");
    ASSERT_EQ(summary.size(), 1) << report.out.toStdString();
    const QString overall = summary.first().value("overall").toString();
    EXPECT_EQ(overall, "INCOMPLETE");
    // The report gives the verdict in capitals and the run prints it in small letters, hence the
    // conversion. The line break in the expected text makes the word end the line.
    EXPECT_TRUE(text.out.contains(QStringLiteral("result: %1\n").arg(overall.toLower())))
        << text.out.toStdString();
    EXPECT_EQ(report.exitCode, text.exitCode);

    // The same from a run's closing event.
    const QString again = document("again.xml", "SN-T", {flowTest(600, 5)});
    const CliRun json = tavra({"run", again, "--technician", "B. Roth", "--device", sim.path, "--model",
                               "Dravo", "--max-seconds", "3", "--json"});
    const QList<QJsonObject> closing = json.of("document");
    ASSERT_EQ(closing.size(), 1) << json.out.toStdString();
    // The closing event uses small letters as well, and its exit code must be the one the process
    // really ended with.
    EXPECT_EQ(closing.first().value("verdict").toString(), "incomplete");
    EXPECT_EQ(closing.first().value("exitCode").toInt(), json.exitCode);
}

// A document made from a template names no pump and nobody testing: the run names them, and the
// certificate says who performed the test; a document already naming its pump is never changed to
// another.
TEST_F(TwoPumps, ADocumentRunNamesWhoTestsAndThePumpATemplateLacks) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString doc = document("template.xml", "", {flowTest(30, 10)});
    // This document already has a serial number and is given a different one, which is refused as
    // a wrong argument.
    const CliRun other = tavra({"run", document("named.xml", "SN-A", {flowTest(30, 10)}), "--pump-serial",
                                "SN-B", "--device", sim.path, "--model", "mirel"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_TRUE(other.err.contains("names the pump SN-A already")) << other.err.toStdString();

    // The serial number is empty in this document, so here the same option is accepted and filled
    // in.
    const CliRun run = tavra({"run", doc, "--technician", "B. Roth", "--pump-serial", "SN-77", "--device",
                              sim.path, "--model", "mirel", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString xml = text(doc);
    EXPECT_TRUE(xml.contains("SerialNo=\"SN-77\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Performer=\"B. Roth\"")) << xml.toStdString();
    // The test ended with its final record, before the result was accepted and saved.
    static const QRegularExpression ended(QStringLiteral(R"re(Ended="([^"]+)")re"));
    static const QRegularExpression from(QStringLiteral(R"re(<Records From="([^"]+)")re"));
    static const QRegularExpression received(QStringLiteral(R"re(\n?(\d+)\t\d?FF)re"));
    // The time of the final record is the block's start plus the offset of the row that holds the
    // "FF" line. A start of 08:00:00.400 and an offset of 1600 give 08:00:02.000.
    const QDateTime end = QDateTime::fromString(ended.match(xml).captured(1), Qt::ISODate);
    const QDateTime final = QDateTime::fromString(from.match(xml).captured(1), Qt::ISODateWithMs)
                                .addMSecs(received.match(xml).captured(1).toLongLong());
    ASSERT_TRUE(end.isValid() && final.isValid()) << xml.toStdString();
    // A second either way is allowed, because the end time is compared in whole seconds while the
    // record's time has milliseconds.
    EXPECT_LE(std::abs(end.secsTo(final)), 1);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    EXPECT_TRUE(pdfText(file("template.pdf")).contains("Tested by: B. Roth"));
}

// The document's folder takes no file any more once the test is under way (its names are taken,
// which stops even a process that may write anywhere): its partial copy stops, its save fails, and
// the whole document goes to the recovery folder. The file named holds every interval measured.
TEST_F(TwoPumps, AMeasuredDocumentWhoseSaveFailsIsKeptWholeInTheFileTheRunNames) {
    // Slower than elsewhere: 60 s take about 10 s here, which leaves time to block the files after
    // the eighth interval while the test is still running.
    SimProcess sim({"--model", "mirel", "--speed", "6"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString a = document("a.xml", "SN-A", {flowTest(60, 1)});
    const QString b = document("b.xml", "SN-B", {flowTest(60, 1)});
    const QString flow = file("flow.xml");
    // The same failure in a run of two documents and in a run of a single test. `channel` is the
    // number the records are counted under; it is 0 for the single test, which is also what a
    // missing field reads as.
    const struct {
        const char* name;
        QString blocked;
        QStringList args;
        int channel;
    } cases[] = {
        {"two documents", a, {"run", a, b, "--device", sim.path, "--model", "mirel", "--json"}, 1},
        {"one test",
         flow,
         {"run", "flow", "--device", sim.path, "--model", "mirel", "--channel", "1", "--delay", "0",
          "--interval", "1", "--test-time", "60", "--save", flow, "--json"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        // Counts the interval results of one channel in all lines gathered so far. It works on the
        // list by reference, so the same call gives a progress count during the run and the total
        // after it. Lines that are not JSON count as nothing.
        const auto intervals = [&](int channel) {
            int n = 0;
            for (const QString& line : lines) {
                const QJsonObject e = QJsonDocument::fromJson(line.toUtf8()).object();
                n += e.value("event") == "record" && e.value("code") == "FR" &&
                     e.value("channel").toInt() == channel;
            }
            return n;
        };
        const CliRun run = tavra(c.args, [&](QProcess& p) {
            // Three ways out: the process has ended, eight intervals are in, or nothing was
            // printed for 30 s.
            while (p.state() == QProcess::Running && intervals(c.channel) < 8 && p.waitForReadyRead(30000))
                while (p.canReadLine())
                    lines << QString::fromUtf8(p.readLine());
            // Puts a folder in place of the document and of its partial copy. The subfolder keeps
            // it from being empty, so it can neither be written as a file nor removed as an empty
            // folder.
            for (const QString& name : {c.blocked, c.blocked + ".partial"}) {
                QFile::remove(name);
                EXPECT_TRUE(QDir().mkpath(name + "/in the way"));
            }
        });
        // The lines read in the callback are no longer in the run's output, so both parts together
        // make up everything it printed.
        lines << run.out.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
        const QString said = run.out + run.err;
        static const QRegularExpression kept(
            QStringLiteral("everything measured is kept in (\\S+) \\(tavra run"));
        // Takes the path from the message itself, since that is what a technician would go by. The
        // match ends at the first space.
        const QString copy = kept.match(said).captured(1);
        ASSERT_FALSE(copy.isEmpty()) << said.toStdString();
        EXPECT_TRUE(copy.startsWith(home.path() + "/recovery/")) << copy.toStdString();
        // The copy must hold as many samples as the run reported, including those that came after
        // the files were blocked; 60 s at one per second makes 60.
        EXPECT_EQ(stored(copy).value("Samples").toInt(), intervals(c.channel));
        EXPECT_EQ(intervals(c.channel), 60);
        // In the run of two documents the other one was not blocked, so it must be saved in its
        // usual place with all its intervals.
        if (c.channel == 1) {
            EXPECT_EQ(elements(b).first().value("Samples").toInt(), intervals(2));
        }
        // What it names becomes the document.
        const QString resumed = file(QStringLiteral("resumed-%1.xml").arg(c.channel));
        // A pass or a fail is equally good here; only the code for a failed save is ruled out. The
        // channel in the name keeps the two cases from writing to the same file.
        EXPECT_NE(tavra({"run", "--resume", copy, "--save", resumed}).exitCode, 6);
        EXPECT_EQ(stored(resumed).value("Samples").toInt(), 60);
    }
}

// Copies of one template file share its identity. A copy for another pump than the archive holds
// for it, or than the other document of the same run names, gets an identity of its own and says
// so: each pump keeps its own history.
TEST_F(TwoPumps, CopiesOfOneTemplateForOtherPumpsAreOtherPumpsInTheHistory) {
    SimProcess sim({"--model", "mirel", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // Adds an identity to the root element of a document without a serial number. The underscore
    // is needed because `template` is a reserved word.
    const QString template_ =
        text(document("template.xml", "", {flowTest(30, 5)}))
            .replace("<TavraDocument ", QStringLiteral("<TavraDocument UUID=\"%1\" ")
                                            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const auto copy = [&](const QString& serial) {
        const QString path = file(serial + ".xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // `replace` changes the string it is called on, so each copy starts from a fresh one. Only
        // the serial number differs; the identity stays the same in all three files.
        f.write(QString(template_)
                    .replace("SerialNo=\"\"", QStringLiteral("SerialNo=\"%1\"").arg(serial))
                    .toUtf8());
        return path;
    };
    const QString a = copy("SN-A"), b = copy("SN-B"), c = copy("SN-C");
    const CliRun both = tavra({"run", a, b, "--device", sim.path, "--model", "mirel"});
    EXPECT_LE(both.exitCode, 1) << both.err.toStdString();
    // Within one run the first document keeps the shared identity and the second is the one to get
    // a new one.
    EXPECT_TRUE(both.err.contains(b + " was copied from another pump's document")) << both.err.toStdString();
    const CliRun later = tavra({"run", c, "--device", sim.path, "--model", "mirel"});
    EXPECT_LE(later.exitCode, 1) << later.err.toStdString();
    // This copy runs alone, so it can only be told apart by what the archive holds from the run
    // before.
    EXPECT_TRUE(later.err.contains("identity of its own")) << later.err.toStdString();

    // The leading space makes sure that a whole attribute name is matched, not the end of a longer
    // one. The first match in the text is used.
    static const QRegularExpression identity(QStringLiteral(R"re( UUID="([^"]*)")re"));
    QSet<QString> identities;
    for (const QString serial : {"SN-A", "SN-B", "SN-C"}) {
        const auto history = tavra({"history", serial, "--json"}).of("document");
        // One document per serial number: had two copies kept the same identity, their histories
        // could not be told apart.
        ASSERT_EQ(history.size(), 1) << serial.toStdString();
        EXPECT_EQ(history.first().value("path").toString(), file(serial + ".xml"));
        identities << identity.match(text(file(serial + ".xml"))).captured(1);
    }
    // A set drops duplicates, so three entries mean that no two files share an identity.
    EXPECT_EQ(identities.size(), 3);
}
