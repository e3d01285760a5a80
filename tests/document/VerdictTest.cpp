// A verdict means what it says: nothing passes that was judged against nothing, a stored verdict the
// document's own limits contradict is never printed as the certificate's, every test of an
// occlusion series is judged, and the summary page, the rows and the overall result agree.
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "DocumentFiles.h"
#include "RecordingReport.h"

#include "tavra/HostDocument.h"
#include "tavra/Judgement.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns the document's start with the root element still open, so the caller has to append the
// closing tag; Document does that, and the date test does it by hand. The date goes in as given,
// so a test can plant an invalid one.
QByteArray Head(const char* created = "2026-12-13T10:00:00") {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" Title=\"T\" "
               "Technician=\"Tech\" Created=\"") +
           created + "\">\n<Device SerialNo=\"SN-1\" AssetNo=\"A-7\"/>\n";
}

// Builds one flow test element. standards is inserted as it stands, so it must be empty or a
// complete ExpectedResult block. A null judgedBy leaves the Standard attribute out altogether,
// which is how a verdict stored without any standard is made; a null values uses four ordinary
// samples.
QByteArray Flow(const char* name, const QByteArray& standards, const char* stored, const char* judgedBy,
                const char* mean, const char* print = "True", const char* values = nullptr) {
    QByteArray m;
    const auto measurement = [&](const char* key, const char* description, const char* value) {
        m += QByteArray("<Measurement Key=\"") + key + "\"><Description>" + description +
             "</Description><PresetValue>100</PresetValue><Value Type=\"1\">" + value +
             "</Value><ValueFormat># ##0.00</ValueFormat><Unit>ml/h</Unit><Status>0</Status></Measurement>\n";
    };
    // Figures that agree with each other: the instant flows around the mean, every interval there.
    const double x = QByteArray(mean).toDouble();
    measurement("MEFR", "20100::Mean flow", mean);
    measurement("MIFR", "20101::Min instant flow", QByteArray::number(x - 4).constData());
    measurement("MAFR", "20102::Max instant flow", QByteArray::number(x + 4).constData());
    const QByteArray waveform = QByteArray("<WaveformData>\n<Values>") +
                                (values ? values : "100,101,99,100") + "</Values>\n</WaveformData>\n";
    return QByteArray("<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"") + name + "\" Name=\"" + name +
           "\" Description=\"\" Print=\"" + print +
           "\">\n<PlugInData PlugIn=\"Dravo\"><TestTime>120</TestTime><FlowRate>100</FlowRate>"
           "<InterrogationTime>30</InterrogationTime></PlugInData>\n" +
           standards + "<ResultItem MTI=\"1\"" +
           (judgedBy ? QByteArray(" Standard=\"") + judgedBy + "\"" : QByteArray()) + "><Status>" + stored +
           "</Status>\n" + m + waveform + "</ResultItem>\n</TestElement>\n";
}

// The bounds are percentages of the preset, which Flow fixes at 100 ml/h. Upper 5 and Lower -5
// therefore mean 105 and 95, so a mean of 101 passes and 120 fails. Several of these can be joined
// inside one ExpectedResult.
QByteArray MeanFlowStandard(const char* name, const char* upper, const char* lower) {
    return QByteArray("<Standard Name=\"") + name + "\" Description=\"\"><Limit Key=\"MEFR\" Unit=\"ml/h\" " +
           "Formula=\"X+(X*Y%)\" Upper=\"" + upper + "\" Lower=\"" + lower + "\"/></Standard>\n";
}

// An occlusion series of alarm pressures (and alarm times), judged against an upper alarm-pressure
// limit; the stored means are the series' own.
QByteArray Occlusion(const QList<std::pair<double, double>>& tests, const char* upperPressure,
                     const char* stored, const char* boluLimit = "") {
    // The list must hold at least one test: the means divide by its size, and the last test
    // supplies the values written at the top level.
    double sumP = 0, sumT = 0;
    for (const auto& [p, t] : tests) {
        sumP += p;
        sumT += t;
    }
    const auto num = [](double v) { return QByteArray::number(v, 'g', 10); };
    const auto measurement = [&](const char* key, const char* description, double value, double mean,
                                 const char* unit, const char* format, int type) {
        // Value and AverageValue are separate so that the result's own measurement can hold the
        // last test's value beside the mean of the series, while an archived test carries its
        // single value in both. An empty format leaves ValueFormat out, as for the alarm time.
        return QByteArray("<Measurement Key=\"") + key + "\"><Description>" + description +
               "</Description><Value Type=\"" + QByteArray::number(type) + "\">" + num(value) +
               "</Value><AverageValue>" + num(mean) + "</AverageValue>" +
               (format[0] ? QByteArray("<ValueFormat>") + format + "</ValueFormat>" : QByteArray()) +
               "<Unit>" + unit + "</Unit><Status>0</Status></Measurement>\n";
    };
    const double n = static_cast<double>(tests.size());
    QByteArray archive = "<ResultArchive>\n";
    int number = 0;
    for (const auto& [p, t] : tests) {
        archive += "<TestResult TestNO=\"" + QByteArray::number(++number) + "\">" +
                   measurement("ALPR", "20120::Alarm pressure", p, p, "mmHg", "# ##0.00", 1) +
                   measurement("ALTI", "20121::Alarm time", t, t, "hh:mm:ss", "", 4) +
                   measurement("BOLU", "20122::Bolus", 0.4, 0.4, "ml", "0.00", 1) + "</TestResult>\n";
    }
    archive += "</ResultArchive>\n";
    // An empty upperPressure leaves the Upper attribute out, so the alarm pressure has a limit
    // entry that bounds nothing. The alarm time keeps its bound of 3600 in each document built
    // here, so such a series can still be judged. boluLimit works differently: it is raw attribute
    // text and needs its own leading space.
    return QByteArray(
               "<TestElement PlugInID=\"Dravo\" TestID=\"200\" ID=\"o1\" Name=\"Occlusion\" Description=\"\" "
               "Print=\"True\">\n<PlugInData PlugIn=\"Dravo\"><FlowRate>25</FlowRate></PlugInData>\n"
               "<ExpectedResult><Standard Name=\"Default\" Description=\"\">"
               "<Limit Key=\"ALPR\" Unit=\"mmHg\" Formula=\"\"") +
           (upperPressure[0] ? QByteArray(" Upper=\"") + upperPressure + "\"" : QByteArray()) +
           "/><Limit Key=\"ALTI\" Unit=\"hh:mm:ss\" Formula=\"\" Upper=\"3600\"/><Limit Key=\"BOLU\" "
           "Unit=\"ml\" "
           "Formula=\"\"" +
           boluLimit + "/></Standard></ExpectedResult>\n<ResultItem MTI=\"1\" Standard=\"Default\"><Status>" +
           stored + "</Status>\n" +
           "<Measurement Key=\"TENO\"><Description>20124::Performed tests</Description><Value Type=\"1\">" +
           QByteArray::number(tests.size()) +
           "</Value><ValueFormat>0</ValueFormat><Status>0</Status></Measurement>\n" +
           measurement("ALPR", "20120::Alarm pressure", tests.last().first, sumP / n, "mmHg", "# ##0.00", 1) +
           measurement("ALTI", "20121::Alarm time", tests.last().second, sumT / n, "hh:mm:ss", "", 4) +
           measurement("BOLU", "20122::Bolus", 0.4, 0.4, "ml", "0.00", 1) + archive +
           "</ResultItem>\n</TestElement>\n";
}

QByteArray Document(const QByteArray& elements) {
    return Head() + elements + "</TavraDocument>\n";
}

}  // namespace

class Verdicts : public DocumentFiles {
protected:
    // The summary row of the test named `name`, and the report's text in one string.
    static QStringList SummaryRow(const RecordingReport& report, const QString& name) {
        // Takes the first row in the report whose first cell begins with the name, so a suffix
        // such as "(not printed in detail)" does not hide it. No match gives an empty list, which
        // is why callers assert the size before they index into the row.
        for (const QStringList& row : report.Rows())
            if (!row.isEmpty() && row.first().startsWith(name)) return row;
        return {};
    }
    // Rows of the limit tables only: description | lower | upper | measured | verdict.
    static QList<QStringList> LimitRows(const RecordingReport& report) {
        QList<QStringList> out;
        for (const RecordingReport::Table& t : report.tables) {
            if (!t.heading.contains(QStringLiteral("Limits:"))) continue;
            RecordingReport one;
            one.tables.append(t);
            out += one.Rows();
        }
        return out;
    }
    static QString AllText(const RecordingReport& report) {
        QString text = report.paragraphs.join(QLatin1Char('\n'));
        for (const QStringList& row : report.Rows())
            text += QLatin1Char('\n') + row.join(QLatin1Char('|'));
        return text;
    }
};

// Each case: a document, the verdict that counts and whether the stored one is contradicted.
TEST_F(Verdicts, TheVerdictThatCountsIsTheOneTheDocumentsLimitsSupport) {
    using tavra::Verdict;
    struct Case {
        const char* what;
        QByteArray element;
        Verdict certified;
        bool conflict;
    };
    const QByteArray def = MeanFlowStandard("Default", "5", "-5");
    // With def the mean may run from 95 to 105. Stored passed with 120 becomes Failed, but stored
    // failed with 101 becomes NotJudged and not Passed: the limits can withdraw a failure without
    // turning it into a pass. In the series, 505.3 exceeds 503 while 500.3 does not; without a
    // pressure bound, alarm times of 40 and 41 under 3600 still support the pass.
    const Case cases[] = {
        {"stored passed without any standard", Flow("f", "", "1", nullptr, "101"), Verdict::NotJudged, true},
        {"a standard that bounds nothing",
         Flow("f",
              "<ExpectedResult><Standard Name=\"Empty\" Description=\"\">"
              "<Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"\"/></Standard>"
              "</ExpectedResult>\n",
              "1", "Empty", "101"),
         Verdict::NotJudged, true},
        {"stored passed, mean outside its limits",
         Flow("f", "<ExpectedResult>" + def + "</ExpectedResult>\n", "1", "Default", "120"), Verdict::Failed,
         true},
        {"stored failed, mean inside",
         Flow("f", "<ExpectedResult>" + def + "</ExpectedResult>\n", "2", "Default", "101"),
         Verdict::NotJudged, true},
        {"stored passed and inside",
         Flow("f", "<ExpectedResult>" + def + "</ExpectedResult>\n", "1", "Default", "101"), Verdict::Passed,
         false},
        {"recorded against a standard the document lacks",
         Flow("f", "<ExpectedResult>" + def + "</ExpectedResult>\n", "1", "Strict", "101"),
         Verdict::NotJudged, true},
        {"one occlusion of three above the alarm limit",
         Occlusion({{492.0, 40.0}, {498.8, 41.0}, {505.3, 42.0}}, "503", "1"), Verdict::Failed, true},
        {"every occlusion inside", Occlusion({{492.0, 40.0}, {498.8, 41.0}, {500.3, 42.0}}, "503", "1"),
         Verdict::Passed, false},
        {"an occlusion series without an applied bound but the alarm time",
         Occlusion({{492.0, 40.0}, {498.8, 41.0}}, "", "1"), Verdict::Passed, false},
        {"stored aborted stays aborted", Occlusion({{492.0, 40.0}}, "503", "3"), Verdict::Aborted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = Load(Document(c.element));
        ASSERT_EQ(doc->Elements().size(), 1);
        const tavra::Assessment a = tavra::Assess(doc->Elements().first());
        EXPECT_EQ(a.Certified(), c.certified) << tavra::VerdictKey(a.Certified()).toStdString();
        EXPECT_EQ(a.Conflict(), c.conflict);
        // A reason must be given exactly when there is something to explain: a conflict or a
        // standard that is missing. An ordinary verdict carries no note.
        EXPECT_EQ(a.Note().isEmpty(), !c.conflict && !a.standardMissing) << a.Note().toStdString();
        // With a single test the overall result has to follow it. Comparing the two truth values
        // also covers NotJudged and Aborted, for which the overall result must be neither Passed
        // nor Failed.
        EXPECT_EQ(doc->Overall() == tavra::HostDocument::Verdict::Passed, c.certified == Verdict::Passed);
        EXPECT_EQ(doc->Overall() == tavra::HostDocument::Verdict::Failed, c.certified == Verdict::Failed);
    }
}

TEST_F(Verdicts, EveryPageSaysTheSameVerdictAndNamesWhyTheStoredOneDoesNotStand) {
    const auto doc = Load(Document(
        Flow("Flow", "<ExpectedResult>" + MeanFlowStandard("Default", "5", "-5") + "</ExpectedResult>\n", "1",
             "Default", "120")));
    RecordingReport report;
    doc->Print(&report, {});
    const QStringList summary = SummaryRow(report, QStringLiteral("Flow"));
    ASSERT_GE(summary.size(), 3);
    EXPECT_TRUE(summary.at(2).startsWith(QStringLiteral("FAILED"))) << summary.join('|').toStdString();
    EXPECT_TRUE(summary.at(2).contains(QStringLiteral(
        "stored PASSED; the limits in this document fail it; the stored verdict does not stand")));
    const QString text = AllText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("Overall result: FAILED"))) << text.toStdString();
    // The Flow element gives no time at which the test was run, and the report must say so instead
    // of borrowing the document's Created date.
    EXPECT_TRUE(text.contains(QStringLiteral("Performed: not recorded"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Overall result: PASSED"))) << text.toStdString();
    EXPECT_TRUE(report.headings().contains(QStringLiteral("Overall verdict of this document: FAILED")));
}

// The mean of the series, 498.7, is under the limit of 503; only the third pressure, 505.3, is
// above it. Judging the mean alone would pass this document, so each level is checked: the series
// flags, the measurement status, the marks of the tests and the printed row.
TEST_F(Verdicts, AnOcclusionSeriesIsJudgedTestByTestAndItsWorstValueIsNamed) {
    const auto doc = Load(Document(Occlusion({{492.0, 40.0}, {498.8, 41.0}, {505.3, 42.0}}, "503", "1")));
    const auto element = doc->Elements().first();
    // Judged before Reevaluate runs below, because that call overwrites the stored status. The
    // second member of each series entry is true for a test outside its limits.
    const tavra::Judgement j = tavra::Judge(
        element->Result().get(), tavra::StoredStandard(element->Result().get(), element->Limits(), nullptr));
    ASSERT_EQ(j.series.size(), 3);
    EXPECT_FALSE(j.series.at(0).second);
    EXPECT_FALSE(j.series.at(1).second);
    EXPECT_TRUE(j.series.at(2).second);
    // Judged again by the plug-in: failed, its alarm pressure marked failed (though its mean is
    // inside), and the third test marked as the one outside.
    const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element);
    ASSERT_TRUE(own);
    // The empty name asks for no particular standard; the document holds just Default. The call
    // changes the element in place, so the status goes from the stored 1 to 2, and the report
    // printed further down shows the new state.
    own->Reevaluate(tavra::HostDocument::StandardFor(element, {}));
    EXPECT_EQ(element->Result()->Status(), 2);
    EXPECT_EQ(element->Result()->Measurement(QStringLiteral("ALPR"))->Status(), 2);
    EXPECT_EQ(element->Result()->Measurement(QStringLiteral("BOLU"))->Status(), 0);  // no limit
    const auto occlusion = std::dynamic_pointer_cast<dravo::CResultOcclusion>(element->Result());
    ASSERT_TRUE(occlusion && occlusion->PerformedTests());
    QList<int> marks;
    for (const auto& t : occlusion->PerformedTests()->NewEnum())
        marks << t->Item(QStringLiteral("ALPR"))->Status();
    EXPECT_EQ(marks, (QList<int>{1, 1, 2}));
    RecordingReport report;
    doc->Print(&report, {});
    // The loop skips rows that do not fit, so without this flag a report lacking the row would
    // pass with no check made.
    bool seen = false;
    for (const QStringList& row : LimitRows(report)) {
        if (row.size() < 5 || !row.first().contains(QStringLiteral("Alarm pressure"))) continue;
        if (row.at(2).isEmpty() && row.at(4) == QStringLiteral("no limit")) continue;
        if (row.at(2) != QStringLiteral("503.00 mmHg")) continue;
        seen = true;
        EXPECT_EQ(row.at(3), QStringLiteral("highest 505.30, mean 498.70 mmHg"));
        EXPECT_EQ(row.at(4), QStringLiteral("failed: test 3"));
    }
    EXPECT_TRUE(seen) << AllText(report).toStdString();
    // The summary's key figure names the worst alarm too.
    const QStringList summary = SummaryRow(report, QStringLiteral("Occlusion"));
    ASSERT_EQ(summary.size(), 4);
    EXPECT_EQ(summary.at(3), QStringLiteral("3 tests, alarm pressure highest 505.30 mmHg, mean 498.70 mmHg"));
}

TEST_F(Verdicts, RowsWithoutABoundSayNoLimitAndHiddenDigitsAreShownWhereTheyDecide) {
    // Alarm pressure and bolus without a bound; an alarm time just over its hour.
    const auto occlusion = Load(Document(Occlusion({{492.0, 3600.4}}, "", "2")));
    RecordingReport report;
    occlusion->Print(&report, {});
    int noLimit = 0;
    bool time = false;
    for (const QStringList& row : LimitRows(report)) {
        if (row.size() < 5) continue;
        if (row.first().contains(QStringLiteral("Alarm pressure")) ||
            row.first().contains(QStringLiteral("Bolus"))) {
            EXPECT_EQ(row.at(4), QStringLiteral("no limit")) << row.join('|').toStdString();
            noLimit += row.at(4) == QStringLiteral("no limit");
        }
        // The alarm time exceeds its bound by 0.4 s. In whole seconds both cells would read
        // 01:00:00, so both are expected with tenths. Rows with an empty upper cell are passed
        // over.
        if (row.first().contains(QStringLiteral("Alarm time")) && !row.at(2).isEmpty()) {
            time = true;
            EXPECT_EQ(row.at(2), QStringLiteral("01:00:00.0 hh:mm:ss"));
            EXPECT_EQ(row.at(3), QStringLiteral("highest 01:00:00.4, mean 01:00:00.4 hh:mm:ss"));
            EXPECT_EQ(row.at(4), QStringLiteral("failed: test 1"));
        }
    }
    EXPECT_EQ(noLimit, 2);
    EXPECT_TRUE(time) << AllText(report).toStdString();

    // The upper bound is 105 and the value format has two decimals, which would show 105.004 as
    // 105.00 beside a failed verdict. Both figures are therefore expected with a third decimal.
    const auto flow = Load(Document(
        Flow("Flow", "<ExpectedResult>" + MeanFlowStandard("Default", "5", "-5") + "</ExpectedResult>\n", "2",
             "Default", "105.004")));
    RecordingReport flowReport;
    flow->Print(&flowReport, {});
    bool mean = false;
    for (const QStringList& row : LimitRows(flowReport)) {
        if (row.size() >= 5 && row.first() == QStringLiteral("Mean flow")) {
            mean = true;
            EXPECT_EQ(row.at(2), QStringLiteral("105.000 ml/h"));
            EXPECT_EQ(row.at(3), QStringLiteral("105.004 ml/h"));
            EXPECT_EQ(row.at(4), QStringLiteral("failed"));
        }
    }
    EXPECT_TRUE(mean) << AllText(flowReport).toStdString();
}

TEST_F(Verdicts, ADisplayStandardNeverReplacesTheStoredVerdictOnTheSummary) {
    // Default allows 75 to 125 and Strict 99 to 101, so a mean of 110 passes the one and fails the
    // other. The stored failure was judged against Strict, while the report is asked to display
    // against Default.
    const QByteArray standards = "<ExpectedResult>" + MeanFlowStandard("Default", "25", "-25") +
                                 MeanFlowStandard("Strict", "1", "-1") + "</ExpectedResult>\n";
    const auto doc = Load(Document(Flow("Flow", standards, "2", "Strict", "110")));
    RecordingReport report;
    doc->Print(&report, QStringLiteral("Default"));
    const QStringList summary = SummaryRow(report, QStringLiteral("Flow"));
    ASSERT_GE(summary.size(), 3);
    // The standard column keeps the one behind the stored verdict. The display standard appears in
    // the verdict text, and neither the overall result nor its heading follows it.
    EXPECT_EQ(summary.at(1), QStringLiteral("Strict"));
    EXPECT_EQ(
        summary.at(2),
        QStringLiteral("judged for display against Default: PASSED; the stored verdict is FAILED (Strict)"));
    EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::Failed);
    EXPECT_TRUE(report.headings().contains(QStringLiteral("Overall verdict of this document: FAILED")));
}

TEST_F(Verdicts, ATestNotPrintedInDetailStillCountsOnTheSummary) {
    const QByteArray standards =
        "<ExpectedResult>" + MeanFlowStandard("Default", "5", "-5") + "</ExpectedResult>\n";
    // Two elements: one that passes at 101 and is printed, one that fails at 120 with Print set to
    // False. If the summary left out the second, the document would appear to have passed.
    const auto doc = Load(Document(Flow("Shown", standards, "1", "Default", "101") +
                                   Flow("Hidden", standards, "2", "Default", "120", "False")));
    RecordingReport report;
    doc->Print(&report, {});
    const QStringList hidden = SummaryRow(report, QStringLiteral("Hidden"));
    ASSERT_GE(hidden.size(), 3);
    EXPECT_EQ(hidden.at(0), QStringLiteral("Hidden (not printed in detail)"));
    EXPECT_EQ(hidden.at(2), QStringLiteral("FAILED"));
    EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::Failed);
}

TEST_F(Verdicts, DamagedSamplesAndDatesAreRefusedWithLineAndReason) {
    const QByteArray standards =
        "<ExpectedResult>" + MeanFlowStandard("Default", "5", "-5") + "</ExpectedResult>\n";
    // The bad sample is the second in each list, so the message must name sample 2. nan and inf
    // are here because Qt's own number parsing accepts them, and the empty entry between two
    // commas counts as a sample instead of being skipped.
    for (const char* bad : {"100,nan,100", "100,inf", "100,abc", "100,,100"}) {
        SCOPED_TRACE(bad);
        const QString why = Refusal(Document(Flow("Flow", standards, "1", "Default", "101", "True", bad)));
        EXPECT_TRUE(why.contains(QStringLiteral("flow sample 2"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("is not a finite number"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("line "))) << why.toStdString();
    }
    // The opposite case: a space after the comma, decimals and an exponent are valid. An empty
    // reason from Refusal means the document was accepted.
    EXPECT_TRUE(
        Refusal(Document(Flow("Flow", standards, "1", "Default", "101", "True", "100, 99.5,1e2"))).isEmpty());
    const QString date = Refusal(Head("yesterday") + "</TavraDocument>\n");
    EXPECT_TRUE(date.contains(QStringLiteral("Created=\"yesterday\" is not a date"))) << date.toStdString();
}

// A test's status as the archive keeps it reads back as the verdict it was stored from, for every
// verdict the archive keeps; a status it never writes is "not run", never a verdict of a test.
TEST(ArchivedStatus, ReadsBackAsTheVerdictItWasStoredFrom) {
    using tavra::Verdict;
    // Goes through both conversions, StatusOf and then VerdictOfRecord. They have to stay inverse
    // to each other for these five verdicts, or a stored test would come back with another
    // meaning.
    for (Verdict v :
         {Verdict::NotJudged, Verdict::Passed, Verdict::Failed, Verdict::Aborted, Verdict::NotCertifiable})
        EXPECT_EQ(tavra::VerdictOfRecord(tavra::StatusOf(v)), v) << tavra::VerdictKey(v).toStdString();
    // Fixes the numbers themselves, which the round trip above cannot do: swapping two codes in
    // both directions would still pass there. Values outside 0 to 4, on either side, read as "not
    // run".
    const struct {
        int status;
        const char* words;
    } cases[] = {{-1, "not run"}, {0, "not judged"},      {1, "passed"},  {2, "failed"},
                 {3, "aborted"},  {4, "not certifiable"}, {5, "not run"}, {-2, "not run"}};
    for (const auto& c : cases)
        EXPECT_EQ(tavra::VerdictKey(tavra::VerdictOfRecord(c.status)), QLatin1String(c.words)) << c.status;
}
