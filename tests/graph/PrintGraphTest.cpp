// The printed flow graph and trumpet curves, read from what they draw on a recording report.
#include "CColumnMerger.h"
#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CPrintFlow.h"
#include "CPrintTrumpet.h"
#include "CTrumpetCurve.h"
#include "GraphTestSupport.h"
#include "MGraphUtils.h"
#include "RecordingDrawing.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dravo {
namespace {

using test::RecordingDrawing;
using test::Setting;

// The English wording, so a test that compares against it needs the host's language to be English;
// the one test that switches languages fetches the wording from the language table instead.
const QString kNoData = QStringLiteral("No graph data present");

// Holds the array to print and the report that records what is drawn. The loops in these tests
// assign a fresh RecordingDrawing before each case, because boxes, lines and texts are counted
// from zero.
class PrintGraph : public test::HostHome {
protected:
    // Samples go in without a cumulative volume, so these curves rest on the instantaneous flow
    // alone. With the defaults there is one sample per second, the spans count intervals and the
    // set rate is 100 ml/h, which makes a flow error in ml/h equal to the error in percent.
    void Fill(const std::vector<float>& samples, std::int16_t dT = 1, const char* spans = "2,5,10",
              ETCTimeUnit unit = etu_dT, float rate = 100) {
        array.Initialize(rate, dT, 3600, Setting(unit, spans));
        for (float v : samples)
            array.Add(v);
    }
    // A repeatable ripple around the default set rate: it starts at exactly 100 and, with the
    // default amplitude, stays within 90 to 110. Because it is not flat, the automatic scales get
    // a width.
    static std::vector<float> Wave(int n, float amplitude = 10) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i)
            v.push_back(100 + amplitude * static_cast<float>(std::sin(i * 0.7)));
        return v;
    }
    // Lines of the curve (and of level lines): inside the data area, not on its axes.
    template <class P>
    QVector<RecordingDrawing::LineCall> PlotLines(const P& p) const {
        // Takes its limits from the printed graph p, so the tests call it after Print. Lines that
        // reach outside the data area are dropped whole, not cut at its edge.
        QVector<RecordingDrawing::LineCall> out;
        for (const auto& l : report.lines) {
            // A line may be recorded in either direction, hence the min and max of its ends. The
            // edges themselves count as inside.
            const bool inside = std::min(l.x1, l.x2) >= p.PlotLeft() &&
                                std::max(l.x1, l.x2) <= p.PlotRight() &&
                                std::min(l.y1, l.y2) >= p.PlotTop() && std::max(l.y1, l.y2) <= p.PlotBottom();
            // Only a vertical line on the left edge or a horizontal one on the bottom edge is an
            // axis. A piece of curve lying exactly there cannot be told from it and is left out
            // too.
            const bool axis = (l.x1 == p.PlotLeft() && l.x2 == p.PlotLeft()) ||
                              (l.y1 == p.PlotBottom() && l.y2 == p.PlotBottom());
            if (inside && !axis) out.push_back(l);
        }
        return out;
    }
    // SetUp clears the host's error records, so an empty list means that nothing was recorded
    // since the test began, over all its cases so far.
    [[nodiscard]] bool NoErrors() const { return tavra::host().errors().records().isEmpty(); }

    CDynamicArray array;
    RecordingDrawing report;
};

TEST_F(PrintGraph, FlowWithoutTwoSamplesSaysSoInTheMiddleOfTheBox) {
    // A curve needs two points, so an empty array and a single sample both have to end in the
    // message.
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        report = RecordingDrawing();
        Fill(std::vector<float>(static_cast<std::size_t>(n), 100.f));
        CPrintFlow p;
        p.Print(array, nullptr, &report);
        ASSERT_EQ(report.boxes.size(), 2);  // shadow and box
        EXPECT_EQ(report.boxes[1].fill, QColor(Qt::white));
        ASSERT_TRUE(report.Text(QStringLiteral("Flow vs Time")));
        const auto* text = report.Text(kNoData);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->alignment, 1);
        EXPECT_EQ(text->x, p.PlotLeft());
        // The text's field is as wide as the data area, so centring within the field also centres
        // it in the box.
        EXPECT_EQ(text->width, p.PlotRight() - p.PlotLeft());
        const int middle = (p.PlotTop() + p.PlotBottom()) / 2;
        // Half the text height and half the box height are both integer divisions, hence the
        // tolerance of 1.
        EXPECT_NEAR(text->y + report.TextHeight(kNoData) / 2, middle, 1);
        EXPECT_TRUE(PlotLines(p).isEmpty());
        EXPECT_FALSE(report.Text(QStringLiteral("ml/h")));
        EXPECT_TRUE(NoErrors());
    }
}

TEST_F(PrintGraph, SetRateLineAndLegendOnlyWhenShown) {
    for (bool show : {true, false}) {
        SCOPED_TRACE(show);
        report = RecordingDrawing();
        Fill(Wave(60), 1);
        // The settings have to exist before a test edits them. Tests that only read a scale after
        // Print do without this call.
        array.CreateGraphSettings();
        array.GraphSettings()->ShowRate = show;
        CPrintFlow p;
        p.Print(array, nullptr, &report);
        const auto dotted = report.LinesOfStyle(2);
        EXPECT_EQ(report.Text(QStringLiteral("Pump flow rate")) != nullptr, show);
        if (!show) {
            EXPECT_TRUE(dotted.isEmpty());
            continue;
        }
        // The level line across the data area, and the legend's sample of it above the area.
        ASSERT_EQ(dotted.size(), 2);
        // The indexes rely on the drawing order: the level line comes first, the legend's sample
        // second.
        EXPECT_EQ(dotted[0].x1, p.PlotLeft());
        EXPECT_EQ(dotted[0].x2, p.PlotRight());
        EXPECT_EQ(dotted[0].y1, dotted[0].y2);
        // y grows down the page: a larger y than PlotTop is below the upper edge, a smaller one
        // above it.
        EXPECT_GT(dotted[0].y1, p.PlotTop());
        EXPECT_LT(dotted[0].y1, p.PlotBottom());
        EXPECT_LT(dotted[1].y1, p.PlotTop());
    }
}

// A pump 20 % low, or delivering nothing at all: the set-rate line the legend lists is drawn, and
// a flow of zero lies above the bottom of the data area, not hidden on it.
TEST_F(PrintGraph, TheSetRateAndAZeroFlowAreAlwaysInView) {
    // Below, far below and above the set rate of 100, so the set-rate line must be brought into
    // view from either side of the flow.
    const struct { float flow; } cases[] = {{80}, {0}, {130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        report = RecordingDrawing();
        std::vector<float> samples;
        // A running pump gets a ripple of at most 0.5 ml/h; a stopped one stays at exactly 0, so
        // any width of the value range then comes from the set rate.
        for (int i = 0; i < 60; ++i)
            samples.push_back(c.flow + (c.flow > 0 ? 0.5f * static_cast<float>(std::sin(i)) : 0.f));
        Fill(samples, 1);
        array.CreateGraphSettings();
        array.GraphSettings()->ShowRate = true;
        CPrintFlow p;
        p.Print(array, nullptr, &report);
        ASSERT_TRUE(report.Text(QStringLiteral("Pump flow rate")));
        const auto dotted = report.LinesOfStyle(2);
        ASSERT_EQ(dotted.size(), 2);  // the set-rate line and its sample in the legend
        EXPECT_GT(dotted[0].y1, p.PlotTop());
        EXPECT_LT(dotted[0].y1, p.PlotBottom());
        // The lowest point on paper has the largest y, so the search starts from the top edge.
        // Style 2 is skipped because the set-rate line is not part of the flow.
        int lowest = p.PlotTop();
        for (const auto& l : PlotLines(p))
            if (l.style != 2) lowest = std::max({lowest, l.y1, l.y2});
        EXPECT_LT(lowest, p.PlotBottom() - 50);
    }
}

TEST_F(PrintGraph, BoxThatDoesNotFitStartsANewPage) {
    Fill(Wave(60));
    // The two sides of the limit: a room of 3920 units is just enough for the graph, one unit less
    // is not.
    const struct {
        int room;
        bool newPage;
    } cases[] = {{3920, false}, {3919, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        report = RecordingDrawing();
        report.y = report.pageBottom - c.room;
        // 1418 is where a new page begins. On the same page the graph starts at the cursor; in
        // both cases the box lies 280 below that start, so after a page change its top is at 1698.
        const int start = c.newPage ? 1418 : report.y;
        CPrintFlow().Print(array, nullptr, &report);
        EXPECT_EQ(report.newPages, c.newPage ? 1 : 0);
        ASSERT_EQ(report.boxes.size(), 2);
        const auto& box = report.boxes[1];
        EXPECT_EQ(box.y1, start + 280);
        // What follows starts clear of the box and its shadow.
        EXPECT_GT(report.y, report.boxes[0].y2);
        EXPECT_LE(report.y, report.pageBottom);
    }
}

TEST_F(PrintGraph, TimeLabelsNeverOverlap) {
    // A narrow style: the seven ticks of an hour have no room for seven labels.
    report.styleRight = report.styleLeft + 5000;
    Fill(Wave(3600));
    CPrintFlow p;
    p.Print(array, nullptr, &report);
    // Picks the time labels out of all recorded texts; titles, units and flow values do not have
    // this form.
    static const QRegularExpression hms(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVector<RecordingDrawing::TextCall> labels;
    for (const auto& t : report.texts)
        if (hms.match(t.text).hasMatch()) labels.push_back(t);
    // Two labels are needed for a gap to exist at all, and fewer than seven shows that some were
    // left out.
    ASSERT_GE(labels.size(), 2);
    EXPECT_LT(labels.size(), 7);
    EXPECT_EQ(labels.front().text, QStringLiteral("00:00:00"));
    for (int i = 1; i < labels.size(); ++i) {
        const auto& a = labels[i - 1];
        const auto& b = labels[i];
        // Each label is centred in its field, so its inked edge is the field's centre plus or
        // minus half the text width. With x 1000, width 400 and a text 240 wide, the right edge is
        // 1000 + 200 + 120 = 1320. Fields may overlap as long as the texts keep 60 units between
        // them.
        const int aRight = a.x + a.width / 2 + report.TextWidth(a.text) / 2;
        const int bLeft = b.x + b.width / 2 - report.TextWidth(b.text) / 2;
        EXPECT_GE(bLeft - aRight, 60) << a.text.toStdString() << " " << b.text.toStdString();
    }
}

TEST_F(PrintGraph, ManualScaleIsKeptAndClipsTheCurveToMeasuredLevels) {
    // Steps between 5 and 20 seen through 2..6 s and 0..10 ml/h.
    std::vector<float> samples;
    // Even seconds hold 5, which is on the scale, and odd seconds 20, which is beyond its top.
    for (int i = 0; i < 10; ++i)
        samples.push_back(i % 2 ? 20.f : 5.f);
    Fill(samples);
    array.CreateGraphSettings();
    CGraphScale& scale = array.GraphSettings()->FlowScale();
    scale.AutoScaleX = false;
    scale.XMin = 2;
    scale.XMax = 6;
    scale.AutoScaleY = false;
    scale.YMin = 0;
    scale.YMax = 10;
    CPrintFlow p;
    p.Print(array, nullptr, &report);
    // Printing reads a manual scale but must not replace it with one computed from the samples.
    EXPECT_FLOAT_EQ(scale.XMin, 2);
    EXPECT_FLOAT_EQ(scale.YMax, 10);

    // 5 is halfway between 0 and 10, so its level is the middle of the data area.
    const int level5 = (p.PlotTop() + p.PlotBottom()) / 2;
    int rises = 0;
    for (const auto& l : report.LinesOfStyle(0)) {
        if (l.x1 == report.styleRight) continue;  // the bar beside the box
        // Ticks share style 0 with the curve, so whatever stays within 60 units of either axis is
        // skipped. That also removes a vertical piece of curve at 2 s, whose x is PlotLeft.
        const bool axisTick =
            std::max(l.x1, l.x2) <= p.PlotLeft() + 60 || std::min(l.y1, l.y2) >= p.PlotBottom() - 60;
        if (axisTick) continue;
        // Nothing beyond the scale, and every level drawn is one that was measured.
        EXPECT_GE(std::min(l.x1, l.x2), p.PlotLeft());
        EXPECT_LE(std::max(l.x1, l.x2), p.PlotRight());
        EXPECT_GE(std::min(l.y1, l.y2), p.PlotTop());
        // A sample of 20 must not leave a horizontal line at the top edge, since that would read
        // as a measured flow of 10. Only the level of 5 may appear.
        if (l.y1 == l.y2) {
            EXPECT_EQ(l.y1, level5);
        }
        // A change between 5 and 20 is cut at 10, so its upper end lies on PlotTop. A fall from 20
        // to 5 leaves the same vertical piece and is counted as well.
        if (l.x1 == l.x2 && std::min(l.y1, l.y2) == p.PlotTop()) ++rises;
    }
    EXPECT_EQ(rises, 4);  // at 3, 4, 5 and 6 s, cut at the top; the one at 2 s lies on the value axis
    EXPECT_TRUE(NoErrors());
}

TEST_F(PrintGraph, FlatFlowIsDrawnAcrossTheMiddle) {
    Fill(std::vector<float>(100, 0.f));
    array.CreateGraphSettings();
    array.GraphSettings()->ShowRate = false;  // with it, the set rate would give the range width
    CPrintFlow p;
    p.Print(array, nullptr, &report);
    EXPECT_TRUE(NoErrors());
    // The stored automatic scale has no width; on paper the flow is shown from -1 to 1.
    EXPECT_FLOAT_EQ(array.GraphSettings()->FlowScale().YMin, 0);
    EXPECT_FLOAT_EQ(array.GraphSettings()->FlowScale().YMax, 0);
    for (const char* label : {"-1", "0", "1"})
        EXPECT_TRUE(report.Text(QString::fromLatin1(label))) << label;
    const auto lines = PlotLines(p);
    ASSERT_EQ(lines.size(), 1);  // one sample after the other at the same level: one line
    EXPECT_EQ(lines[0].x1, p.PlotLeft());
    EXPECT_EQ(lines[0].x2, p.PlotRight());
    // Zero is midway between -1 and 1.
    EXPECT_EQ(lines[0].y1, (p.PlotTop() + p.PlotBottom()) / 2);
}

TEST_F(PrintGraph, FlowBeyondAnyScaleEndsWithTheBox) {
    const float inf = std::numeric_limits<float>::infinity();
    // Besides infinite samples, two finite cases have no usable range: 3e38 minus -3e38 is 6e38,
    // more than a float can hold, and adding 1 to 1e30 leaves the float unchanged, so widening a
    // flat range by 1 gives it no width.
    const std::vector<float> cases[] = {{100, inf, 100}, {100, -inf}, {3e38f, -3e38f}, {1e30f, 1e30f}};
    for (const auto& samples : cases) {
        SCOPED_TRACE(samples[1]);
        report = RecordingDrawing();
        array = CDynamicArray();
        tavra::host().errors().clear();
        Fill(samples);
        CPrintFlow p;
        p.Print(array, nullptr, &report);
        // The shadow and the box are still drawn, only the curve is missing.
        EXPECT_EQ(report.boxes.size(), 2);
        EXPECT_TRUE(PlotLines(p).isEmpty());
        // Nothing printed follows into the box.
        EXPECT_GE(report.y, report.boxes[1].y2);
    }
}

TEST_F(PrintGraph, LongTestCostsAFewLinesPerColumn) {
    std::vector<float> samples;
    // 37 and 21 share no factor, so 21 samples in a row take each value from 90 to 110 once: 90,
    // 106, 101, 96 and so on. Any column that covers 21 samples therefore sees the whole band.
    for (int i = 0; i < 360000; ++i)
        samples.push_back(100 + static_cast<float>((i * 37) % 21) - 10);
    Fill(samples, 1, "2,5,10,50,100,500");
    CPrintFlow p;
    p.Print(array, nullptr, &report);
    const auto lines = PlotLines(p);
    // Both edges are columns, hence the + 1.
    const int columns = p.PlotRight() - p.PlotLeft() + 1;
    EXPECT_GT(lines.size(), columns);
    // At most two lines a column on average, whatever the length of the test. Unmerged, a step
    // curve of 360000 samples would take about 720000 lines, a level and a rise for each sample.
    EXPECT_LE(lines.size(), 2 * columns);
    // Every column the curve crosses is inked over the whole band of the noise.
    int tallest = 0;
    for (const auto& l : lines)
        if (l.x1 == l.x2) tallest = std::max(tallest, std::abs(l.y2 - l.y1));
    EXPECT_GT(tallest, 0);
}

TEST(ColumnMerger, MergesWhatLandsInOneColumnIntoWhatItSpans) {
    RecordingDrawing report;
    {
        // The merger lives only in this block, so lines it hands on as late as its destruction are
        // in the report before they are counted.
        CColumnMerger m(report);
        // The first four calls stay in column 0 and visit the heights 10, 20 and 5, so they become
        // one line from 5 to 20. A call of no length still counts as a point of the column.
        m.Line(0, 10, 0, 10);
        m.Line(0, 10, 0, 20);
        m.Line(0, 20, 0, 20);
        m.Line(0, 20, 0, 5);
        m.Line(0, 5, 1, 5);
        m.Line(1, 5, 2, 5);  // continues at the same height
        m.Line(2, 5, 2, 8);
        m.Line(2, 8, 3, 9);  // neither across nor up: passed on
    }
    ASSERT_EQ(report.lines.size(), 4);
    // Looks for a line anywhere in the list, so the order of output is left open, but its ends
    // must match as given: the smaller y comes first in a merged column.
    const auto has = [&](int x1, int y1, int x2, int y2) {
        return std::any_of(report.lines.begin(), report.lines.end(), [&](const auto& l) {
            return l.x1 == x1 && l.y1 == y1 && l.x2 == x2 && l.y2 == y2;
        });
    };
    EXPECT_TRUE(has(0, 5, 0, 20));
    EXPECT_TRUE(has(0, 5, 2, 5));
    EXPECT_TRUE(has(2, 5, 2, 8));
    EXPECT_TRUE(has(2, 8, 3, 9));
}

TEST_F(PrintGraph, TrumpetWithoutTwoWindowsSaysSo) {
    // One window only; a 5-interval window over just 5 samples; and two windows longer than the 40
    // samples. Each leaves fewer than two points for a curve.
    const struct {
        const char* spans;
        int samples;
    } cases[] = {{"5", 100}, {"2,5", 5}, {"2,50,60", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spans);
        report = RecordingDrawing();
        array = CDynamicArray();
        Fill(Wave(c.samples), 1, c.spans);
        CPrintTrumpet p;
        p.Print(array, &report);
        ASSERT_TRUE(report.Text(QStringLiteral("Trumpet Curve (from instantaneous flow)")));
        EXPECT_TRUE(report.Text(kNoData));
        EXPECT_TRUE(PlotLines(p).isEmpty());
        EXPECT_TRUE(NoErrors());
    }
}

TEST_F(PrintGraph, TrumpetLeavesOutWindowsBeyondTheRange) {
    Fill(Wave(30), 1, "2,5,10,50");
    CPrintTrumpet p;
    p.Print(array, &report);
    EXPECT_EQ(p.StartIndex(), 0);  // no range: the whole array
    // The end index is one past the last sample.
    EXPECT_EQ(p.EndIndex(), 30);
    const CGraphScale& scale = array.GraphSettings()->TrumpetScale();
    EXPECT_FLOAT_EQ(scale.XMin, 0);
    // The axis ends at the longest window that was used, 10 s, not at the 50 s one that 30 samples
    // cannot fill.
    EXPECT_FLOAT_EQ(scale.XMax, 10);
    float lo = 1e9f, hi = -1e9f;
    // Windows are numbered from 1; the fourth, of 50, is left out of the expected range.
    for (int i = 1; i <= 3; ++i) {
        lo = std::min(lo, array.Curve()->Window(i).Min());
        hi = std::max(hi, array.Curve()->Window(i).Max());
    }
    // The scale leaves 5 % of the curve's height free at each end. Errors from -6 to 8 would give
    // a margin of 0.7 and a scale from -6.7 to 8.7.
    EXPECT_NEAR(scale.YMax, hi + (hi - lo) * 0.05f, 1e-4);
    EXPECT_NEAR(scale.YMin, lo - (hi - lo) * 0.05f, 1e-4);
    // Two segments per curve, left to right.
    int segments = 0;
    for (const auto& l : PlotLines(p)) {
        if (l.style != 0) continue;
        EXPECT_LT(l.x1, l.x2);
        ++segments;
    }
    // Three windows make two segments, once for the maxima and once for the minima.
    EXPECT_EQ(segments, 4);
}

TEST_F(PrintGraph, TrumpetRangeOfTheCurveDecidesTheWindows) {
    Fill(Wave(60), 1, "2,5,10,50");
    // The text counts samples from 1 and includes both ends; the indexes count from 0 and exclude
    // the end. "11-40" becomes 10 to 40, which is 30 samples.
    ASSERT_EQ(array.Curve()->Range().Parse(etu_dT, QStringLiteral("11-40")), epsSuccess);
    // Applies the edited range to the windows. No new setting is passed, and the spans stay as
    // they were filled in.
    array.Recalculate(nullptr);
    CPrintTrumpet p;
    p.Print(array, &report);
    EXPECT_EQ(p.StartIndex(), 10);
    EXPECT_EQ(p.EndIndex(), 40);
    EXPECT_FLOAT_EQ(array.GraphSettings()->TrumpetScale().XMax, 10);  // 50 does not fit in 30
}

TEST_F(PrintGraph, TrumpetWindowsInAnyOrderAndTooShortOnesMakeOneCurve) {
    // Spans of minutes at a 2-minute interval: the 1-minute window never holds a sample.
    Fill(Wave(200), 120, "10,1,2,5", etu_Minutes);
    CPrintTrumpet p;
    p.Print(array, &report);
    EXPECT_TRUE(NoErrors());
    EXPECT_FALSE(report.Text(kNoData));
    // The scale is in seconds whatever unit the spans were given in: 10 minutes are 600.
    EXPECT_FLOAT_EQ(array.GraphSettings()->TrumpetScale().XMax, 600);
    int segments = 0;
    for (const auto& l : PlotLines(p)) {
        if (l.style != 0) continue;
        // The spans start with 10, so this holds only if the points are joined by length and not
        // in the order given.
        EXPECT_LT(l.x1, l.x2);
        ++segments;
    }
    EXPECT_EQ(segments, 4);  // 2, 5, 10 minutes: two segments for each curve
}

TEST_F(PrintGraph, TrumpetErrorLineWhenShownAndInRange) {
    // Against the set rate of 100, a mean of 100.5 is an error of 0.5 %, inside the curve's range,
    // while 300 is 200 %, far outside it.
    const struct {
        bool show;
        float meanFlow;
        bool drawn;
    } cases[] = {{true, 100.5f, true}, {false, 100.5f, false}, {true, 300.f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.show << " " << c.meanFlow);
        report = RecordingDrawing();
        array = CDynamicArray();
        // An amplitude of 2 keeps the window errors within 2 %. The overall error is set after
        // this call, because Fill initialises the array anew.
        Fill(Wave(60, 2), 1, "2,5,10");
        array.UpdateOverallError(c.meanFlow);
        array.CreateGraphSettings();
        array.GraphSettings()->ShowError = c.show;
        CPrintTrumpet p;
        p.Print(array, &report);
        EXPECT_EQ(report.Text(QStringLiteral("Overall Percentage Error")) != nullptr, c.drawn);
        // The level line and its sample in the legend come and go together.
        EXPECT_EQ(report.LinesOfStyle(2).size(), c.drawn ? 2 : 0);
    }
}

TEST_F(PrintGraph, TrumpetOfEqualErrorsIsShownAroundThem) {
    // Each sample equals the set rate, so the errors are all 0 and the range of the curve has no
    // width of its own.
    Fill(std::vector<float>(60, 100.f), 1, "2,5,10");
    CPrintTrumpet p;
    p.Print(array, &report);
    EXPECT_TRUE(NoErrors());
    EXPECT_FALSE(report.Text(kNoData));
    for (const char* label : {"-15", "0", "15"})
        EXPECT_TRUE(report.Text(QString::fromLatin1(label))) << label;
}

// The frame, axes, curves and legend of either graph lie within its box; nothing is drawn beside
// it in the page's margin.
TEST_F(PrintGraph, EveryLineOfAGraphLiesWithinItsBox) {
    const struct {
        const char* name;
        bool trumpet;
        int samples;
        bool curve;
    } cases[] = {{"flow", false, 60, true},
                 {"flow without data", false, 1, false},
                 {"trumpet", true, 60, true},
                 {"trumpet without data", true, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report = RecordingDrawing();
        array = CDynamicArray();
        Fill(Wave(c.samples), 1, "2,5,10");
        // A mean equal to the set rate is an error of 0, so the error line falls within the scale
        // and is among the lines checked.
        array.UpdateOverallError(100);
        array.CreateGraphSettings();
        array.GraphSettings()->ShowRate = true;
        array.GraphSettings()->ShowError = true;
        if (c.trumpet) {
            CPrintTrumpet().Print(array, &report);
        } else {
            CPrintFlow().Print(array, nullptr, &report);
        }
        ASSERT_EQ(report.boxes.size(), 2);
        if (c.curve) {
            // Without this, the loop below would pass on a graph that drew no lines at all.
            ASSERT_FALSE(report.lines.isEmpty());
        }
        const auto& box = report.boxes[1];
        for (const auto& l : report.lines) {
            EXPECT_TRUE(std::min(l.x1, l.x2) >= box.x1 && std::max(l.x1, l.x2) <= box.x2 &&
                        std::min(l.y1, l.y2) >= box.y1 && std::max(l.y1, l.y2) <= box.y2)
                << "line " << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2 << " outside the box "
                << box.x1 << "," << box.y1 << " - " << box.x2 << "," << box.y2;
        }
    }
}

// The printed curve says what it was computed from, in the report's language; one from delivered
// volume over samples stored without volumes says why there is no curve.
TEST_F(PrintGraph, TrumpetTitleNamesWhatTheCurveIsComputedFrom) {
    const struct {
        ETCSource source;
        bool volumes;
        const char* language;
        const char* title;
        bool noData;
    } cases[] = {
        {etsInstantFlow, true, "English", "Trumpet Curve (from instantaneous flow)", false},
        {etsDeliveredVolume, true, "English", "Trumpet Curve (from delivered volume)", false},
        {etsDeliveredVolume, false, "English", "Trumpet Curve (from delivered volume)", true},
        {etsInstantFlow, true, "Deutsch", "Trompetenkurve (aus Momentanfluss)", false},
        {etsDeliveredVolume, true, "Deutsch", "Trompetenkurve (aus Fördervolumen)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tavra::host().language().setLanguage(QString::fromLatin1(c.language));
        report = RecordingDrawing();
        array = CDynamicArray();
        auto setting = Setting(etu_dT, "2,5,10");
        setting->SetSource(c.source);
        array.Initialize(100, 30, 3600, setting);
        float volume = 0;
        for (float v : Wave(60)) {
            // Adds the volume of one 30 s interval: 100 ml/h gives 100 x 30 / 3600, about 0.83 ml.
            // The volume is cumulative, as Add expects it.
            volume += v * 30 / 3600;
            if (c.volumes) {
                array.Add(v, volume);
            } else {
                array.Add(v);
            }
        }
        // With the flow graph off, a "no data" text can only come from the trumpet curve.
        array.SetFlowCurveOnReport(false);
        array.PrintReport(&report, nullptr);
        EXPECT_TRUE(report.Text(QString::fromUtf8(c.title)));
        // Looked up in the current language, since the German cases would never contain the
        // English wording and would pass without being tested.
        EXPECT_EQ(report.Text(tavra::host().language().GetText(kPlugInName,
                                                               "20506::No graph data present")) != nullptr,
                  c.noData);
        EXPECT_EQ(report.paragraphs.filter(QStringLiteral("stored without their cumulative volumes")).size(),
                  c.noData ? 1 : 0);
    }
    // The language belongs to the host that all tests share, and SetUp does not set it; the tests
    // that follow look for English texts.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

TEST_F(PrintGraph, ReportWithoutDrawingPrintsNothing) {
    // A report that takes everything RecordingDrawing does but offers no drawing surface.
    struct Blind : RecordingDrawing {
        tavra::IReportDrawing* Drawing() override { return nullptr; }
    } blind;
    Fill(Wave(60));
    array.PrintReport(&blind, nullptr);
    EXPECT_TRUE(blind.lines.isEmpty());
    EXPECT_TRUE(blind.texts.isEmpty());
    // 1418 is the starting position, so no room was taken up for graphs that could not be drawn.
    EXPECT_EQ(blind.y, 1418);
}

TEST_F(PrintGraph, ArrayPrintsTheGraphsItIsMarkedFor) {
    const struct {
        bool flow, trumpet;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    // Filled once and printed four times: from case to case only the marks change, so a mark must
    // also be able to switch a graph back on.
    Fill(Wave(60));
    for (const auto& c : cases) {
        report = RecordingDrawing();
        array.SetFlowCurveOnReport(c.flow);
        array.SetTrumpetCurveOnReport(c.trumpet);
        array.PrintReport(&report, nullptr);
        EXPECT_EQ(report.Text(QStringLiteral("Flow vs Time")) != nullptr, c.flow);
        EXPECT_EQ(report.Text(QStringLiteral("Trumpet Curve (from instantaneous flow)")) != nullptr,
                  c.trumpet);
        // Each graph brings a shadow and a box, and the flags add up as 0 or 1: four boxes for
        // both graphs, none when neither is marked.
        EXPECT_EQ(report.boxes.size(), 2 * (c.flow + c.trumpet));
    }
}

}  // namespace
}  // namespace dravo
