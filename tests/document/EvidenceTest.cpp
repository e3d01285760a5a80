// The printed report as evidence: limit rows that explain the verdict, the standard behind every
// verdict, free text kept in its cell, gaps never hidden, and stored files that either keep every
// value or are refused.
#include "CTestElement.h"
#include "DocumentFiles.h"
#include "RecordingReport.h"
#include "TimeZone.h"

#include "tavra/HostDocument.h"
#include "tavra/Report.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Builds small stored documents as text, loads them through HostDocument, prints or saves them,
// and checks the recorded report or the written file. The flow cases share this head, which ends
// inside an open TestElement, so each case adds its own limits and results and closes the element
// itself. Where a verdict is judged anew, Reevaluate runs between loading and printing, because it
// changes the result held in memory. Two cases send stored files through a common round-trip
// helper, and one lays out a real PDF and reads it back page by page.
const char* const kFlowHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TavraDocument Version=\"1\" Title=\"T\" Technician=\"Tech\" Created=\"2026-12-13T10:00:00\">\n"
    "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Description=\"\" "
    "Print=\"True\">\n"
    "<PlugInData PlugIn=\"Dravo\"><TestTime>60</TestTime><FlowRate>100</FlowRate>"
    "<InterrogationTime>30</InterrogationTime></PlugInData>\n";

// Any key other than MEFR and MIFR gets the label of the largest instant flow. The preset is the X
// that limit formulas work from: with X+(X*Y%), a preset of 100 and Upper 5 give 105.
QByteArray Measurement(const char* key, const char* value, const char* preset = "100") {
    return QByteArray("<Measurement Key=\"") + key + "\"><Description>" +
           (QByteArray(key) == "MEFR"   ? "20100::Mean flow"
            : QByteArray(key) == "MIFR" ? "20101::Min instant flow"
                                        : "20102::Max instant flow") +
           "</Description><PresetValue>" + preset + "</PresetValue><Value Type=\"1\">" + value +
           "</Value><ValueFormat># ##0.00</ValueFormat><Unit>ml/h</Unit><Status>0</Status></Measurement>\n";
}

// A flow test with the given limits (inside one standard "S"), stored as passed by an unknown standard.
QByteArray FlowDocument(const QByteArray& limits, const char* maxFlow = "131.5") {
    // The figures fit together: 60 s in 30 s intervals calls for two samples, their mean (95.56 +
    // 106.66) / 2 is 101.11, and the smallest is 95.56. Only the maximum is set by the caller,
    // independently of the samples.
    return QByteArray(kFlowHead) + "<ExpectedResult><Standard Name=\"S\" Description=\"\">\n" + limits +
           "</Standard></ExpectedResult>\n<ResultItem MTI=\"1\"><Status>1</Status>\n" +
           Measurement("MEFR", "101.11") + Measurement("MIFR", "95.56") + Measurement("MAFR", maxFlow) +
           "<WaveformData>\n<Values>95.56,106.66</Values>\n</WaveformData>\n</ResultItem>\n</TestElement>\n</"
           "TavraDocument>\n";
}

}  // namespace

class Evidence : public DocumentFiles {};

// An INFR limit judges two values: its lower bound is held against the smallest instant flow and
// its upper bound against the largest, each in a row of its own. With a preset of 100, 25 % gives
// 75 and 125, and 5 % gives 105. The largest flow 131.50 is above both upper bounds, while the
// smallest, 95.56, stays above 75.
TEST_F(Evidence, EveryAppliedLimitIsPrintedWithTheValueItJudgedAndItsOwnVerdict) {
    // Two instant-flow limits (25 % and 5 %): the tighter one fails the largest instant flow.
    const QString path = Write(
        FlowDocument("<Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"5\" Lower=\"-5\"/>\n"
                     "<Limit Key=\"INFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"25\" Lower=\"-25\"/>\n"
                     "<Limit Key=\"INFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"5\"/>\n"
                     "<Limit Key=\"OERR\" Unit=\"%\" Formula=\"Y\" Upper=\"2\"/>\n",
                     "131.5"));
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(path, log);
    RecordingReport report;
    doc.Print(&report, {});
    const QList<QStringList> rows = report.Rows();
    // Looks up by label and upper bound together, since "Max instant flow" occurs once with 125.00
    // and once with 105.00. Without a match it returns an empty list, whose value() gives an empty
    // string, so the expectation fails instead of reading out of range.
    const auto find = [&](const QString& label, const QString& upper) {
        for (const QStringList& r : rows)
            if (r.size() >= 5 && r[0] == label && r[2] == upper) return r;
        return QStringList();
    };
    // Description | lower | upper | measured | verdict
    EXPECT_EQ(find("Mean flow", "105.00 ml/h").mid(0, 5),
              QStringList({"Mean flow", "95.00 ml/h", "105.00 ml/h", "101.11 ml/h", "passed"}));
    // The upper cell is empty here because the upper bound of the same limit is printed on the row
    // of the largest flow.
    EXPECT_EQ(find("Min instant flow", "").value(1), "75.00 ml/h");
    EXPECT_EQ(find("Min instant flow", "").value(3), "95.56 ml/h");
    EXPECT_EQ(find("Min instant flow", "").value(4), "passed");
    EXPECT_EQ(find("Max instant flow", "125.00 ml/h").value(3), "131.50 ml/h");
    EXPECT_EQ(find("Max instant flow", "125.00 ml/h").value(4), "failed");
    EXPECT_EQ(find("Max instant flow", "105.00 ml/h").value(4), "failed");
    // A limit on a key without a row of its own is printed too.
    bool overallError = false;
    // Either the descriptive label or the bare key counts, as the point is only that the row
    // exists.
    for (const QStringList& r : rows)
        overallError =
            overallError || r.value(0).contains("Overall percentage error") || r.value(0) == "OERR";
    EXPECT_TRUE(overallError);
}

TEST_F(Evidence, TheVerdictNamesTheStandardThatProducedIt) {
    // One percent around 100 allows 99 to 101, so the mean of 101.11 fails although the document
    // is stored as passed.
    const QByteArray xml = FlowDocument(
        "<Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"1\" Lower=\"-1\"/>\n", "101");
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(Write(xml), log);
    const auto element = std::dynamic_pointer_cast<dravo::CTestElement>(doc.Elements().first());
    // Stored before the standard was recorded.
    EXPECT_EQ(element->Result()->JudgedStandard(), "");
    // Printed before Reevaluate, which records the standard; afterwards the "not recorded" wording
    // could no longer be seen.
    RecordingReport old;
    doc.Print(&old, {});
    EXPECT_TRUE(old.paragraphs.join('\n').contains("limit standard not recorded"));

    // Judging again replaces the stored status 1 by 2 and notes "S" as the standard behind it.
    element->Reevaluate(tavra::HostDocument::StandardFor(element, "S"));
    EXPECT_EQ(element->Result()->Status(), 2);
    EXPECT_EQ(element->Result()->JudgedStandard(), "S");
    const QString saved = dir.filePath("saved.xml");
    doc.Save(saved);
    EXPECT_TRUE(Read(saved).contains("<ResultItem MTI=\"1\" Standard=\"S\">"));
    // A fresh document, so the standard's name can only come from the saved file and not from the
    // object judged above.
    tavra::HostDocument again;
    again.Load(saved, log);
    EXPECT_EQ(again.Elements().first()->Result()->JudgedStandard(), "S");
    RecordingReport report;
    again.Print(&report, {});
    EXPECT_TRUE(report.paragraphs.join('\n').contains("Overall result: FAILED, limit standard \"S\""));
}

TEST_F(Evidence, AResultWithNothingMeasuredIsNotEvaluated) {
    const QByteArray xml =
        QByteArray(kFlowHead) +
        "<ExpectedResult><Standard Name=\"S\"><Limit Key=\"MEFR\" Formula=\"Y\" Upper=\"1\"/></Standard>"
        "</ExpectedResult>\n<ResultItem><Status>1</Status><Measurement Key=\"MEFR\"><Description>20100::Mean "
        "flow</Description></Measurement></ResultItem></TestElement></TavraDocument>";
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(Write(xml), log);
    const auto element = std::dynamic_pointer_cast<dravo::CTestElement>(doc.Elements().first());
    // The mean flow has a description but no value, so the limit has nothing to judge. The stored
    // status 1 must therefore drop to 0, neither passed nor failed.
    element->Reevaluate(tavra::HostDocument::StandardFor(element, {}));
    EXPECT_EQ(element->Result()->Status(), 0);
}

TEST_F(Evidence, APartThatFailsToPrintIsReportedAndMarkedInTheReport) {
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(Write(FlowDocument("<Limit Key=\"MEFR\" Formula=\"Y\" Upper=\"200\"/>\n")), log);
    RecordingReport report;
    report.failOn = QStringLiteral("Max instant flow");  // the result table
    // Print reports a failing part through its return value and carries on, so the report still
    // receives the text that marks it as incomplete.
    const QStringList problems = doc.Print(&report, {});
    // An assertion rather than an expectation, because first() on an empty list is not allowed.
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems.first().contains("'Flow'")) << problems.first().toStdString();
    EXPECT_TRUE(problems.first().contains("ran out of paper")) << problems.first().toStdString();
    EXPECT_TRUE(report.paragraphs.join('\n').contains("INCOMPLETE"));
}

// Each value holds a character that could be taken for markup or a separator in row text:
// semicolon, braces, backslash or bar. The test looks for the whole value in the first cell of a
// row, so a value cut at such a character is not found.
TEST_F(Evidence, FreeTextStaysInItsCell) {
    tavra::HostDocument doc;
    doc.technician = QStringLiteral("A. Smith; B. Jones");
    doc.device = {
        QStringLiteral("Maker {X}"), QStringLiteral("VP\\Plus 200"), QStringLiteral("SN|004711"), {}};
    RecordingReport report;
    doc.Print(&report, {});
    QStringList values;
    for (const QStringList& r : report.Rows())
        values << r.value(0);
    EXPECT_TRUE(values.contains("A. Smith; B. Jones")) << values.join(" / ").toStdString();
    EXPECT_TRUE(values.contains("Maker {X}")) << values.join(" / ").toStdString();
    EXPECT_TRUE(values.contains("VP\\Plus 200")) << values.join(" / ").toStdString();
    EXPECT_TRUE(values.contains("SN|004711")) << values.join(" / ").toStdString();
}

TEST_F(Evidence, DamagedValuesAreRefusedWithLineAndReason) {
    const auto flowWith = [](const char* measurement, const char* limit = "") {
        return QByteArray(kFlowHead) + "<ExpectedResult><Standard Name=\"S\">" + limit +
               "</Standard></ExpectedResult>\n<ResultItem>\n" + measurement +
               "\n</ResultItem></TestElement></TavraDocument>";
    };
    const auto occlusionWith = [](const char* inner) {
        return QByteArray(
                   "<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"200\" "
                   "Name=\"Occl\">\n") +
               inner + "</TestElement></TavraDocument>";
    };
    // The numbers overstep different ranges: 1e400 is too large for a double, 1e39 fits a double
    // but not a float, and 3e9 is above the largest signed 32-bit integer, 2147483647. The umlaut
    // case declares no encoding, so it is read as UTF-8, where the byte FC is invalid.
    const struct {
        QByteArray xml;
        const char* expected;
    } cases[] = {
        {flowWith("<Measurement Key=\"MEFR\"><Value Type=\"1\">1e400</Value></Measurement>"),
         "line 7: test element 'Flow': measurement MEFR: <Value>1e400 is out of range"},
        {flowWith("<Measurement Key=\"MEFR\"><Value Type=\"1\">Infinity</Value></Measurement>"),
         "line 7: test element 'Flow': measurement MEFR: <Value>Infinity is "},
        {flowWith("<Measurement Key=\"MEFR\"><PresetValue>1e39</PresetValue></Measurement>"),
         "<PresetValue>1e39 is out of range"},
        {flowWith("<Measurement Key=\"MEFR\"><MaxValue>nan</MaxValue></Measurement>"), "<MaxValue>nan is "},
        {occlusionWith("<ResultItem><Measurement Key=\"ALTI\"><AverageValue>3e9</AverageValue></Measurement>"
                       "</ResultItem>"),
         "<AverageValue>3e9 is out of range for a time in seconds"},
        {occlusionWith("<ExpectedResult><Standard Name=\"S\">\n<Limit Key=\"ALTI\" Unit=\"hh:mm:ss\" "
                       "Upper=\"3e9\"/></Standard></ExpectedResult>"),
         "line 4: test element 'Occl': limit standard 'S', limit ALTI: Upper=\"3e9\" is out of range for a "
         "time"},
        {flowWith("", "<Limit Key=\"MEFR\" Upper=\"1e39\"/>"), "Upper=\"1e39\" is out of range"},
        {flowWith("", "<Limit Key=\"MEFR\" Formula=\"X+Y%\" Upper=\"1\"/>"),
         "Formula=\"X+Y%\" is not a known formula"},
        {flowWith("", "<Limit Key=\"MEFR\" Formula=\"x+y\" Upper=\"1\"/>"),
         "Formula=\"x+y\" is not a known formula"},
        {QByteArray(kFlowHead) + "<ResultItem/>\n<ResultItem/></TestElement></TavraDocument>",
         "line 6: test element 'Flow' has a second <ResultItem>"},
        {QByteArray(kFlowHead) + "<ExpectedResult/>\n<ExpectedResult/></TestElement></TavraDocument>",
         "line 6: test element 'Flow' has a second <ExpectedResult>"},
        {"<?xml version=\"1.0\"?>\n<TavraDocument Version=\"1\" Technician=\"M\xfcller\"/>",
         "line 2: the text is not valid UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"x-no-such\"?>\n<TavraDocument Version=\"1\"/>",
         "the encoding \"x-no-such\" is not supported"},
    };
    // The expected text is only a part of the message. Refusal returns an empty string for a
    // document that loads, so wrongly accepting one fails the check as well.
    for (const auto& c : cases) {
        const QString refusal = Refusal(c.xml);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.expected))) << refusal.toStdString() << "\n"
                                                                     << c.xml.constData();
    }
}

TEST_F(Evidence, DeclaredSingleByteEncodingsAreDecoded) {
    // The euro sign is byte 80 in windows-1252 and A4 in ISO-8859-15, so mixing up the tables
    // shows in the result. A hex escape runs on over every following hex digit: it ends before the
    // l of "ller", but a letter from a to f there would be swallowed.
    const struct {
        const char* encoding;
        QByteArray technician;
        const char* expected;
    } cases[] = {{"windows-1252", "M\xfcller \x80", "Müller €"},
                 {"ISO-8859-1", "M\xfcller", "Müller"},
                 {"ISO-8859-15", "M\xfcller \xa4", "Müller €"}};
    for (const auto& c : cases) {
        const QString path =
            Write(QByteArray("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                  "\"?>\n<TavraDocument Version=\"1\" Technician=\"" + c.technician + "\"/>");
        tavra::HostDocument doc;
        tavra::HostLog log;
        doc.Load(path, log);
        EXPECT_EQ(doc.technician, QString::fromUtf8(c.expected)) << c.encoding;
        const QString saved = dir.filePath("saved.xml");
        doc.Save(saved);
        // The name is looked for as UTF-8 bytes, whatever encoding the loaded file declared.
        EXPECT_TRUE(Read(saved).contains(QString::fromUtf8(c.expected).toUtf8())) << c.encoding;
    }
}

TEST_F(Evidence, WhatThisProgramDoesNotReadIsWrittenBackInItsPlace) {
    // Unknown attributes and elements are placed at each level: document, test element, result and
    // measurement. The unknown elements stand between known ones, so that losing their position
    // can be noticed and not just losing their text.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TavraDocument Version=\"1\" Title=\"T\" Technician=\"\" Created=\"\" Site=\"Ward 4\" "
        // A name the parser takes but a stricter check would not (found by fuzzing).
        "Si\xEF\xBB\xBFte=\"odd\">\n"
        "\t<Note>before the tests</Note>\n"
        "\t<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Description=\"\" "
        "Print=\"false\" Reviewer=\"K\">\n"
        "\t\t<PlugInData PlugIn=\"Dravo\" />\n"
        "\t\t<Attachment>scan.pdf</Attachment>\n"
        "\t\t<ResultItem Checked=\"yes\">\n"
        "\t\t\t<Status>1</Status>\n"
        "\t\t\t<Witness>B. Jones</Witness>\n"
        "\t\t\t<Measurement Key=\"MEFR\" Channel=\"2\">\n"
        "\t\t\t\t<Description>20100::Mean flow</Description>\n"
        "\t\t\t\t<Value Type=\"1\">10.5</Value>\n"
        "\t\t\t\t<Remark>steady</Remark>\n"
        "\t\t\t</Measurement>\n"
        "\t\t</ResultItem>\n"
        "\t</TestElement>\n"
        "</TavraDocument>\n";
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(Write(xml), log);
    EXPECT_FALSE(doc.Elements().first()->Filter()->Print());
    const QString once = dir.filePath("once.xml");
    doc.Save(once);
    const QByteArray saved = Read(once);
    // Lower-case "false" is understood on reading but written as "False", so the first save is not
    // expected to equal the source text.
    EXPECT_TRUE(saved.contains("Print=\"False\""));
    for (const char* kept : {"Site=\"Ward 4\"", "Si\xEF\xBB\xBFte=\"odd\"", "Reviewer=\"K\"",
                             "Checked=\"yes\"", "Channel=\"2\""})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.constData();
    // Both texts must be present. indexOf gives -1 for a missing one, which would otherwise count
    // as standing before the other.
    const auto before = [&](const char* a, const char* b) {
        return saved.indexOf(a) >= 0 && saved.indexOf(b) >= 0 && saved.indexOf(a) < saved.indexOf(b);
    };
    EXPECT_TRUE(before("<Note>", "<TestElement")) << saved.constData();
    EXPECT_TRUE(before("<PlugInData", "<Attachment>scan.pdf</Attachment>")) << saved.constData();
    EXPECT_TRUE(before("<Attachment>", "<ResultItem")) << saved.constData();
    EXPECT_TRUE(before("<Status>", "<Witness>B. Jones</Witness>")) << saved.constData();
    EXPECT_TRUE(before("<Witness>", "<Measurement")) << saved.constData();
    EXPECT_TRUE(before("<Value", "<Remark>steady</Remark>")) << saved.constData();

    // A second round changes nothing.
    tavra::HostDocument again;
    // Reads the first save, not the source, since the first save may normalise spelling. From then
    // on the bytes must stay the same.
    again.Load(once, log);
    const QString twice = dir.filePath("twice.xml");
    again.Save(twice);
    EXPECT_EQ(Read(twice), saved);
}

// Times an older file holds without an offset: it loads (even with a time Berlin's clocks skip in
// spring), prints them as written with "offset not recorded" in the reader's language, and a save
// writes them back as they were, no offset made up for them.
TEST_F(Evidence, TimesStoredWithoutAnOffsetPrintAsNotRecordedAndAreSavedAsTheyWere) {
    // In this zone the clocks go from 02:00 to 03:00 on 28 March 2027, so the creation time 02:30
    // does not exist there, and the test's start and end lie on either side of the jump. Any
    // conversion through local time could move them. The zone is set before the load so that
    // reading is covered too.
    const ScopedTimeZone zone("Europe/Berlin");
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TavraDocument Version=\"1\" Title=\"T\" Technician=\"Tech\" Created=\"2027-03-28T02:30:00\">\n"
        "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Description=\"\" "
        "Print=\"True\">\n<PlugInData PlugIn=\"Dravo\"><FlowRate>100</FlowRate></PlugInData>\n"
        "<ResultItem MTI=\"1\" Started=\"2027-03-28T01:40:00\" "
        "Ended=\"2027-03-28T03:41:05\"><Status>1</Status>\n" +
        Measurement("MEFR", "101.11") + "</ResultItem>\n</TestElement>\n</TavraDocument>\n";
    tavra::HostDocument doc;
    tavra::HostLog log;
    ASSERT_NO_THROW(doc.Load(Write(xml), log));

    const struct {
        const char* language;
        const char* created;
        const char* performed;
    } cases[] = {
        {"English", "28/03/2027 02:30 (offset not recorded)",
         "Performed: 28/03/2027 01:40:00 (offset not recorded) – 03:41:05 (offset not recorded)"},
        {"Deutsch", "28.03.2027 02:30 (Zeitzone nicht erfasst)",
         "Durchgeführt: 28.03.2027 01:40:00 (Zeitzone nicht erfasst) – 03:41:05 (Zeitzone nicht erfasst)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The wording is chosen when printing, so the document loaded once serves both languages.
        tavra::host().language().setLanguage(QLatin1String(c.language));
        RecordingReport report;
        doc.Print(&report, {});
        bool created = false;
        for (const QStringList& row : report.Rows())
            created = created || row.contains(QString::fromUtf8(c.created));
        EXPECT_TRUE(created) << c.created;
        EXPECT_TRUE(report.paragraphs.contains(QString::fromUtf8(c.performed)))
            << report.paragraphs.join(u'\n').toStdString();
    }
    // The language belongs to the shared host and not to the document, so it is set back before
    // going on.
    tavra::host().language().setLanguage(QStringLiteral("English"));

    const QString saved = dir.filePath("saved.xml");
    // Saved after both prints, which also shows that printing leaves the stored times alone.
    doc.Save(saved);
    const QByteArray written = Read(saved);
    for (const char* kept : {"Created=\"2027-03-28T02:30:00\"", "Started=\"2027-03-28T01:40:00\"",
                             "Ended=\"2027-03-28T03:41:05\""})
        EXPECT_TRUE(written.contains(kept)) << kept << "\n" << written.constData();
}

TEST_F(Evidence, ASaveThatFailsNamesThePathOnce) {
    tavra::HostDocument doc;
    // The folder is never created, so the file cannot be opened for writing.
    const QString path = dir.filePath("missing-folder/doc.xml");
    try {
        doc.Save(path);
        ADD_FAILURE() << "saved";
    } catch (const tavra::HostError& e) {
        // Exactly one occurrence: zero would leave the reader without the path, two would mean
        // that it was added again on the way up.
        EXPECT_EQ(e.detail().count(path), 1) << e.detail().toStdString();
    }
}

namespace {

// Load, save, load, save: the two saves are byte for byte the same, and the limit rows printed for
// every element agree with its status (a failed row exactly when the element failed).
void CheckRoundTripAndVerdicts(const QString& path, const QString& work) {
    tavra::HostLog log;
    tavra::HostDocument first;
    first.Load(path, log);
    const QString once = work + "/once.xml";
    const QString twice = work + "/twice.xml";
    first.Save(once);
    tavra::HostDocument second;
    second.Load(once, log);
    second.Save(twice);
    QFile a(once), b(twice);
    // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compares the two saves with each other and not with the source file, whose layout may differ
    // from what Save writes.
    EXPECT_EQ(a.readAll(), b.readAll()) << path.toStdString();

    // The empty name keeps the stored verdicts, while "Strict" judges every element again before
    // printing. The document is loaded anew for each pass, so nothing from one judgement reaches
    // the next.
    for (const QString& standard : {QString(), QStringLiteral("Strict")}) {
        tavra::HostDocument doc;
        doc.Load(path, log);
        for (const auto& element : doc.Elements()) {
            if (!standard.isEmpty())
                std::dynamic_pointer_cast<dravo::CTestElement>(element)->Reevaluate(
                    tavra::HostDocument::StandardFor(element, standard));
        }
        RecordingReport report;
        doc.Print(&report, standard);
        // The limit tables, in element order (the summary's table comes first and has no "Limits:").
        QList<RecordingReport::Table> limitTables;
        for (const auto& t : report.tables)
            if (t.heading.contains("Limits:")) limitTables << t;
        const auto elements = doc.Elements();
        // Tables and elements are paired by index below, so unequal counts would compare an
        // element with another's limits or read past the end.
        ASSERT_EQ(limitTables.size(), elements.size()) << path.toStdString();
        for (int i = 0; i < elements.size(); ++i) {
            // An element without a result counts as 0, not evaluated, and so must show no failed
            // row.
            const int status = elements[i]->Result() ? elements[i]->Result()->Status() : 0;
            const auto rows = tavra::reporttable::ParseRows(limitTables[i].rows, 7);
            int failedRows = 0, judgedRows = 0;
            for (const auto& r : rows) {
                // The verdict is at index 5 of these parsed rows, whereas Rows() in the cases
                // above has it at index 4. The word is compared in English, so the host must be
                // set to English.
                const QString verdict = tavra::reporttable::PlainText(r[5]);
                failedRows += verdict == "failed";
                judgedRows += !verdict.isEmpty();
            }
            // Holds in both directions: a failed row needs a failed element, and a failed element
            // needs a row that explains it.
            EXPECT_EQ(failedRows > 0, status == 2)
                << path.toStdString() << " element " << i << " " << standard.toStdString();
            // A pass must rest on at least one limit that was really judged; a table of empty
            // verdicts is not enough.
            if (status == 1) {
                EXPECT_GT(judgedRows, 0);
            }
        }
    }
}

}  // namespace

TEST_F(Evidence, TheSampleDocumentSurvivesRoundTripsAndItsLimitRowsAgreeWithItsVerdicts) {
    CheckRoundTripAndVerdicts(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"),
                              dir.path());
}

TEST_F(Evidence, AGroupOfThreeOcclusionTestsIsNeverSplitAcrossPages) {
    // The page check reads the PDF through an external tool, so the test is skipped where it is
    // not installed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
    QByteArray tests;
    for (int n = 1; n <= 60; ++n) {
        tests += "<TestResult TestNO=\"" + QByteArray::number(n) + "\">";
        for (const char* key : {"ALPR", "ALTI", "BOLU", "STPR"}) {
            tests += QByteArray("<Measurement Key=\"") + key + "\"><Value Type=\"" +
                     (QByteArray(key) == "ALTI" ? "4" : "1") + "\">" + QByteArray::number(300 + n) +
                     "</Value><ValueFormat>0.00</ValueFormat></Measurement>";
        }
        tests += "</TestResult>\n";
    }
    // The count in TENO must equal the 60 tests built above, because a series whose count differs
    // from its stored tests contradicts itself.
    const QByteArray xml =
        "<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"200\" Name=\"Occl\">\n"
        "<ResultItem><Status>1</Status><Measurement Key=\"TENO\"><Value Type=\"1\">60</Value>"
        "</Measurement><ResultArchive>\n" +
        tests + "</ResultArchive></ResultItem></TestElement></TavraDocument>";
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(Write(xml), log);
    // Uses the real report instead of the recorder, since page breaks exist only once the text is
    // laid out.
    tavra::Report report;
    doc.Print(&report, {});
    const QString pdf = dir.filePath("series.pdf");
    report.Finish(pdf);
    // The series has to run over several pages, otherwise no group would ever meet a page break.
    ASSERT_GT(report.PageCount(), 3);
    int groupsSeen = 0;
    for (int page = 2; page <= report.PageCount(); ++page) {
        QProcess p;
        // The same first and last page extracts one page at a time, and the closing dash sends the
        // text to standard output.
        p.start("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        const qsizetype firstValues = text.indexOf("Alarm pressure");
        if (firstValues < 0) continue;
        // Every page the series runs on starts its rows with a group's "Test #" heading, and every
        // group on it is whole: as many "Test #1..." headings as "Stop pressure" rows.
        EXPECT_GE(firstValues, text.indexOf("Test #")) << "page " << page;
        // indexOf gives -1 for a missing heading, which the comparison above would accept, so its
        // presence is checked separately.
        EXPECT_GE(text.indexOf("Test #"), 0) << "page " << page;
        const qsizetype headings = text.count(QRegularExpression("Actual values:"));
        // The block of maximum and mean values has a "Stop pressure" row but no "Actual values:"
        // heading, so its row is taken off. Five such rows on a page with that block mean four
        // groups.
        const qsizetype maxMeanRows = text.contains("Max/mean values:") ? 1 : 0;
        EXPECT_EQ(headings, text.count("Stop pressure") - maxMeanRows) << "page " << page;
        groupsSeen += static_cast<int>(headings);
    }
    // Sixty tests in groups of three make 20. The total also proves that no group was lost on page
    // 1 or on a page the loop passed over.
    EXPECT_EQ(groupsSeen, 20);
}

// The helper casts every element to dravo::CTestElement to judge it again, so this file, like the
// sample above, may hold only elements of that class.
TEST_F(Evidence, TheDemoDocumentSurvivesRoundTripsAndItsLimitRowsAgreeWithItsVerdicts) {
    // Written by `tavra demo` against the simulated analyser.
    CheckRoundTripAndVerdicts(QStringLiteral(TAVRA_SOURCE_DIR "/tests/document/data/demo.xml"), dir.path());
}
