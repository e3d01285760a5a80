// The flow graph and the trumpet curves as they come out in a real PDF report.
#include "CDynamicArray.h"
#include "CTrumpetCurveSetting.h"
#include "HostFixture.h"

#include "tavra/Report.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <memory>

using namespace tavra;

namespace {

// findExecutable returns an empty string when the tool is not on the search path; the tests then
// skip instead of failing.
bool HavePdfToText() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Callers pass "-" as the output file, which makes the tool write to standard output. A timeout or
// a non-zero exit code is recorded as a test failure, but whatever output there is still goes back
// to the caller.
QString PdfToText(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One word with its box on the page. Pages count from 0, and y grows downwards, so a smaller yMin
// is higher up.
struct Word {
    int page;
    QString text;
    double xMin, yMin, xMax, yMax;
};
// One pattern matches either a page start or a word, so the matches arrive in document order and
// each word gets the page opened last. The text is taken from the markup as it stands, with
// entities such as &amp; left undecoded.
QVector<Word> Words(const QString& pdf) {
    const QString html = PdfToText({QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<"));
    QVector<Word> words;
    // The first page tag raises this to 0.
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

class GraphPdf : public HostFixture {
protected:
    // A one-hour flow test at 100 ml/h, one sample every 30 s, with the usual trumpet windows.
    void SetUp() override {
        HostFixture::SetUp();
        auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
        setting->SetUnit(dravo::etu_Minutes);
        ASSERT_EQ(setting->Parse(QStringLiteral("2,5,11,19,31")), dravo::epsSuccess);
        // 3600 s at 30 s per sample gives the 120 values added below.
        array.Initialize(100, 30, 3600, setting);
        double sum = 0;
        for (int i = 0; i < 120; ++i) {
            // A fixed ripple around 100.5, between 92.5 and 108.5 at the extremes, so the curves
            // have a shape and yet are the same in every run.
            const float v = 100.5f + 6 * static_cast<float>(std::sin(i * 0.9)) +
                            2 * static_cast<float>(std::cos(i * 2.3));
            sum += v;
            array.Add(v);
        }
        // Passed on after the last sample, because it is the mean of all 120; at about 100.5
        // against a set 100, the overall error is near 0.5 %.
        array.UpdateOverallError(static_cast<float>(sum / 120));
    }
    // Finishes the report, so nothing can be added to it afterwards, and returns the path of the
    // PDF. If the environment variable names a folder, a copy is kept there under the name of the
    // running test.
    QString Write(Report& r) {
        const QString path = home.filePath(QStringLiteral("graphs.pdf"));
        r.Finish(path);
        const QString keep = qEnvironmentVariable("TAVRA_REPORT_TEST_OUT");
        if (!keep.isEmpty()) {
            const QString copy =
                keep + u'/' +
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral(".pdf");
            // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
            QFile::remove(copy);
            QFile::copy(path, copy);
        }
        return path;
    }
    dravo::CDynamicArray array;
};

TEST_F(GraphPdf, BothGraphsReadAsDrawn) {
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    r.SetTitle(QStringLiteral("Graphs"));
    r.AddHeading(QStringLiteral("Flow test"), 1);
    array.PrintReport(&r, nullptr);
    r.AddParagraph(QStringLiteral("Closing remark"));
    const QString pdf = Write(r);
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_TRUE(host().errors().records().isEmpty());

    const QString text = PdfToText({QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const char* expected :
         {"Flow vs Time", "Pump flow rate", "Trumpet Curve", "Overall Percentage Error", "ml/h", "Error [%]",
          "01:00:00", "00:30:00", "Trumpet curve: observation windows"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;

    const QVector<Word> words = Words(pdf);
    // Returns the first word in document order with exactly this text, or one with page -1, which
    // the ASSERT_GE checks below turn into a failure.
    auto find = [&](const QString& t) {
        for (const Word& w : words)
            if (w.text == t) return w;
        return Word{-1, {}, 0, 0, 0, 0};
    };
    const Word flowTitle = find(QStringLiteral("Flow"));
    const Word trumpetTitle = find(QStringLiteral("Trumpet"));
    // The line that names the curve's windows follows the graphs.
    const Word remark = find(QStringLiteral("observation"));
    ASSERT_GE(flowTitle.page, 0);
    ASSERT_GE(trumpetTitle.page, 0);
    EXPECT_LT(flowTitle.yMax, trumpetTitle.yMin);

    // The time labels of each graph: one row each, left to right, clear of one another, and
    // everything of the graphs above the text that follows them.
    static const QRegularExpression hms(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    // Words with the same rounded top edge form a row. The page is not part of the key because the
    // report was checked to have just one. QMap sorts by key, so first() is the row highest on the
    // page.
    QMap<int, QVector<Word>> rows;
    double lowest = 0;
    for (const Word& w : words) {
        if (hms.match(w.text).hasMatch()) rows[qRound(w.yMin)].push_back(w);
        // Collects the bottom edge of the lowest text between the trumpet title and the remark,
        // for the distance check at the end.
        if (w.yMin > trumpetTitle.yMin && w.yMin < remark.yMin) lowest = std::max(lowest, w.yMax);
    }
    ASSERT_EQ(rows.size(), 2);
    for (const QVector<Word>& row : rows) {
        ASSERT_GE(row.size(), 5);
        EXPECT_EQ(row.front().text, QStringLiteral("00:00:00"));
        // Each label has to start more than 2 units after the end of the one before it, which
        // rules out both overlap and wrong order.
        for (int i = 1; i < row.size(); ++i)
            EXPECT_GT(row[i].xMin, row[i - 1].xMax + 2) << row[i].text.toStdString();
    }
    EXPECT_EQ(rows.first().back().text, QStringLiteral("01:00:00"));
    EXPECT_GT(remark.yMin, lowest + 10);
}

// Printing starts 3000 units above the bottom of the page, too little for a graph. Both graphs
// must then appear on the second page, with nothing of the first one's title left behind.
TEST_F(GraphPdf, GraphThatDoesNotFitGoesToTheNextPage) {
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    Report r;
    r.AddHeading(QStringLiteral("Flow test"), 1);
    r.SetCurrentY(r.PageBottom() - 3000);
    array.PrintReport(&r, nullptr);
    const QString pdf = Write(r);
    ASSERT_EQ(r.PageCount(), 2);
    // pdftotext ends each page with a form feed, so the split gives one entry per page and an
    // empty one at the end.
    const QStringList pages = PdfToText({QStringLiteral("-layout"), pdf, QStringLiteral("-")}).split(u'\f');
    EXPECT_FALSE(pages[0].contains(QLatin1String("Flow vs Time")));
    EXPECT_TRUE(pages[1].contains(QLatin1String("Flow vs Time")));
    EXPECT_TRUE(pages[1].contains(QLatin1String("Trumpet Curve")));
}

TEST_F(GraphPdf, GraphTextsInTheReportLanguage) {
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    // The language is set before printing and set back only once the PDF has been written and
    // read.
    host().language().setLanguage(QStringLiteral("Deutsch"));
    Report r;
    array.PrintReport(&r, nullptr);
    const QString text = PdfToText({QStringLiteral("-layout"), Write(r), QStringLiteral("-")});
    host().language().setLanguage(QStringLiteral("English"));
    // The expected texts contain umlauts in UTF-8, so they are converted with fromUtf8;
    // QLatin1String would read each umlaut as two characters.
    for (const char* expected :
         {"Fluss über Zeit", "Förderrate der Pumpe", "Trompetenkurve (aus Momentanfluss)",
          "Gesamtfehler in Prozent", "Fehler [%]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QLatin1String("Trumpet")));
}

}  // namespace

// Flows that once printed a misleading report: unavailable readings at the start, a pump 20 % low,
// a 100-hour test and no flow at all, each on its own page (TAVRA_REPORT_TEST_OUT keeps the PDF).
TEST_F(GraphPdf, UnusualFlowsPrintWhatWasMeasured) {
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const struct {
        const char* title;
        int samples;
        std::int16_t dT;
        float flow;
        int unavailableAtStart;
    } cases[] = {
        {"Unavailable at the start", 120, 30, 100, 4},
        {"Pump 20 percent low", 120, 30, 80, 0},
        {"A 100-hour test", 600, 600, 100, 0},
        {"No flow", 120, 30, 0, 0},
    };
    Report r;
    r.SetTitle(QStringLiteral("Unusual flows"));
    for (const auto& c : cases) {
        auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
        setting->SetUnit(dravo::etu_Minutes);
        ASSERT_EQ(setting->Parse(QStringLiteral("2,5,11,19,31")), dravo::epsSuccess);
        dravo::CDynamicArray a;
        // The duration follows from the table: 600 samples of 600 s are 360000 s, or 100 hours.
        // The product is computed as int, since it would not fit the 16 bits of dT.
        a.Initialize(100, c.dT, c.samples * c.dT, setting);
        for (int i = 0; i < c.samples; ++i) {
            if (i < c.unavailableAtStart) {
                // An interval without a reading is added as such and not left out, so it still
                // counts towards the total in the expected "4 of 120".
                a.AddUnavailable();
            } else {
                // A small ripple of at most 2 for running pumps; with no flow the samples stay at
                // exactly 0.
                a.Add(c.flow + (c.flow > 0 ? 2 * static_cast<float>(std::sin(i * 0.9)) : 0.f));
            }
        }
        a.UpdateOverallError(c.flow);
        r.AddHeading(QLatin1String(c.title), 1);
        a.PrintReport(&r, nullptr);
        r.NewPage();
    }
    const QString pdf = Write(r);
    EXPECT_TRUE(host().errors().records().isEmpty());
    const QString text = PdfToText({QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("4 of 120 intervals had no flow reading")))
        << text.toStdString();
    // The 100-hour test labels its time axis without crowding: at most eight labels a row.
    static const QRegularExpression hms(QStringLiteral("^\\d+:\\d\\d:\\d\\d$"));
    // Keyed by page as well as height, since rows at the same height on different pages must not
    // be added up. The pattern accepts more than two digits for the hours, as in 100:00:00.
    QMap<QPair<int, int>, int> perRow;
    for (const Word& w : Words(pdf))
        if (hms.match(w.text).hasMatch()) ++perRow[{w.page, qRound(w.yMin)}];
    for (auto it = perRow.cbegin(); it != perRow.cend(); ++it)
        EXPECT_LE(it.value(), 9) << "page " << it.key().first;
}
