// The report as its reader sees it: the PDF's text as poppler's tools extract it, page by page
// and word by word with positions.
#include "HostFixture.h"

#include "tavra/HostError.h"
#include "tavra/Report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <numeric>

#include <unistd.h>

using namespace tavra;

namespace {
const QString kTitle = QStringLiteral("Flow test of pump 4711");
const QString kTestDate = QStringLiteral("2024-03-05 10:00");
const QString kConfigFormat = QStringLiteral("<+560|<2240|<+1120|<+2240|<+1120|>+2280!|<+560;");
const QString kLimitFormat = QStringLiteral("<+560|<2240|>+1000|^+1000|<+!1000|<+560;");
const QString kSampleFormat = QStringLiteral("<+560|<+1400|>+1400|>+1400|<+!2000|<+560;");
constexpr int kSamples = 100;

QString SampleRows() {
    QString rows;
    for (int i = 1; i <= kSamples; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        // Every row needs two lines or more in its remark column.
        rows += QStringLiteral(
                    "|S%1|00:00:%2|%3|wrapstart%1 the pump stopped delivering for a while because the "
                    "line was clamped during the run wrapend%1;")
                    .arg(n)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i * 0.25, 0, 'f', 2);
    }
    return rows;
}

// A report as a flow test prints it: configuration, limits with a label that must wrap, and a
// sample table long enough for several pages.
void FillReport(Report& r) {
    r.SetTitle(kTitle);
    r.SetTestDate(kTestDate);
    r.AddHeading(QStringLiteral("Flow test"), 1);
    r.AddParagraph(QStringLiteral("The pump delivered into the analyser for one hour at the set rate."));
    r.SelectStyle(7);
    r.SetTableGrid(0);
    r.SetTableHeadingRepeat(1);
    r.AddTable(kConfigFormat, QStringLiteral("|{\\i\\b Configuration:};"),
               QStringLiteral("|      Pump flow rate:|10.00 ml/h|      Test time:|01:00:00;"
                              "|      Back pressure:|0 mmHg|      Delay time:|00:00:10;"
                              "|||      Interrogation time (dT):|00:00:30;"),
               0, 0, 0);
    r.SetTableGrid(1);
    r.AddTable(
        kLimitFormat, QStringLiteral("||{\\i\\b Lower}|{\\i\\b Upper}|{\\i\\b Result};"),
        QStringLiteral("|Mean flow|9.50|10.50|Passed;"
                       "|Occlusion alarm pressure after the line was clamped at the pump outlet|300|900|"
                       "Passed;"),
        0, 0, 0);
    r.SelectStyle(10);
    r.AddHeading(QStringLiteral("Samples"), 2);
    r.AddTable(kSampleFormat,
               QStringLiteral("|{\\i\\b Sample}|{\\i\\b Time}|{\\i\\b Flow ml/h}|{\\i\\b Remark};"),
               SampleRows(), 0, 0, 0);
}

bool HaveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, laid out as on paper.
QStringList PageTexts(const QString& pdf) {
    QStringList pages = RunTool("pdftotext", {"-layout", pdf, "-"}).split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

struct Word {
    int page;
    QString text;
    double xMin, yMin, xMax, yMax;  // points from the page's top left corner
};
QVector<Word> Words(const QString& pdf) {
    const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<"));
    QVector<Word> words;
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QStringLiteral("<page ")) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// Index of the first line of `page` that contains `text`, -1 when none does.
int LineOf(const QString& page, const QString& text) {
    const QStringList lines = page.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text)) return i;
    return -1;
}
QString LineWith(const QString& page, const QString& text) {
    const int i = LineOf(page, text);
    return i < 0 ? QString() : page.split(u'\n')[i];
}

class ReportPdf : public HostFixture {
protected:
    QString Write(Report& r, const QString& name = QStringLiteral("report.pdf")) {
        const QString path = home.filePath(name);
        r.Finish(path);
        // To look at the pages: set this to a folder and render what lands there.
        const QString keep = qEnvironmentVariable("TAVRA_REPORT_TEST_OUT");
        if (!keep.isEmpty()) {
            const QString copy =
                keep + u'/' +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral(".pdf");
            QFile::remove(copy);
            QFile::copy(path, copy);
        }
        return path;
    }
};
}  // namespace

TEST_F(ReportPdf, TablesReadAsWrittenOnEveryPage) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    FillReport(r);
    const QStringList pages = PageTexts(Write(r));
    ASSERT_EQ(pages.size(), r.PageCount());
    ASSERT_GE(pages.size(), 3);
    const QString all = pages.join(u'\n');

    // Labels and values in their columns, left to right.
    EXPECT_TRUE(LineWith(pages[0], "Configuration:").trimmed() == "Configuration:");
    EXPECT_TRUE(
        LineWith(pages[0], "Pump flow rate:")
            .contains(QRegularExpression("Pump flow rate:\\s+10\\.00 ml/h\\s+Test time:\\s+01:00:00")));
    EXPECT_TRUE(LineWith(pages[0], "Back pressure:")
                    .contains(QRegularExpression("Back pressure:\\s+0 mmHg\\s+Delay time:\\s+00:00:10")));
    const QString interrogation = LineWith(pages[0], "Interrogation time (dT):");
    EXPECT_TRUE(interrogation.contains(QRegularExpression("Interrogation time \\(dT\\):\\s+00:00:30")));
    // It stands in the second label column, under "Test time:".
    EXPECT_GT(interrogation.indexOf("Interrogation"),
              LineWith(pages[0], "Pump flow rate:").indexOf("Pump flow"));
    EXPECT_TRUE(LineWith(pages[0], "Lower").contains(QRegularExpression("Lower\\s+Upper\\s+Result")));
    EXPECT_TRUE(LineWith(pages[0], "Mean flow")
                    .contains(QRegularExpression("Mean flow\\s+9\\.50\\s+10\\.50\\s+Passed")));
    // The long label wraps inside its column; its values stand on its first line.
    const int occlusion = LineOf(pages[0], "Occlusion");
    EXPECT_TRUE(
        LineWith(pages[0], "Occlusion").contains(QRegularExpression("Occlusion.*\\s300\\s+900\\s+Passed")));
    EXPECT_GT(LineOf(pages[0], "outlet"), occlusion);

    // Every page: header and "page N of M" with the final count.
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(kTitle));
        // The stored time as the report's language writes it.
        EXPECT_TRUE(pages[i].contains(QStringLiteral("05/03/2024 10:00"))) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
        EXPECT_TRUE(pages[i].contains(QRegularExpression("Printed \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d")));
    }

    // The samples come in order, each once, over at least three pages.
    static const QRegularExpression sample("\\bS(\\d{3})\\b");
    QVector<int> seen;
    for (auto it = sample.globalMatch(all); it.hasNext();)
        seen.push_back(it.next().captured(1).toInt());
    QVector<int> expected(kSamples);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(seen, expected);

    int samplePages = 0;
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const int first = LineOf(pages[i], "wrapstart");
        if (first < 0) continue;
        ++samplePages;
        // The heading comes first on every page the table is on.
        const int heading = LineOf(pages[i], "Remark");
        EXPECT_GE(heading, 0);
        EXPECT_LT(heading, first);
        EXPECT_TRUE(LineWith(pages[i], "Remark")
                        .contains(QRegularExpression("Sample\\s+Time\\s+Flow ml/h\\s+Remark")));
    }
    EXPECT_GE(samplePages, 3);
    // No row is split: both ends of each remark on one page, the end on a later line.
    for (int n = 1; n <= kSamples; ++n) {
        const QString id = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        SCOPED_TRACE(id.toStdString());
        int pageOfRow = -1;
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].contains("wrapstart" + id)) pageOfRow = i;
        ASSERT_GE(pageOfRow, 0);
        EXPECT_GT(LineOf(pages[pageOfRow], "wrapend" + id), LineOf(pages[pageOfRow], "wrapstart" + id));
        // The values of a row stand beside the start of its remark.
        EXPECT_TRUE(LineWith(pages[pageOfRow], "wrapstart" + id)
                        .contains(QRegularExpression(
                            QStringLiteral("S%1\\s+00:00:%2\\s+%3\\s+wrapstart%1")
                                .arg(id)
                                .arg(n % 60, 2, 10, QLatin1Char('0'))
                                .arg(QRegularExpression::escape(QString::number(n * 0.25, 'f', 2))))));
    }
}

TEST_F(ReportPdf, NothingRunsOffThePage) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    FillReport(r);
    // Tables wider than the line: without an elastic column, with one that cannot absorb the
    // excess, and a word longer than its column.
    r.SelectStyle(7);
    r.AddTable("<+3000|>+3000|<+3000|>+3000;", "", "AAfirst|BBsecond|CCthird|DDfourth;", 0, 0, 0);
    r.AddTable("<+560|<+9000!|>+3000;", "", "|ElasticText|RightmostValue;", 0, 0, 0);
    r.AddTable("<+560|<+800|>+!1000;", "", "|Supercalifragilisticexpialidocious_without_any_break|x;", 0, 0,
               0);
    // A table placed lower down on a new page starts where it was put and moves the position below it.
    r.NewPage();
    r.SetCurrentY(8000);
    r.AddTable(kLimitFormat, "", "|PlacedRow|1|2|3;", 0, 0, 0);
    const int after = r.CurrentY();
    const QVector<Word> words = Words(Write(r));
    ASSERT_FALSE(words.isEmpty());

    const double left = 1134 / 20.0;
    const double right = (11900 - 1134) / 20.0;
    const double bottom = r.PageBottom() / 20.0;
    const double footerRule = (16840 - 1134) / 20.0;
    QStringList seen;
    for (const Word& w : words) {
        SCOPED_TRACE(w.text.toStdString());
        seen << w.text;
        EXPECT_GE(w.xMin, left - 0.5);
        EXPECT_LE(w.xMax, right + 0.5);
        if (w.yMin < footerRule) {
            EXPECT_LE(w.yMax, bottom + 0.5);
        }
    }
    for (const char* text : {"AAfirst", "DDfourth", "ElasticText", "RightmostValue", "x"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(text))) << text;
    // The long word is there in pieces, none lost.
    EXPECT_TRUE(seen.join("").contains("Supercalifragilisticexpialidocious_without_any_break"));

    const auto placed =
        std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "PlacedRow"; });
    ASSERT_NE(placed, words.end());
    EXPECT_EQ(placed->page, r.PageCount() - 1);
    EXPECT_GE(placed->yMin, 8000 / 20.0);
    EXPECT_LT(placed->yMin, 8000 / 20.0 + 30);
    EXPECT_GE(after, placed->yMax * 20);
}

TEST_F(ReportPdf, HeadingsStayWithWhatFollowsThem) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    r.AddHeading("Introduction", 1);
    // Room for the heading itself, not for the lines that must follow it.
    r.SetCurrentY(r.PageBottom() - 700);
    r.AddHeading("Results", 2);
    r.AddParagraph("Every sample was inside its limits.");
    const QStringList pages = PageTexts(Write(r));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Introduction"));
    EXPECT_FALSE(pages[0].contains("Results"));
    EXPECT_LT(LineOf(pages[1], "Results"), LineOf(pages[1], "Every sample"));
}

TEST_F(ReportPdf, AnEmptyReportIsOnePageWithHeaderAndFooterInTheReportLanguage) {
    if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    r.SetTitle(kTitle);
    r.SetTestDate(kTestDate);
    QStringList pages = PageTexts(Write(r));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(kTitle));
    EXPECT_TRUE(pages[0].contains("Page 1 of 1"));

    host().language().setLanguage("Deutsch");
    r.NewPage();
    pages = PageTexts(Write(r));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains("Seite 2 von 2"));
    EXPECT_TRUE(pages[1].contains("Gedruckt "));
}

TEST_F(ReportPdf, WritesTheWholeFileOrNone) {
    Report r;
    r.AddParagraph("Something to print.");
    const QDir dir(home.path());
    QFile plain(home.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    ASSERT_TRUE(dir.mkdir("folder"));
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QStringList unwritable = {home.filePath("plain/report.pdf"), home.filePath("missing/report.pdf"),
                              home.filePath("folder")};
    if (geteuid() != 0) {  // permissions do not hold back root
        ASSERT_TRUE(dir.mkdir("locked"));
        QFile::setPermissions(home.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
        unwritable << home.filePath("locked/report.pdf");
    }
    for (const QString& path : unwritable) {
        SCOPED_TRACE(path.toStdString());
        try {
            r.Finish(path);
            ADD_FAILURE() << "written";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), rpcWriteFailed);
            EXPECT_EQ(e.source(), "Tavra");
            EXPECT_EQ(e.severity(), 4);
            EXPECT_TRUE(e.detail().startsWith(path + ": ")) << e.detail().toStdString();
            EXPECT_GT(e.detail().size(), path.size() + 2);
        }
    }
    EXPECT_TRUE(QDir(home.filePath("folder")).isEmpty());
    if (geteuid() != 0) {
        EXPECT_TRUE(QDir(home.filePath("locked")).isEmpty());
        QFile::setPermissions(home.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A good write replaces an older file whole and leaves nothing beside it.
    QFile old(home.filePath("report.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    Write(r);
    QFile written(home.filePath("report.pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    QStringList after = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    after.removeAll("locked");
    QStringList expected = before;
    expected << "report.pdf";
    expected.sort();
    EXPECT_EQ(after, expected);
}
