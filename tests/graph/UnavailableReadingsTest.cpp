// Readings the analyser could not make: kept in their place, but never taken for a measured flow.
#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CPrintFlow.h"
#include "CTrumpetCurve.h"
#include "GraphTestSupport.h"
#include "RecordingDrawing.h"
#include "tavra/HostError.h"
#include "tavra/XmlDocument.h"

#include <cmath>
#include <limits>
#include <vector>

namespace dravo {
namespace {

using test::RecordingDrawing;
using test::Setting;

constexpr float kGap = std::numeric_limits<float>::quiet_NaN();

class UnavailableReadings : public test::HostHome {
protected:
    // A healthy pump at 100 ml/h with some pulsation; NaN stands for an unavailable reading.
    static std::vector<float> Recording(int n, int unavailableAtStart) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i < unavailableAtStart ? kGap : 100 + 3 * static_cast<float>(std::sin(i * 0.9)));
        return v;
    }
    static void Fill(CDynamicArray& array, const std::vector<float>& samples, const char* spans = "2,5,10") {
        array.Initialize(100, 30, 3600, Setting(etu_dT, spans));
        for (const float v : samples) {
            if (std::isnan(v)) {
                array.AddUnavailable();
            } else {
                array.Add(v);
            }
        }
    }
};

// Two unavailable minutes at the start must not turn a good pump's trumpet into -100 %: the
// curve is that of the same recording without them.
TEST_F(UnavailableReadings, TheTrumpetCurveIsThatOfTheRecordingWithoutThem) {
    const std::vector<float> withGaps = Recording(60, 4);
    const std::vector<float> without(withGaps.begin() + 4, withGaps.end());
    CDynamicArray a;
    CDynamicArray b;
    Fill(a, withGaps);
    Fill(b, without);
    EXPECT_EQ(a.UnavailableCount(), 4);
    ASSERT_EQ(a.Curve()->WindowCount(), 3);
    for (std::int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const CObservationWindow& w = a.Curve()->Window(i);
        ASSERT_TRUE(w.HasExtremes());
        EXPECT_EQ(w.Min(), b.Curve()->Window(i).Min());
        EXPECT_EQ(w.Max(), b.Curve()->Window(i).Max());
        EXPECT_GT(w.Min(), -5);  // not the -100 % of a zero flow
    }

    // A gap in the middle: only the positions of each window that hold no gap count, so the
    // windows see the same flows as before and after it, and recalculation agrees with feeding.
    std::vector<float> middle = Recording(60, 0);
    middle[30] = kGap;
    CDynamicArray c;
    Fill(c, middle);
    for (std::int32_t i = 1; i <= 3; ++i) {
        EXPECT_GT(c.Curve()->Window(i).Min(), -5) << i;
        EXPECT_LT(c.Curve()->Window(i).Max(), 5) << i;
    }
    const float before = c.Curve()->Window(3).Min();
    c.Recalculate(nullptr);
    EXPECT_EQ(c.Curve()->Window(3).Min(), before);

    // A window that never held a run without a gap has no extremes to show.
    std::vector<float> holey = Recording(12, 0);
    for (std::size_t i = 0; i < holey.size(); i += 4)
        holey[i] = kGap;
    CDynamicArray d;
    Fill(d, holey);
    EXPECT_TRUE(d.Curve()->Window(1).HasExtremes());
    EXPECT_FALSE(d.Curve()->Window(2).HasExtremes());
    EXPECT_THROW((void)d.Curve()->Window(2).Min(), std::domain_error);
}

// Old readers keep reading 0 where a reading was unavailable (as they always did); new readers
// learn from "Unavailable" which samples those were.
TEST_F(UnavailableReadings, WhichSamplesWereUnavailableIsStoredBesideTheValues) {
    std::vector<float> samples = Recording(20, 3);
    samples[10] = kGap;
    samples[11] = kGap;
    samples[15] = kGap;
    CDynamicArray array;
    Fill(array, samples);
    tavra::XmlDocument doc;
    const tavra::XmlElement saved = array.Save(doc);
    const QString values = saved.FindChildElement("Values").Text();
    EXPECT_TRUE(values.startsWith("0,0,0,")) << values.toStdString();
    EXPECT_FALSE(values.contains("nan", Qt::CaseInsensitive));
    EXPECT_EQ(saved.FindChildElement("Unavailable").Text(), "0-2,10-11,15");

    CDynamicArray loaded;
    loaded.Initialize(100, 30, 3600, Setting(etu_dT, "2,5,10"));
    loaded.Load(saved);
    ASSERT_EQ(loaded.Count(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(CDynamicArray::IsUnavailable(loaded.Samples()[static_cast<std::size_t>(i)]),
                  std::isnan(samples[static_cast<std::size_t>(i)]))
            << i;
    EXPECT_EQ(loaded.Curve()->Window(1).Min(), array.Curve()->Window(1).Min());

    // Without gaps nothing new is written; a damaged list refuses the load.
    CDynamicArray plain;
    Fill(plain, Recording(5, 0));
    tavra::XmlDocument doc2;
    EXPECT_TRUE(plain.Save(doc2).FindChildElement("Unavailable").isNull());
    for (const char* damaged : {"3-1", "x", "1,,2", "-1", "2-"}) {
        tavra::XmlDocument d;
        const tavra::XmlElement e = array.Save(d);
        e.FindChildElement("Unavailable").SetText(damaged);
        CDynamicArray target;
        target.Initialize(100, 30, 3600, Setting(etu_dT, "2"));
        EXPECT_ANY_THROW(target.Load(e)) << damaged;
    }
}

// On paper an unavailable reading is a gap in the curve, and the report says how many there were.
TEST_F(UnavailableReadings, ThePrintedFlowGraphLeavesAGapAndTheReportCountsThem) {
    CDynamicArray array;
    Fill(array, Recording(40, 4));
    RecordingDrawing report;
    CPrintFlow p;
    p.Print(array, nullptr, &report);
    // The curve: every line inside the data area but the axes and the dotted set-rate line.
    int leftmost = std::numeric_limits<int>::max();
    for (const auto& l : report.lines) {
        const bool inside = std::min(l.x1, l.x2) >= p.PlotLeft() && std::max(l.x1, l.x2) <= p.PlotRight() &&
                            std::min(l.y1, l.y2) >= p.PlotTop() && std::max(l.y1, l.y2) <= p.PlotBottom();
        const bool axis = (l.x1 == p.PlotLeft() && l.x2 == p.PlotLeft()) ||
                          (l.y1 == p.PlotBottom() && l.y2 == p.PlotBottom());
        if (inside && !axis && l.style != 2) leftmost = std::min({leftmost, l.x1, l.x2});
    }
    const double interval = static_cast<double>(p.PlotRight() - p.PlotLeft()) / 40;
    EXPECT_GE(leftmost, p.PlotLeft() + static_cast<int>(4 * interval) - 2);

    report = RecordingDrawing();
    array.PrintReport(&report, nullptr);
    ASSERT_FALSE(report.paragraphs.isEmpty());
    EXPECT_TRUE(report.paragraphs[0].startsWith("4 of 40 intervals")) << report.paragraphs[0].toStdString();
    CDynamicArray healthy;
    Fill(healthy, Recording(40, 0));
    report = RecordingDrawing();
    healthy.PrintReport(&report, nullptr);
    for (const QString& paragraph : report.paragraphs)
        EXPECT_FALSE(paragraph.contains("no flow reading")) << paragraph.toStdString();
}

}  // namespace
}  // namespace dravo
