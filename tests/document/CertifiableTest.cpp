// A certificate is the measurement: a result whose own figures contradict each other, a series
// stored without its tests' own values, or a pump nobody identified is never certified, and the
// page names who tested and when from the tests themselves.
#include "DocumentFiles.h"
#include "RecordingReport.h"

#include "tavra/HostDocument.h"
#include "tavra/Judgement.h"

#include <QRegularExpression>

namespace {

using tavra::Verdict;

// A flow test of 120 s at 100 ml/h in 30 s intervals (four samples), stored as passed against a
// +-5 % mean-flow limit; `edit` changes the text before it is read.
QByteArray FlowDocument(const std::function<void(QByteArray&)>& edit = {}, const char* device =
                                                                               "<Device SerialNo=\"SN-1\"/>",
                        const char* technician = "Tech") {
    QByteArray xml =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" Title=\"T\" "
                   "Technician=\"") +
        technician + "\" Created=\"2026-12-13T10:00:00+01:00\">\n" + device +
        "\n<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f\" Name=\"Flow\" Print=\"True\">\n"
        "<PlugInData PlugIn=\"Dravo\"><TestTime>120</TestTime><FlowRate>100</FlowRate>"
        "<InterrogationTime>30</InterrogationTime></PlugInData>\n"
        "<ExpectedResult><Standard Name=\"Default\" Description=\"\"><Limit Key=\"MEFR\" Unit=\"ml/h\" "
        "Formula=\"X+(X*Y%)\" Upper=\"5\" Lower=\"-5\"/></Standard></ExpectedResult>\n"
        "<ResultItem MTI=\"1\" Standard=\"Default\" Started=\"2027-01-05T09:00:00+01:00\" "
        "Ended=\"2027-01-05T09:02:00+01:00\" Performer=\"A. Meier\"><Status>1</Status>\n"
        "<Measurement Key=\"MEFR\"><Description>20100::Mean flow</Description><PresetValue>100</PresetValue>"
        "<Value Type=\"1\">100.5</Value><ValueFormat># ##0.00</ValueFormat><Unit>ml/h</Unit></Measurement>\n"
        "<Measurement Key=\"MIFR\"><Description>20101::Min instant flow</Description><PresetValue>100"
        "</PresetValue><Value Type=\"1\">96.2</Value><ValueFormat># ##0.00</ValueFormat><Unit>ml/h</Unit>"
        "</Measurement>\n"
        "<Measurement Key=\"MAFR\"><Description>20102::Max instant flow</Description><PresetValue>100"
        "</PresetValue><Value Type=\"1\">104.9</Value><ValueFormat># ##0.00</ValueFormat><Unit>ml/h</Unit>"
        "</Measurement>\n"
        "<Measurement Key=\"CVOL\"><Description>20103::Cumulative volume</Description><Value Type=\"1\">"
        "3.35</Value><ValueFormat># ##0.000</ValueFormat><Unit>ml</Unit></Measurement>\n"
        "<WaveformData>\n<Values>99.1,101.7,100.2,101</Values>\n</WaveformData>\n"
        "</ResultItem>\n</TestElement>\n</TavraDocument>\n";
    if (edit) edit(xml);
    return xml;
}

// Replaces the first `from` by `to`; the case fails when the fixture no longer holds it.
std::function<void(QByteArray&)> Replace(const char* from, const char* to) {
    return [from, to](QByteArray& xml) {
        EXPECT_TRUE(xml.contains(from)) << from;
        xml.replace(from, to);
    };
}

// An occlusion series as an older version stored it: every test holding `values` (alarm pressure
// per test), the series' mean `mean`.
QByteArray Series(const QList<double>& values, double mean, int counted) {
    QByteArray tests;
    int n = 0;
    double highest = 0;
    for (double v : values) {
        highest = std::max(highest, v);
        tests += "<TestResult TestNO=\"" + QByteArray::number(++n) +
                 "\"><Measurement Key=\"ALPR\"><Description>20120::Alarm pressure</Description>"
                 "<Value Type=\"1\">" +
                 QByteArray::number(v) + "</Value><Unit>mmHg</Unit></Measurement></TestResult>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" Title=\"T\" "
           "Technician=\"Tech\" Created=\"2026-12-13T10:00:00\">\n<Device SerialNo=\"SN-1\"/>\n"
           "<TestElement PlugInID=\"Dravo\" TestID=\"200\" ID=\"o\" Name=\"Occlusion\" Print=\"True\">\n"
           "<PlugInData PlugIn=\"Dravo\"><FlowRate>25</FlowRate></PlugInData>\n"
           "<ExpectedResult><Standard Name=\"Default\" Description=\"\"><Limit Key=\"ALPR\" Unit=\"mmHg\" "
           "Formula=\"\" Upper=\"600\"/></Standard></ExpectedResult>\n"
           "<ResultItem MTI=\"1\" Standard=\"Default\"><Status>1</Status>\n"
           "<Measurement Key=\"TENO\"><Description>20124::Performed tests</Description><Value Type=\"1\">" +
           QByteArray::number(counted) +
           "</Value></Measurement>\n"
           "<Measurement Key=\"ALPR\"><Description>20120::Alarm pressure</Description><Value Type=\"1\">" +
           QByteArray::number(values.last()) + "</Value><MaxValue>" + QByteArray::number(std::max(highest, mean)) +
           "</MaxValue><AverageValue>" + QByteArray::number(mean) +
           "</AverageValue><ValueFormat># ##0.00</ValueFormat><Unit>mmHg</Unit></Measurement>\n"
           "<ResultArchive>\n" +
           tests + "</ResultArchive>\n</ResultItem>\n</TestElement>\n</TavraDocument>\n";
}

}  // namespace

class Certifiable : public DocumentFiles {
protected:
    // Every cell of every table, labels included.
    static QList<QStringList> AllRows(const RecordingReport& report) {
        QList<QStringList> out;
        for (const RecordingReport::Table& t : report.tables) {
            const int columns = static_cast<int>(tavra::reporttable::ParseFormat(t.format).columns.size());
            for (const auto& row : tavra::reporttable::ParseRows(t.rows, columns)) {
                QStringList cells;
                for (const auto& cell : row)
                    cells << tavra::reporttable::PlainText(cell).trimmed();
                out << cells;
            }
        }
        return out;
    }
    static QString AllText(const RecordingReport& report) {
        QString text = report.paragraphs.join(QLatin1Char('\n')) + QLatin1Char('\n') + report.headings().join('\n');
        for (const QStringList& row : AllRows(report))
            text += QLatin1Char('\n') + row.join(QLatin1Char('|'));
        return text;
    }
};

// Hand-edited documents whose figures contradict each other are "NOT CERTIFIABLE" on every page
// and say what contradicts; the sound one passes.
TEST_F(Certifiable, FiguresThatContradictEachOtherAreNeverCertified) {
    const struct {
        const char* name;
        QByteArray xml;
        const char* why;  // empty: certified as passed
    } cases[] = {
        {"sound", FlowDocument(), ""},
        {"minimum above the mean",
         FlowDocument(Replace("<Value Type=\"1\">96.2</Value>", "<Value Type=\"1\">100.9</Value>")),
         "the minimum instant flow 100.90 ml/h is above the mean flow 100.50 ml/h"},
        {"mean above the maximum",
         FlowDocument(Replace("<Value Type=\"1\">104.9</Value>", "<Value Type=\"1\">99</Value>")),
         "the mean flow 100.50 ml/h is above the maximum instant flow 99.00 ml/h"},
        {"half the intervals, stored passed",
         FlowDocument(Replace("<Values>99.1,101.7,100.2,101</Values>", "<Values>99.1,101.7</Values>")),
         "it holds 2 of the 4 intervals its test time and interval call for"},
        {"ends before it starts",
         FlowDocument(Replace("Ended=\"2027-01-05T09:02:00+01:00\"", "Ended=\"2027-01-05T08:02:00+01:00\"")),
         "the test ends (2027-01-05T08:02:00+01:00) before it starts (2027-01-05T09:00:00+01:00)"},
        // 100.5 ml/h for 120 s is 3.35 ml: 3.45 is beyond the rounding of either figure.
        {"volume not from the mean flow",
         FlowDocument(Replace("3.35</Value>", "3.45</Value>")),
         "the cumulative volume 3.450 ml does not agree with the mean flow 100.50 ml/h over the test time "
         "00:02:00 (3.350 ml)"},
        {"limits computed from another rate",
         FlowDocument(Replace("<FlowRate>100</FlowRate>", "<FlowRate>90</FlowRate>")),
         "the set rate 90 ml/h is not the rate 100 ml/h its limits were computed from"},
        {"performed tests not those stored", Series({500, 510, 505}, 505, 4),
         "4 performed tests are counted, 3 are stored"},
        {"a mean outside the tests", Series({500, 510, 505}, 520, 3),
         "Alarm pressure: the stored maximum 520.00 and mean 520.00 do not agree with its tests (lowest "
         "500.00, highest 510.00)"},
        // Written while every test of a series held the last test's values.
        {"tests' own values not kept", Series({500.8, 500.8, 500.8}, 506.3, 3),
         "the values of this series' tests were not kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = Load(c.xml);
        ASSERT_EQ(doc->Elements().size(), 1);
        const tavra::Assessment a = tavra::Assess(doc->Elements().first());
        RecordingReport report;
        doc->Print(&report, {});
        const QString text = AllText(report);
        if (!*c.why) {
            EXPECT_EQ(a.Certified(), Verdict::Passed) << a.contradictions.join('\n').toStdString();
            EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::Passed);
            continue;
        }
        EXPECT_EQ(a.Certified(), Verdict::NotCertifiable);
        EXPECT_TRUE(a.contradictions.contains(QString::fromUtf8(c.why))) << a.contradictions.join('\n').toStdString();
        EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::NotCertifiable);
        EXPECT_TRUE(text.contains(QStringLiteral("Overall verdict of this document: NOT CERTIFIABLE")));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("PASSED"))) << text.toStdString();
    }
}

// A pump named by neither serial nor asset number, or a document naming nobody who tested, is
// never passed; the summary says why in words.
TEST_F(Certifiable, APumpNobodyIdentifiedIsNeverPassed) {
    const struct {
        const char* name;
        QByteArray xml;
        const char* why;
    } cases[] = {
        {"asset number only", FlowDocument({}, "<Device AssetNo=\"BME-7\"/>"), ""},
        {"no pump", FlowDocument({}, "<Device Manufacturer=\"Example\" Model=\"VP-200\"/>"),
         "not certifiable: the pump is not identified (no serial or asset number)"},
        {"nobody tested",
         FlowDocument(Replace(" Performer=\"A. Meier\"", ""), "<Device SerialNo=\"SN-1\"/>", ""),
         "not certifiable: nobody is named as having tested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = Load(c.xml);
        RecordingReport report;
        doc->Print(&report, {});
        const QString text = AllText(report);
        if (!*c.why) {
            EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::Passed);
            EXPECT_TRUE(doc->Unidentified().isEmpty());
            continue;
        }
        EXPECT_EQ(doc->Overall(), tavra::HostDocument::Verdict::NotCertifiable);
        EXPECT_EQ(doc->Unidentified(), QStringList{QString::fromUtf8(c.why)});
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Overall verdict of this document: NOT CERTIFIABLE")));
    }
}

// The signed page names who performed the tests and when, from the results: a document made from a
// template by someone else on another day names neither as the test's.
TEST_F(Certifiable, TheSummaryNamesWhoTestedAndWhenNotTheTemplatesAuthor) {
    const auto doc = Load(FlowDocument({}, "<Device SerialNo=\"SN-1\"/>", "Template author"));
    RecordingReport report;
    doc->Print(&report, {});
    QStringList summary;  // the rows before the first detail page's heading
    for (const QStringList& row : AllRows(report)) {
        if (row.value(0) == QLatin1String("Tested by:") || row.value(0) == QLatin1String("Performed:") ||
            row.value(0) == QLatin1String("Technician:"))
            summary << row.join('|');
    }
    EXPECT_TRUE(summary.contains(QStringLiteral("Tested by:|A. Meier"))) << summary.join('\n').toStdString();
    EXPECT_FALSE(summary.join('\n').contains(QStringLiteral("Template author"))) << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.join('\n').contains(QRegularExpression(QStringLiteral("Performed:\\|05/01/2027 09:00:00.* – 09:02:00"))))
        << summary.join('\n').toStdString();
    // The approval block names the performer too.
    bool signedBy = false;
    for (const QStringList& row : AllRows(report))
        signedBy = signedBy || (row.value(0) == QLatin1String("Tested by:") && row.value(1) == QLatin1String("A. Meier") &&
                                row.value(2) == QLatin1String("Date:"));
    EXPECT_TRUE(signedBy);
}

// Limits of another standard shown without judging again are no certificate: no approval block,
// and the page says so.
TEST_F(Certifiable, LimitsShownForDisplayAreNoCertificate) {
    const auto doc = Load(FlowDocument());
    RecordingReport shown, certificate;
    doc->Print(&shown, QStringLiteral("Default"), true);
    doc->Print(&certificate, QStringLiteral("Default"));
    EXPECT_TRUE(shown.headings().contains(QStringLiteral("FOR DISPLAY — NOT A CERTIFICATE")));
    EXPECT_FALSE(shown.headings().contains(QStringLiteral("Approval")));
    EXPECT_TRUE(certificate.headings().contains(QStringLiteral("Approval")));
    EXPECT_FALSE(certificate.headings().contains(QStringLiteral("FOR DISPLAY — NOT A CERTIFICATE")));
}
