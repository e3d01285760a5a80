// `tavra report` on the sample document, as a technician runs it: re-judging, saving, printing.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs `tavra report` as a separate process on the sample document and on variants written by the
// tests, then checks the exit code, the JSON events or terminal lines, the error text and the
// files it leaves behind. Variants are made by replacing pieces of the sample's XML or by writing
// a short document from scratch into a temporary folder. Certificates are checked by turning the
// PDF back into text with `pdftotext`; without that tool those checks are skipped. A report gives
// one event per test element and then a closing document event, so the order of the events matters
// to the tests.
const QString kExample = QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml");

// Outcome of one command. `events` is filled only for runs with `--json`, while `out` and `err`
// hold the raw text of any run. An exitCode of -1 means that the process did not end normally, and
// it matches no code a test expects.
struct CliRun {
    int exitCode = -1;
    QList<QJsonObject> events;
    QString out, err;
};

class ReportCommand : public ::testing::Test {
protected:
    // Puts `report` before the arguments and, unless told otherwise, `--json` after them, waits
    // for the end and splits the output into events. It checks with EXPECT because googletest's
    // ASSERT macros return without a value and cannot be used in a function that returns one.
    CliRun tavra(const QStringList& args, bool json = true) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVRA_HOME", home.path());
        // Without DISPLAY the command has to print its PDF with no X server to connect to, as on a
        // build machine.
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TAVRA_BIN),
                QStringList{"report"} + args + (json ? QStringList{"--json"} : QStringList{}));
        EXPECT_TRUE(p.waitForFinished(60000));
        CliRun run;
        // exitCode() has no meaning after a crash, so a crash is turned into -1 instead of passing
        // for a real code.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        if (json) {
            // Each line is one complete JSON object. Skipping empty parts drops the piece after
            // the last newline, which would fail to parse.
            for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
                const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
                EXPECT_TRUE(doc.isObject()) << line.toStdString();
                // A line that does not parse is reported above and still added, as an empty
                // object, so the events after it keep their places.
                run.events << doc.object();
            }
        }
        return run;
    }
    // Looks a measurement up by its `Key`, as its place in the array is not fixed. A missing key
    // gives an empty object, whose values read as 0 or an empty string, so a comparison with a
    // real figure then fails instead of crashing.
    static QJsonObject measurement(const QJsonObject& element, const QString& key) {
        for (const auto& m : element.value("Measurements").toArray())
            if (m.toObject().value("Key").toString() == key) return m.toObject();
        return {};
    }
    // Only builds the path; nothing is created, so it serves for files still to be written and for
    // ones that must not exist.
    QString file(const QString& name) const { return dir.filePath(name); }
    // Two folders, so that the documents of a test do not mix with what the command keeps in its
    // own home.
    QTemporaryDir home, dir;
};

TEST_F(ReportCommand, ReadsTheSampleDocumentAsStored) {
    const CliRun run = tavra({kExample});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Two test elements and the closing document event.
    ASSERT_EQ(run.events.size(), 3);
    const QJsonObject flow = run.events[0];
    EXPECT_EQ(flow.value("TestID").toInt(), 100);
    EXPECT_EQ(flow.value("Status").toInt(), 1);
    EXPECT_EQ(flow.value("MTIID").toInt(), 1);
    // 30 minutes of test time with a reading every 30 s: 1800 / 30 = 60.
    EXPECT_EQ(flow.value("Samples").toInt(), 60);
    const QJsonObject mefr = measurement(flow, "MEFR");
    EXPECT_DOUBLE_EQ(mefr.value("Value").toDouble(), 101.11);
    EXPECT_DOUBLE_EQ(mefr.value("Preset").toDouble(), 100);
    // (101.11 - 100) / 100 = 1.11 %.
    EXPECT_DOUBLE_EQ(mefr.value("ErrorPercent").toDouble(), 1.11);
    // Limits are reported as absolute flows, here 5 ml/h to either side of the preset 100.
    EXPECT_DOUBLE_EQ(mefr.value("Upper").toDouble(), 105);
    EXPECT_DOUBLE_EQ(mefr.value("Lower").toDouble(), 95);
    // The instant-flow limit shows one side per measurement.
    EXPECT_TRUE(measurement(flow, "MIFR").value("Upper").isNull());
    EXPECT_DOUBLE_EQ(measurement(flow, "MIFR").value("Lower").toDouble(), 75);
    // isNull() is false for a key that is absent, so this asks for an explicit null: the event
    // must name the field even when the document has no value for it.
    EXPECT_TRUE(measurement(flow, "CVOL").value("Preset").isNull());
    // A single flow test has no series, and here the key is left out altogether instead of being
    // null.
    EXPECT_FALSE(flow.contains("Tests"));

    const QJsonObject occl = run.events[1];
    EXPECT_EQ(occl.value("TestID").toInt(), 200);
    EXPECT_TRUE(occl.value("Samples").isNull());
    // The series mean of its tests (74.5, 81 and 70 s), not the analyser's rounded 75.2.
    EXPECT_NEAR(measurement(occl, "ALTI").value("Value").toDouble(), 75.1667, 1e-4);
    EXPECT_DOUBLE_EQ(measurement(occl, "ALTI").value("Upper").toDouble(), 3600);
    const QJsonArray tests = occl.value("Tests").toArray();
    ASSERT_EQ(tests.size(), 3);
    // The array counts from zero and TestNO from one, so the second entry is test 2.
    EXPECT_EQ(tests[1].toObject().value("TestNO").toInt(), 2);
    EXPECT_DOUBLE_EQ(tests[1].toObject().value("ALPR").toDouble(), 640);  // that test's own value
    EXPECT_DOUBLE_EQ(tests[2].toObject().value("ALTI").toDouble(), 70);

    EXPECT_EQ(run.events[2].value("event").toString(), "document");
    EXPECT_EQ(run.events[2].value("passed").toInt(), 2);
}

TEST_F(ReportCommand, ReJudgesAgainstAnotherStandardAndSavesTheVerdict) {
    // With `--evaluate` the new verdict replaces the stored one and is what `--save` writes; the
    // next test leaves the option out and the stored verdict stays.
    const CliRun strict =
        tavra({kExample, "--standard", "Strict", "--evaluate", "--save", file("strict.xml")});
    EXPECT_EQ(strict.exitCode, 1) << strict.err.toStdString();
    ASSERT_EQ(strict.events.size(), 3);
    EXPECT_EQ(strict.events[0].value("Status").toInt(), 2);
    EXPECT_EQ(measurement(strict.events[0], "MEFR").value("Status").toInt(), 2);
    // Strict allows 99 to 101 ml/h, and the measured 101.11 is just above that, while Default,
    // with its upper limit of 105, passes it.
    EXPECT_DOUBLE_EQ(measurement(strict.events[0], "MEFR").value("Upper").toDouble(), 101);
    EXPECT_EQ(strict.events[1].value("Status").toInt(), 1);  // no "Strict" here: its first standard
    EXPECT_TRUE(
        strict.err.contains("without a limit standard \"Strict\" (judged against their own): Occlusion"))
        << strict.err.toStdString();
    // One failed test is enough for exit code 1, although the occlusion test passed.
    EXPECT_EQ(strict.events[2].value("failed").toInt(), 1);

    // The saved verdict reads back with its standard; re-judging without a choice keeps to that
    // standard, and only another standard can pass it.
    const CliRun saved = tavra({file("strict.xml")});
    EXPECT_EQ(saved.exitCode, 1);  // it holds a failed test
    EXPECT_EQ(saved.events[0].value("Status").toInt(), 2);
    EXPECT_EQ(saved.events[0].value("Standard").toString(), "Strict");
    // Nothing is saved in this run or the next, so both start from the same failed verdict in
    // strict.xml.
    const CliRun again = tavra({file("strict.xml"), "--evaluate"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.events[0].value("Status").toInt(), 2);
    const CliRun loose = tavra({file("strict.xml"), "--evaluate", "--standard", "Default"});
    EXPECT_EQ(loose.exitCode, 0);
    EXPECT_EQ(loose.events[0].value("Status").toInt(), 1);
    EXPECT_EQ(loose.events[0].value("Standard").toString(), "Default");
}

TEST_F(ReportCommand, AnotherStandardIsShownAsSuchAndTheStoredVerdictStays) {
    const QString pdf = file("strict.pdf");
    // Without `--evaluate` the chosen standard affects only what is shown. Saving and printing in
    // the same run checks that neither lets the displayed verdict slip into the stored one.
    const CliRun run = tavra({kExample, "--standard", "Strict", "--save", file("kept.xml"), "--pdf", pdf});
    // Judged for display only: the stored verdicts, which the document's own limits support, count.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.events.size(), 3);
    EXPECT_EQ(run.events[0].value("Status").toInt(), 1);
    EXPECT_EQ(run.events[0].value("Verdict").toString(), "passed");
    EXPECT_EQ(run.events[0].value("Standard").toString(), "Default");
    // 101.11 ml/h against Strict's 99-101 fails, for display.
    EXPECT_EQ(run.events[0].value("DisplayStandard").toString(), "Strict");
    EXPECT_EQ(run.events[0].value("DisplayVerdict").toString(), "failed");
    EXPECT_EQ(run.events[2].value("overall").toString(), "PASSED");
    // Reads the saved copy back, as the events above show only what the command held in memory.
    const CliRun kept = tavra({file("kept.xml")});
    EXPECT_EQ(kept.events[0].value("Status").toInt(), 1);
    EXPECT_EQ(kept.events[2].value("overall").toString(), "PASSED");

    // Placed after the checks on events and on the saved file, so those still run where the tool
    // is missing.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QProcess p;
    // `-layout` keeps the cells of a table row on one line, and `-` writes the text to stdout.
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    // simplified() turns each run of spaces and line breaks into one space, so the expected rows
    // can be written without knowing the column widths.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // The row reads lower limit, upper limit, measured value, verdict.
    EXPECT_TRUE(text.contains("Mean flow 99.00 ml/h 101.00 ml/h 101.11 ml/h failed")) << text.toStdString();
    // The summary page says both, and its verdict is the stored one.
    // (The summary's cell wraps over lines.)
    for (const char* part :
         {"judged for display", "against Strict: FAILED;", "the stored verdict is PASSED (Default)"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("Overall result: PASSED, limit standard \"Default\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Overall verdict of this document: PASSED")) << text.toStdString();
    // Limits shown for display are no certificate: every page says so, and there is nothing to sign.
    const qsizetype pages = text.count(QStringLiteral("Page "));
    EXPECT_GE(pages, 3);
    // Compared with the number of pages instead of a fixed count, so the check still holds when
    // the layout grows by a page.
    EXPECT_GE(text.count(QStringLiteral("FOR DISPLAY — NOT A CERTIFICATE")), pages) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Signature:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Approval")));
}

// The terminal's lines follow the certificate: a row is marked failed as the certificate judges
// it, a document whose figures contradict each other is not certifiable (exit 1), and every line is
// in the language chosen.
TEST_F(ReportCommand, TheTerminalSaysWhatTheCertificateSaysInItsLanguage) {
    QFile example(kExample);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QString original = QString::fromUtf8(example.readAll());
    // Writes a variant and returns its path. The file is closed when the lambda ends, so the text
    // is on disk before the command opens it.
    const auto write = [&](const QString& name, const QString& text) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return file(name);
    };
    // A mean flow stored as failed that the document's limits pass: the certificate passes it.
    QString marked = original;
    marked.replace(
        QStringLiteral("<Value Type=\"1\">101.11</Value>\n\t\t\t\t<ValueFormat># "
                       "##0.00</ValueFormat>\n\t\t\t\t<Unit>ml/h</Unit>\n\t\t\t\t<Status>1</Status>"),
        QStringLiteral("<Value Type=\"1\">101.11</Value>\n\t\t\t\t<ValueFormat># "
                       "##0.00</ValueFormat>\n\t\t\t\t<Unit>ml/h</Unit>\n\t\t\t\t<Status>2</Status>"));
    // The replacement works only if tabs and line breaks match the sample exactly. Without this
    // check, a reformatted sample would leave the text unchanged and the test would pass without
    // testing anything.
    ASSERT_NE(marked, original);
    // Run without `--json`, since the lines for the terminal are what is checked here.
    const CliRun rows = tavra({write("marked.xml", marked)}, false);
    EXPECT_EQ(rows.exitCode, 0) << rows.err.toStdString();
    // value(0) gives an empty string when no line holds the key, so the check below fails with the
    // whole output instead of reading past the end of the list.
    const QString meanRow = rows.out.split('\n').filter(QStringLiteral("MEFR")).value(0);
    EXPECT_TRUE(meanRow.contains(QStringLiteral("101.11 ml/h"))) << rows.out.toStdString();
    EXPECT_FALSE(meanRow.contains(QStringLiteral("FAILED"))) << rows.out.toStdString();

    // Half the volume the mean flow delivers in the test time.
    QString contradicts = original;
    // 101.11 ml/h for half an hour deliver about 50.555 ml, which the stored 50.553 agrees with
    // and 25.3 does not.
    contradicts.replace(QStringLiteral("<Value Type=\"1\">50.553</Value>"),
                        QStringLiteral("<Value Type=\"1\">25.3</Value>"));
    ASSERT_NE(contradicts, original);
    const CliRun json = tavra({write("contradicts.xml", contradicts)});
    // Each figure may lie within its own limits; the contradiction between them alone is enough
    // for exit code 1.
    EXPECT_EQ(json.exitCode, 1);
    ASSERT_EQ(json.events.size(), 3);
    EXPECT_EQ(json.events[0].value("Verdict").toString(), "not certifiable");
    EXPECT_TRUE(
        json.events[0].value("Note").toString().contains("the cumulative volume 25.300 ml does not agree"))
        << json.events[0].value("Note").toString().toStdString();
    EXPECT_EQ(json.events[2].value("overall").toString(), "NOT CERTIFIABLE");

    const CliRun german = tavra({kExample, "--language", "de"}, false);
    EXPECT_EQ(german.exitCode, 0) << german.err.toStdString();
    for (const char* expected :
         {"1. Volumetric / flow test (Test 100): bestanden, Grenzwertnorm \"Default\"",
          "2 Test(s): 2 bestanden, 0 nicht bestanden, 0 abgebrochen, 0 nicht beurteilt oder "
          "nicht durchgeführt; gesamt BESTANDEN"})
        EXPECT_TRUE(german.out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                      << german.out.toStdString();
    // The comparison is case-sensitive and limited to these words, because the test's name comes
    // from the document and stays in English in the expected line above.
    for (const char* english : {"passed", "overall", "standard \""})
        EXPECT_FALSE(german.out.contains(QLatin1String(english))) << english << "\n"
                                                                  << german.out.toStdString();
}

TEST_F(ReportCommand, PrintsAReportATechnicianCanRead) {
    const QString pdf = file("report.pdf");
    // With `--evaluate` the Strict verdict counts, so this is a real certificate with a signature
    // line, unlike the one printed for display only.
    const CliRun run = tavra({kExample, "--pdf", pdf, "--standard", "Strict", "--evaluate"}, false);
    ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();
    // A failed verdict gives exit code 1 but must not keep the certificate from being written.
    ASSERT_TRUE(QFile::exists(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // The flow test fails and the occlusion test passes, so both overall results must appear, and
    // the document as a whole fails. The alarm times 74.5, 81 and 70 s are expected as 00:01:14,
    // 00:01:21 and 00:01:10: the half second is not rounded up.
    for (const char* expected :
         {"Infusion pump check", "Tested by: Biomedical workshop, bench 2", "Serial number: SN-004711",
          "mirel S/N M2-10457 FW 2.14", "Pump flow rate: 100.00 ml/h Test time: 00:30:00",
          "Interrogation time (dT): 00:00:30", "Limit standard: Strict (Acceptance test)",
          "Mean flow 99.00 ml/h 101.00 ml/h 101.11 ml/h failed", "Mean flow 101.11 ml/h 1.1 %",
          "Cumulative volume 50.553 ml", "Overall result: FAILED", "Test #1 Test #2 Test #3 Unit",
          "Alarm time 00:01:14 00:01:21 00:01:10 hh:mm:ss", "Overall result: PASSED",
          "Signature:", "Overall verdict of this document: FAILED", "Page 1 of 3", "Page 3 of 3"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    // Every page names the pump under test and the program that printed it; every test when it
    // was performed (not recorded in this older document); the trumpet curve its windows.
    EXPECT_EQ(text.count("S/N SN-004711, asset no. BME-1234"), 3) << text.toStdString();
    // Three, once for each page, as in "Page 3 of 3" above.
    EXPECT_EQ(text.count(QStringLiteral("tavra ") + QStringLiteral(TAVRA_VERSION)), 3) << text.toStdString();
    // Once for each of the two tests.
    EXPECT_EQ(text.count("Performed: not recorded"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("Trumpet curve: observation windows")) << text.toStdString();
}

// Every time on the certificate, in the reader's language, with its offset: a test across the
// spring change with each of its own, the older document's date saying it has none, the printing
// time with the machine's.
TEST_F(ReportCommand, EveryTimeOnTheCertificateCarriesItsOffset) {
    // All that this test checks is read from the PDF, so without the tool there is nothing left to
    // run.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QFile doc(file("spring.xml"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    // The clock goes from 01:30 at +01:00 to 03:30 at +02:00, which is 00:30 to 01:30 in UTC: one
    // hour of testing that looks like two. Only the two offsets make that visible. `Created` has
    // no offset on purpose.
    doc.write(R"xml(<TavraDocument Version="1" Title="Spring" Technician="K" Created="2026-12-14T09:12:00">
<Device SerialNo="SN-1"/>
<TestElement PlugInID="Dravo" TestID="100" Name="Flow" Print="True"><PlugInData PlugIn="Dravo"/>
<ResultItem MTI="1" Started="2027-03-28T01:30:00+01:00" Ended="2027-03-28T03:30:00+02:00"><Status>1</Status>
<Measurement Key="MEFR"><Description>20100::Mean flow</Description><Value Type="1">100.5</Value>
<Unit>ml/h</Unit><Status>0</Status></Measurement></ResultItem></TestElement></TavraDocument>)xml");
    // Closing writes out the buffered text; the command would otherwise read an incomplete
    // document.
    doc.close();
    const QString pdf = file("spring.pdf");
    const CliRun run = tavra({file("spring.xml"), "--pdf", pdf, "--language", "de"});
    ASSERT_TRUE(QFile::exists(pdf)) << run.err.toStdString();
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // The end is on the same day, so only its time is repeated, but it still needs its own offset.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Durchgeführt: 28.03.2027 01:30:00 (UTC+01:00) – 03:30:00 (UTC+02:00)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Erstellt: 14.12.2026 09:12 (Zeitzone nicht erfasst)")))
        << text.toStdString();
    const qsizetype pages = text.count(QStringLiteral("Seite "));
    EXPECT_GE(pages, 2);
    // An exact match with the number of pages: the line belongs on each page once, whatever their
    // number.
    EXPECT_EQ(text.count(QStringLiteral("SN-1 · 14.12.2026 09:12 (Zeitzone nicht erfasst)")), pages)
        << text.toStdString();
    // The printing time is that of the run and the offset that of the machine, so only their form
    // can be checked.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral(
                  "Gedruckt \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d \\(UTC[+-]\\d\\d:\\d\\d\\)"))),
              pages)
        << text.toStdString();
}

TEST_F(ReportCommand, GraphsFollowTheFlowResultUnlessLeftOut) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    // Prints the sample with the extra options and returns the text of the PDF. Both calls write
    // to the same file, so the text has to be read before the next call replaces it.
    auto text = [&](const QStringList& extra) {
        const QString pdf = file("graphs.pdf");
        const CliRun run = tavra(QStringList{kExample, "--pdf", pdf} + extra);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    };
    const QString with = text({});
    const qsizetype tables = with.indexOf("Cumulative volume");
    const qsizetype flow = with.indexOf("Flow vs Time");
    const qsizetype trumpet = with.indexOf("Trumpet Curve");
    const qsizetype verdict = with.indexOf("Overall result: PASSED");
    // indexOf() gives -1 for a missing text. With the table known to be found, each comparison
    // that follows proves both that the next part exists and that it comes later on the
    // certificate.
    ASSERT_GE(tables, 0);
    EXPECT_GT(flow, tables);
    EXPECT_GT(trumpet, flow);
    EXPECT_GT(verdict, trumpet);
    EXPECT_TRUE(with.contains("Overall Percentage Error"));

    const QString without = text({"--no-graphs"});
    // The table must still be there, or a report that printed nothing at all would pass the two
    // checks below.
    EXPECT_TRUE(without.contains("Cumulative volume"));
    EXPECT_FALSE(without.contains("Flow vs Time"));
    EXPECT_FALSE(without.contains("Trumpet Curve"));
}

TEST_F(ReportCommand, LimitsPrintForTestsThatNeverRan) {
    QFile doc(file("planned.xml"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    // Both tests have limits but no result. The flow limit is a percentage that needs a preset to
    // become a flow, and the occlusion limit is a time with an upper side only.
    doc.write(R"xml(<TavraDocument Version="1" Title="Planned" Technician="" Created="2026-12-13T11:00:00">
<TestElement PlugInID="Dravo" TestID="100" Name="Flow, not run" Print="True"><PlugInData PlugIn="Dravo"/>
<ExpectedResult><Standard Name="Default" Description=""><Limit Key="MEFR" Unit="ml/h" Formula="X+(X*Y%)"
 Upper="5" Lower="-5"/></Standard></ExpectedResult></TestElement>
<TestElement PlugInID="Dravo" TestID="200" Name="Occlusion, not run" Print="True"><PlugInData PlugIn="Dravo"/>
<ExpectedResult><Standard Name="Default" Description=""><Limit Key="ALTI" Unit="hh:mm:ss" Formula=""
 Upper="3600"/></Standard></ExpectedResult></TestElement></TavraDocument>)xml");
    doc.close();
    const QString pdf = file("planned.pdf");
    const CliRun run = tavra({file("planned.xml"), "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();  // tests that never ran are not passed
    EXPECT_EQ(run.events.last().value("unevaluated").toInt(), 2);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // With no preset to apply them to, the limits are printed as the percentages they are stored
    // as.
    EXPECT_TRUE(text.contains("Mean flow -5.00 % 5.00 %")) << text.toStdString();
    // The upper limit of 3600 s in hh:mm:ss.
    EXPECT_TRUE(text.contains("Alarm time 01:00:00")) << text.toStdString();
    EXPECT_FALSE(text.contains("Overall result"));  // nothing was measured
}

// Tests this program does not know are kept as they are, listed on the summary page as not
// judged, and keep the document from passing.
TEST_F(ReportCommand, UnknownTestsAreKeptListedAndKeepTheDocumentFromPassing) {
    QFile sample(kExample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray xml = sample.readAll();
    // Two ways of being unknown: a plug-in this program does not have, with content of its own,
    // and a known plug-in with a TestID it does not know.
    const QByteArray foreign =
        "<TestElement PlugInID=\"Other\" TestID=\"5\" Name=\"Foreign test\"><Stuff a=\"1\">x</Stuff>"
        "</TestElement><TestElement PlugInID=\"Dravo\" TestID=\"300\" Name=\"Later kind\"/>";
    // Replacing the closing tag puts the new elements last, after the two known tests.
    xml.replace("</TavraDocument>", foreign + "</TavraDocument>");
    QFile edited(file("unknown.xml"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(xml);
    edited.close();

    const QString pdf = file("unknown.pdf");
    const CliRun run = tavra({file("unknown.xml"), "--pdf", pdf, "--save", file("saved.xml")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    ASSERT_FALSE(run.events.isEmpty());
    const QJsonObject summary = run.events.last();
    EXPECT_EQ(summary.value("overall").toString(), "INCOMPLETE");
    EXPECT_EQ(summary.value("unknown").toInt(), 2);
    // The sample's two tests and the two added ones. Both known tests pass, yet the document is
    // INCOMPLETE, because unknown elements count against it.
    EXPECT_EQ(summary.value("elements").toInt(), 4);
    EXPECT_EQ(summary.value("passed").toInt(), 2);
    EXPECT_TRUE(run.err.contains("\"Later kind\"")) << run.err.toStdString();

    QFile saved(file("saved.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray again = saved.readAll();
    // The inner content must survive saving too, not just the element's name, or opening and
    // saving a document here would destroy another program's data.
    EXPECT_TRUE(again.contains("<Stuff a=\"1\">x</Stuff>"));
    EXPECT_TRUE(again.contains("Name=\"Later kind\""));

    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains("Foreign test not judged: this program does not know this test"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Later kind not judged: this program does not know this test"));
    EXPECT_TRUE(text.contains("Overall verdict of this document: INCOMPLETE"));
}

TEST_F(ReportCommand, RefusesWhatItCannotReadOrWrite) {
    // The text stops inside an opening tag, so the parser fails at a definite line, which the
    // message must give after the file's name.
    QFile broken(file("broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\"\n");
    broken.close();
    const CliRun bad = tavra({file("broken.xml")});
    EXPECT_EQ(bad.exitCode, 6);
    EXPECT_TRUE(bad.err.contains(file("broken.xml") + ": line ")) << bad.err.toStdString();
    // No event may come out before the whole document has been read, or a caller could take part
    // of a broken file for a result.
    EXPECT_TRUE(bad.events.isEmpty());

    // An alarm time beyond 32-bit seconds, in a result and in a limit: refused, never an abort.
    for (const char* inner :
         {"<ResultItem><Measurement Key=\"ALTI\"><AverageValue>3e9</AverageValue></Measurement></ResultItem>",
          "<ExpectedResult><Standard Name=\"S\"><Limit Key=\"ALTI\" Unit=\"hh:mm:ss\" Upper=\"3e9\"/>"
          "</Standard></ExpectedResult>"}) {
        QFile huge(file("huge.xml"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
        huge.write(QByteArray("<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"200\" "
                              "Name=\"Occl\">\n") +
                   inner + "</TestElement></TavraDocument>");
        huge.close();
        const CliRun run = tavra({file("huge.xml"), "--pdf", file("huge.pdf")});
        EXPECT_EQ(run.exitCode, 6) << inner;
        EXPECT_TRUE(run.err.contains("line 3: test element 'Occl'")) << run.err.toStdString();
        // The value is quoted as it was written, so that it can be found in the file by searching.
        EXPECT_TRUE(run.err.contains("3e9")) << run.err.toStdString();
    }

    // Time spans that cannot be used are named in words, not by an error code.
    QFile sample(kExample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // Kept unchanged; the loops below edit a copy of it on each pass.
    const QByteArray stored = sample.readAll();
    for (const auto& [spans, reason] :
         {std::pair{"1-99999999", "time spans \"1-99999999\" ask for more than 1000 observation windows"},
          std::pair{"1-9999999999", "time spans \"1-9999999999\" hold a number out of range"}}) {
        QFile edited(file("spans.xml"));
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // replace() changes the array it is called on, so it is given a copy. Editing `stored`
        // itself would remove the text that the second pass looks for.
        edited.write(QByteArray(stored).replace("<TimeSpans>1-100</TimeSpans>",
                                                QByteArray("<TimeSpans>") + spans + "</TimeSpans>"));
        edited.close();
        const CliRun run = tavra({file("spans.xml")});
        EXPECT_EQ(run.exitCode, 6);
        // Both spans are well formed. The first has numbers that can be read but asks for far too
        // many windows, the second a number too large to be read, and each needs its own message.
        EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("0x")) << run.err.toStdString();
    }

    // A setting the analyser must not be given: refused, naming the file, the test and the value.
    for (const auto& [from, to] : {std::pair{"<FlowRate>100</FlowRate>", "<FlowRate>nan</FlowRate>"},
                                   std::pair{"<FlowRate>25</FlowRate>", "<FlowRate>-5</FlowRate>"}}) {
        QFile edited(file("range.xml"));
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The rate of 100 belongs to the flow test and the 25 to another one, so the check is
        // exercised on two elements of the document.
        edited.write(QByteArray(stored).replace(from, to));
        edited.close();
        const CliRun run = tavra({file("range.xml")});
        EXPECT_EQ(run.exitCode, 6) << to;
        EXPECT_TRUE(run.err.contains(file("range.xml"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("test element '")) << run.err.toStdString();
        // Cuts the value out of the replacement text: everything after the first `>` is
        // "nan</FlowRate>", and what stands before the next `<` is "nan". The second pass gives
        // "-5" in the same way.
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(to).section('>', 1).section('<', 0, 0)))
            << run.err.toStdString();
    }

    EXPECT_EQ(tavra({file("missing.xml")}).exitCode, 6);
    // The sample itself is fine, so the exit code can only come from the folder that does not
    // exist. It is the same 6 as for a file that cannot be read.
    const CliRun unsaved = tavra({kExample, "--save", file("no/such/folder/out.xml")});
    EXPECT_EQ(unsaved.exitCode, 6);
    // Exactly once: the message must name the path but not repeat it.
    EXPECT_EQ(unsaved.err.count(file("no/such/folder/out.xml")), 1) << unsaved.err.toStdString();
    EXPECT_EQ(tavra({kExample, "--pdf", file("no/such/folder/out.pdf")}).exitCode, 6);
    // No document at all, or an unknown option, is a mistake on the command line and gives 2, not
    // the 6 of a file that fails.
    EXPECT_EQ(tavra({}).exitCode, 2);
    EXPECT_EQ(tavra({kExample, "--bogus"}).exitCode, 2);
}

}  // namespace
