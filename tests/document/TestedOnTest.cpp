// Each test's page names the analyser and the channel it ran on, with the calibration as it stood
// that day; an analyser past its due date, or without a calibration, is said in bold on the page
// and on the summary.
#include "DocumentFiles.h"
#include "RecordingReport.h"

#include "tavra/AnalyserData.h"
#include "tavra/Calibrations.h"
#include "tavra/HostDocument.h"
#include "tavra/IPlugInTypes.h"

namespace {

using tavra::reporttable::ParseFormat;
using tavra::reporttable::ParseRows;
using tavra::reporttable::PlainText;

QByteArray Document(const QByteArray& analysers, const QByteArray& tests) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" Title=\"T\" "
           "Technician=\"Tech\" Created=\"2025-01-02T08:00:00\">\n<Device "
           "SerialNo=\"SN-1\"/>\n<Analysers>\n" +
           analysers + "</Analysers>\n" + tests + "</TavraDocument>\n";
}

// An analyser entry with its details, "Name=Value" each.
QByteArray Analyser(int number, const QByteArray& identity, const QList<QByteArray>& details) {
    QByteArray xml = "<Analyser Number=\"" + QByteArray::number(number) + "\" Owner=\"Dravo\" Identity=\"" +
                     identity + "\">";
    for (const QByteArray& d : details)
        xml +=
            "<Detail Name=\"" + d.left(d.indexOf('=')) + "\" Value=\"" + d.mid(d.indexOf('=') + 1) + "\"/>";
    return xml + "</Analyser>\n";
}

// A flow test with a mean flow measured, its ResultItem carrying `attributes`.
QByteArray FlowTest(const QByteArray& name, const QByteArray& attributes) {
    return "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"" + name + "\" Name=\"" + name +
           "\" Description=\"\" Print=\"True\">\n<PlugInData PlugIn=\"Dravo\"><FlowRate>100</FlowRate>"
           "</PlugInData>\n<ResultItem " +
           attributes +
           "><Status>0</Status><Measurement Key=\"MEFR\"><Description>20100::Mean flow</Description>"
           "<PresetValue>100</PresetValue><Value Type=\"1\">100.2</Value><ValueFormat># ##0.00</ValueFormat>"
           "<Unit>ml/h</Unit><Status>0</Status></Measurement></ResultItem>\n</TestElement>\n";
}

// A report that knows which page each table was printed on: the last title printed before it.
class PageReport : public RecordingReport {
public:
    void AddHeading(const QString& text, int level) override {
        if (level == 1) page = text;
        RecordingReport::AddHeading(text, level);
    }
    void AddTable(const QString& format, const QString& heading, const QString& rows, int f1, int f2,
                  int f3) override {
        pages << page;
        RecordingReport::AddTable(format, heading, rows, f1, f2, f3);
    }
    struct Cell {
        QString plain, bold;  // the whole text, and what of it is bold
    };
    // The value cell of the row labelled `label` in the tables of page `title`.
    [[nodiscard]] Cell Value(const QString& title, const QString& label) const {
        for (qsizetype t = 0; t < tables.size(); ++t) {
            if (pages.at(t) != title) continue;
            const int columns = static_cast<int>(ParseFormat(tables.at(t).format).columns.size());
            for (const auto& row : ParseRows(tables.at(t).rows, columns))
                if (row.size() >= 2 && PlainText(row.first()).trimmed() == label) return Of(row.at(1));
        }
        return {};
    }
    // The first cell of the summary row of test `name`.
    [[nodiscard]] Cell SummaryName(const QString& name) const {
        for (qsizetype t = 0; t < tables.size(); ++t) {
            if (!pages.at(t).startsWith(QLatin1String("Test report summary"))) continue;
            const int columns = static_cast<int>(ParseFormat(tables.at(t).format).columns.size());
            for (const auto& row : ParseRows(tables.at(t).rows, columns))
                if (row.size() >= 2 && PlainText(row.at(1)).startsWith(name)) return Of(row.at(1));
        }
        return {};
    }
    QString page;
    QStringList pages;

private:
    static Cell Of(const tavra::reporttable::Cell& cell) {
        Cell c{PlainText(cell).trimmed(), {}};
        for (const auto& run : cell)
            if (run.bold) c.bold += run.text;
        return c;
    }
};

class TestedOn : public DocumentFiles {};

}  // namespace

// One two-channel analyser is listed once; each test still names the channel it ran on (the entry
// keeps the last one), and a result stored before the channel was recorded names the entry's.
TEST_F(TestedOn, TestsOnTwoChannelsOfOneAnalyserEachNameTheirOwnChannel) {
    const QByteArray mirel = "mirel S/N M2-10457 FW 2.14", dravo = "Dravo S/N DR10452730 FW 1.07";
    const QByteArray xml =
        Document(Analyser(1, mirel, {"ChanNo=2", "Calibrated=2024-11-04", "CalibrationDue=2025-11-04"}) +
                     Analyser(2, dravo, {"ChanNo=1", "Calibrated=2024-06-01", "CalibrationDue=2025-06-01"}),
                 FlowTest("Pump A", "MTI=\"1\" Started=\"2025-01-02T09:00:00+01:00\" Channel=\"1\"") +
                     FlowTest("Pump B", "MTI=\"1\" Started=\"2025-01-02T09:05:00+01:00\" Channel=\"2\"") +
                     FlowTest("Pump C", "MTI=\"2\" Started=\"2025-01-02T10:00:00+01:00\""));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as stored" : "saved and read again");
        const auto doc = Load(pass == 0 ? xml : Read(Write(Load(xml)->ToXml().ToXml(), "again.xml")));
        PageReport report;
        doc->Print(&report, {});
        const struct {
            const char *page, *label;
            QByteArray identity;
            const char* rest;
        } pages[] = {
            {"Pump A", "Analyser 1:", mirel, ", channel 1, calibrated 04/11/2024, due 04/11/2025"},
            {"Pump B", "Analyser 1:", mirel, ", channel 2, calibrated 04/11/2024, due 04/11/2025"},
            {"Pump C", "Analyser 2:", dravo, ", channel 1, calibrated 01/06/2024, due 01/06/2025"},
        };
        for (const auto& p : pages) {
            const auto value = report.Value(QLatin1String(p.page), QLatin1String(p.label));
            EXPECT_EQ(value.plain, QString::fromUtf8(p.identity) + QLatin1String(p.rest)) << p.page;
            EXPECT_EQ(value.bold, QString()) << p.page;
        }
        // The document's list says which channels of the analyser its tests used.
        EXPECT_EQ(report.Value(QStringLiteral("Test report summary: T"), QStringLiteral("Analyser 1:")).plain,
                  QString::fromUtf8(mirel) + ", channels 1, 2, calibrated 04/11/2024, due 04/11/2025");
        EXPECT_EQ(report.Value(QStringLiteral("Test report summary: T"), QStringLiteral("Analyser 2:")).plain,
                  QString::fromUtf8(dravo) + ", channel 1, calibrated 01/06/2024, due 01/06/2025");
    }
}

// The due date against the day the test ran, the calibration taken from the result, else the
// document's analyser, else the calibration book's as it stood that day.
TEST_F(TestedOn, AnAnalyserPastItsDueDateWhenTestedIsSaidInBoldOnThePageAndTheSummary) {
    const QString overdue = QStringLiteral("OVERDUE when tested (due %1)");
    const QString none = QStringLiteral("calibration not recorded");
    // A book analyser calibrated in January 2025 until June, then again in July.
    tavra::CalibrationBook::Set("BOOK-1", {QDate(2025, 1, 10), QDate(2025, 6, 1)});
    tavra::CalibrationBook::Set("BOOK-1", {QDate(2025, 7, 1), QDate(2026, 7, 1)});
    const QList<QByteArray> document = {"Calibrated=2025-01-10", "CalibrationDue=2026-01-10"};
    struct Case {
        const char* what;
        QByteArray serial;
        QList<QByteArray> details;
        QByteArray result;  // attributes besides MTI
        QString calibration;
        QString warning;
    } cases[] = {
        {"before the due date",
         "M2-1",
         document,
         "Started=\"2025-12-01T09:00:00+01:00\"",
         "calibrated 10/01/2025, due 10/01/2026",
         {}},
        {"on the due day, late in its own time zone",
         "M2-2",
         document,
         "Started=\"2026-01-10T23:30:00+01:00\"",
         "calibrated 10/01/2025, due 10/01/2026",
         {}},
        {"after the due date", "M2-3", document, "Started=\"2026-02-01T09:00:00+01:00\"",
         "calibrated 10/01/2025, due 10/01/2026", overdue.arg("10/01/2026")},
        {"recalibrated as the result recorded, the document's list still the older",
         "M2-4",
         document,
         "Started=\"2026-02-01T09:00:00+01:00\" Calibrated=\"2026-01-20\" CalibrationDue=\"2027-01-20\"",
         "calibrated 20/01/2026, due 20/01/2027",
         {}},
        {"the book's calibration in force then, overdue",
         "BOOK-1",
         {},
         "Started=\"2025-06-15T09:00:00+02:00\"",
         "calibrated 10/01/2025, due 01/06/2025",
         overdue.arg("01/06/2025")},
        {"the book's after the next calibration",
         "BOOK-1",
         {},
         "Started=\"2025-08-01T09:00:00+02:00\"",
         "calibrated 01/07/2025, due 01/07/2026",
         {}},
        {"before the book's first calibration",
         "BOOK-1",
         {},
         "Started=\"2024-12-01T09:00:00+01:00\"",
         {},
         none},
        {"nowhere", "M2-5", {}, "Started=\"2025-12-01T09:00:00+01:00\"", {}, none},
        {"not recorded when tested: no date to judge by",
         "M2-6",
         document,
         "",
         "calibrated 10/01/2025, due 10/01/2026",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray identity = "mirel S/N " + c.serial + " FW 2.14";
        const auto doc = Load(Document(Analyser(1, identity, QList<QByteArray>{"ChanNo=1"} + c.details),
                                       FlowTest("Pump", "MTI=\"1\" " + c.result)));
        PageReport report;
        doc->Print(&report, {});
        QStringList parts{QString::fromUtf8(identity) + ", channel 1"};
        if (!c.calibration.isEmpty()) parts << c.calibration;
        if (!c.warning.isEmpty()) parts << c.warning;
        const auto page = report.Value(QStringLiteral("Pump"), QStringLiteral("Analyser 1:"));
        EXPECT_EQ(page.plain, parts.join(", "));
        EXPECT_EQ(page.bold, c.warning);
        const auto summary = report.SummaryName(QStringLiteral("Pump"));
        EXPECT_EQ(summary.plain, c.warning.isEmpty() ? QStringLiteral("Pump") : "Pump " + c.warning);
        EXPECT_EQ(summary.bold, c.warning);
    }
}

// The German report says it in German.
TEST_F(TestedOn, TheWarningIsTranslated) {
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    const auto doc =
        Load(Document(Analyser(1, "mirel S/N M2-1 FW 2.14",
                               {"ChanNo=2", "Calibrated=2025-01-10", "CalibrationDue=2026-01-10"}),
                      FlowTest("Pump", "MTI=\"1\" Started=\"2026-02-01T09:00:00+01:00\"")));
    PageReport report;
    doc->Print(&report, {});
    const auto page = report.Value(QStringLiteral("Pump"), QStringLiteral("Prüfgerät 1:"));
    tavra::host().language().setLanguage(QStringLiteral("English"));
    EXPECT_EQ(page.plain,
              "mirel S/N M2-1 FW 2.14, Kanal 2, kalibriert 10.01.2025, fällig 10.01.2026, bei der Prüfung "
              "ÜBERFÄLLIG "
              "(fällig 10.01.2026)");
    EXPECT_EQ(page.bold, "bei der Prüfung ÜBERFÄLLIG (fällig 10.01.2026)");
}
