// The report's drawing surface as the reader sees it: where text lands in its rectangle, turned
// text, wrapping, fonts and pens.
#include "HostFixture.h"

#include "tavra/Report.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace tavra;

namespace {

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;  // points
};

// Like its namesake in the graph tests but without page numbers: page tags are not matched, so
// words of several pages would run together. No test here starts a second page.
QVector<Word> Words(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<"));
    QVector<Word> words;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

class ReportDrawing : public HostFixture {
protected:
    // Skipping in SetUp keeps the test body from running, so no test needs its own check. This
    // also skips the tests that only measure text or count items and never run the tool.
    void SetUp() override {
        HostFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext is not installed";
    }
    // Finishes the report and reads the words back from the PDF, so everything to be checked must
    // be drawn before this call.
    QVector<Word> Print(Report& r) {
        const QString path = home.filePath(QStringLiteral("drawing.pdf"));
        r.Finish(path);
        return Words(path);
    }
    // The pointer leads into the caller's vector, which must stay alive and unchanged while it is
    // used. It is null when no word matches exactly, hence the ASSERT_TRUE before each use.
    static const Word* Find(const QVector<Word>& words, const QString& text) {
        for (const Word& w : words)
            if (w.text == text) return &w;
        return nullptr;
    }
};

TEST_F(ReportDrawing, TextTakesItsPlaceInTheRectangle) {
    Report r;
    IReportDrawing& d = *r.Drawing();
    ReportTypeface font;
    font.size = 10;
    d.SetFont(font);
    // The rectangle runs from 2000 to 6000 twips (100 to 300 points) across.
    const struct {
        const char* text;
        int alignment;
        int y;
    } cases[] = {{"LeftText", 0, 3000}, {"CentreText", 1, 3600}, {"RightText", 2, 4200}};
    // The three texts share one rectangle across and differ in y, so only the alignment can move
    // them sideways.
    for (const auto& c : cases) {
        d.SetTextAlignment(c.alignment);
        d.PrintText(QString::fromLatin1(c.text), 2000, c.y, 4000, 300, -1, 0, 0);
    }
    const QVector<Word> words = Print(r);
    const Word* left = Find(words, QStringLiteral("LeftText"));
    const Word* centre = Find(words, QStringLiteral("CentreText"));
    const Word* right = Find(words, QStringLiteral("RightText"));
    ASSERT_TRUE(left && centre && right);
    // Drawing takes twips and pdftotext gives points, 20 twips to a point: the left edge 2000
    // becomes 100, the right edge 2000 + 4000 = 6000 becomes 300, and the middle 4000 becomes 200.
    EXPECT_NEAR(left->xMin, 100, 1);
    EXPECT_NEAR((centre->xMin + centre->xMax) / 2, 200, 1);
    EXPECT_NEAR(right->xMax, 300, 1);
    // Its top at y: the cap height starts a little below.
    EXPECT_NEAR(left->yMin, 150, 3);
    // The width the report measures is the width printed.
    d.SetFont(font);
    // TextWidth answers in twips for the font set last, hence the division by 20.
    EXPECT_NEAR(d.TextWidth(QStringLiteral("CentreText")) / 20.0, centre->xMax - centre->xMin, 1);
}

TEST_F(ReportDrawing, TurnedTextRunsUpwardsFromItsPoint) {
    Report r;
    IReportDrawing& d = *r.Drawing();
    d.SetTextAlignment(0);
    // 900 stands for a quarter turn, in tenths of a degree. The angle is set on the drawing and
    // not passed with the text, so it goes back to 0 before the second text.
    d.SetFontAngle(900);
    d.PrintText(QStringLiteral("Upwards"), 2000, 6000, 3000, 200, -1, 0, 0);
    d.SetFontAngle(0);
    d.PrintText(QStringLiteral("Across"), 2000, 7000, 3000, 200, -1, 0, 0);
    const QVector<Word> words = Print(r);
    const Word* up = Find(words, QStringLiteral("Upwards"));
    const Word* across = Find(words, QStringLiteral("Across"));
    ASSERT_TRUE(up && across);
    // Turned text has a box taller than it is wide; the factor 2 leaves no doubt for a word of
    // seven letters. The point (2000, 6000) is (100, 300) in points.
    EXPECT_GT(up->yMax - up->yMin, 2 * (up->xMax - up->xMin));
    EXPECT_NEAR(up->yMax, 300, 2);  // starts at the point and runs up
    EXPECT_GE(up->xMin, 99);        // the top of the letters faces left, at x
    EXPECT_GT(across->xMax - across->xMin, across->yMax - across->yMin);
}

TEST_F(ReportDrawing, WrappedTextKeepsToItsRectangleWhenAsked) {
    Report r;
    IReportDrawing& d = *r.Drawing();
    ReportTypeface font;
    font.size = 10;
    d.SetFont(font);
    const int line = d.TextHeight(QStringLiteral("x"));
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta");
    // Just wide enough for "epsilon" with a blank and 20 twips to spare, so the six words cannot
    // share a line.
    const int narrow = d.TextWidth(QStringLiteral("epsilon ")) + 20;
    d.PrintText(text, 2000, 3000, narrow, 2 * line, 0, 0, 0);   // two lines' room: the rest is left out
    d.PrintText(text, 6000, 3000, narrow, 2 * line, 0, 0, -1);  // everything
    const QVector<Word> words = Print(r);
    int clipped = 0;
    int all = 0;
    const QStringList mine = text.split(u' ');
    for (const Word& w : words) {
        // Passes over words on the page that are not part of the sample text.
        if (!mine.contains(w.text)) continue;
        // The two columns are told apart by x: the first starts at 2000 / 20 = 100 points, the
        // second at 6000 / 20 = 300.
        if (w.xMin < 250) ++clipped;
        if (w.xMin >= 290) ++all;
    }
    EXPECT_EQ(all, 6);
    // Two lines hold at least one word each, and fewer than six proves that something was left
    // out.
    EXPECT_GE(clipped, 2);
    EXPECT_LT(clipped, 6);
}

TEST_F(ReportDrawing, ArialMeasuresAsItsMetricTwin) {
    Report r;
    IReportDrawing& d = *r.Drawing();
    ReportTypeface arial;
    arial.name = QStringLiteral("Arial");
    arial.size = 7;
    d.SetFont(arial);
    const int width = d.TextWidth(QStringLiteral("00:00:00"));
    ReportTypeface liberation = arial;
    liberation.name = QStringLiteral("Liberation Sans");
    d.SetFont(liberation);
    // Must be exactly equal, as layouts made for Arial would otherwise shift. The sum below is
    // 3.892 * 140, about 545 twips.
    EXPECT_EQ(d.TextWidth(QStringLiteral("00:00:00")), width);
    // Six digits and two colons of 7 pt (140 twips) in Arial's widths.
    EXPECT_NEAR(width, (6 * 0.556 + 2 * 0.278) * 140, 10);
    liberation.bold = true;
    d.SetFont(liberation);
    EXPECT_GE(d.TextWidth(QStringLiteral("00:00:00")), width);
    EXPECT_EQ(d.TextHeight(QStringLiteral("a\nb")), 2 * d.TextHeight(QStringLiteral("a")));
}

TEST_F(ReportDrawing, PensAndBoxesBecomeDrawingItems) {
    Report r;
    IReportDrawing& d = *r.Drawing();
    // Counted first so that the check rests on the difference and not on a new report being empty.
    const std::size_t before = r.ItemCount();
    d.SetDrawStyle(2);
    d.Line(1000, 2000, 5000, 2000);
    d.SetDrawStyle(5);  // no line at all
    d.Line(1000, 2100, 5000, 2100);
    d.SetFillStyle(0);
    d.SetFillColor(Qt::white);
    // Draw style 5 is still set here, so the box has no outline, yet its white fill makes it an
    // item. Three drawing calls therefore add two items: the first line and the box.
    d.Box(1000, 2500, 5000, 4000, 0, 0);
    EXPECT_EQ(r.ItemCount(), before + 2);
    EXPECT_EQ(d.DrawStyle(), 5);
    EXPECT_EQ(d.StyleLeft(-1), 1134);
    // The right edge is the page width less the margin, 11900 - 1134 = 10766 twips.
    EXPECT_EQ(d.StyleRight(7), 11900 - 1134);
    // Set through the drawing and read from the report: both work on the same position.
    d.SetCurrentY(9000);
    EXPECT_EQ(r.CurrentY(), 9000);
}

}  // namespace
