/*
 * Feeds flow samples into a data array and checks what the trumpet curve graph then draws. The
 * tests attach the array to the graph with Initialize and then add samples, or fill it first and
 * attach it afterwards; either way the chart must show the curve's current windows. Series 0 holds
 * each window's maximum error and series 1 its minimum, plotted over the window length in seconds.
 * Axes, limit line and caption are checked against the same data.
 */
#include "CObservationWindow.h"
#include "CPipelineTrumpet.h"
#include "CTrumpetCurve.h"
#include "GraphViewTestSupport.h"
#include "XGraphLegend.h"

using namespace dravo;
using namespace dravo::test;

namespace {

class TrumpetPipeline : public GraphTest {
protected:
    // Each arm's points against the curve's windows, by length.
    void ExpectPointsOf(const CDynamicArray& data, const std::vector<int>& lengths) {
        // The counts come first because the loop below reads points by index up to the expected
        // number. A failed ASSERT leaves only this helper, so the calling test still runs on.
        ASSERT_EQ(chart().PointCount(0), static_cast<int>(lengths.size()));
        ASSERT_EQ(chart().PointCount(1), static_cast<int>(lengths.size()));
        for (int p = 0; p < static_cast<int>(lengths.size()); ++p) {
            EXPECT_EQ(chart().PointX(0, p), lengths[p]);
            // Windows count from 1 but points from 0, and the two may be in different orders, so
            // the window is looked up by its length and not by its index.
            for (int w = 1; w <= data.Curve()->WindowCount(); ++w) {
                const CObservationWindow& window = data.Curve()->Window(w);
                if (window.Length() != lengths[p]) continue;
                EXPECT_FLOAT_EQ(static_cast<float>(chart().PointY(0, p)), window.Max()) << lengths[p];
                EXPECT_FLOAT_EQ(static_cast<float>(chart().PointY(1, p)), window.Min()) << lengths[p];
            }
        }
    }
};

}  // namespace

TEST_F(TrumpetPipeline, WindowsAreAppendedWhenFirstFilledAndThenUpdatedInPlace) {
    // Spans are in sample intervals: at 10 s per sample, 1, 3 and 6 become windows of 10, 30 and
    // 60 s.
    const auto data = Array(10, 10, "1,3,6");
    graph->Initialize(egtTrumpetCurve, data);
    EXPECT_EQ(graph->Caption(), QStringLiteral("Trumpet Curve (from instantaneous flow)"));
    EXPECT_TRUE(graph->Legend(2)->Visible());
    EXPECT_FALSE(graph->Legend(0)->Visible());

    const float samples[] = {10, 11, 9, 12, 10, 8, 10, 10, 13};
    // Entry i lists the lengths expected after sample i + 1: the 30 s window appears with the
    // third sample and the 60 s one with the sixth. Later samples reuse the last entry, as they
    // may move points but add none.
    std::vector<std::vector<int>> drawn = {{10}, {10}, {10, 30}, {10, 30}, {10, 30}, {10, 30, 60}};
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        data->Add(samples[i]);
        ExpectPointsOf(*data, drawn[std::min(i, drawn.size() - 1)]);
    }
    // The largest error so far: one sample of 13 against 10.
    EXPECT_FLOAT_EQ(static_cast<float>(chart().PointY(0, 0)), 30.0F);
    EXPECT_EQ(chart().AxisMax(ecaX), 60);
    const auto* pipeline = dynamic_cast<const CPipelineTrumpet*>(graph->Pipeline().get());
    // The lower end of the axis leaves a margin of 5 % of the error span below the lowest minimum.
    EXPECT_FLOAT_EQ(
        static_cast<float>(chart().AxisMin(ecaY)),
        pipeline->LowestMinimum() - 0.05F * (pipeline->HighestMaximum() - pipeline->LowestMinimum()));

    // An overall mean of 10.3 against the set 10 is an error of 3 %.
    data->UpdateOverallError(10.3F);
    EXPECT_FLOAT_EQ(static_cast<float>(chart().LimitLine1(2)), 3.0F);
    EXPECT_TRUE(chart().LimitVisible(2));
}

// Spans in any order: each window keeps its own point, and the arms run from short to long.
TEST_F(TrumpetPipeline, EachWindowMapsToItsOwnPointWhateverTheOrderOfTheSpans) {
    const auto data = Array(10, 10, "6,1,3");
    graph->Initialize(egtTrumpetCurve, data);
    for (float v : {10.0F, 12.0F, 8.0F, 10.0F, 11.0F, 9.0F, 10.0F})
        data->Add(v);
    ExpectPointsOf(*data, {10, 30, 60});
}

TEST_F(TrumpetPipeline, WindowsShorterThanOneIntervalAreSkipped) {
    // dT 120 s: a one-minute window never holds a sample.
    const auto data = Array(10, 120, "1,2,4", etu_Minutes);
    // Two minutes are one interval and four are two, so two samples fill both remaining windows.
    graph->Initialize(egtTrumpetCurve, data);
    for (float v : {10.0F, 11.0F})
        data->Add(v);
    ExpectPointsOf(*data, {120, 240});
}

TEST_F(TrumpetPipeline, OnlyTheAnalysisRangeFeedsAndFillsTheWindows) {
    const auto data = Array(10, 10, "1,3");
    // Samples 11 to 20 (1-based) count.
    ASSERT_EQ(data->Curve()->Range().Parse(etu_dT, QStringLiteral("11-20")), epsSuccess);
    graph->Initialize(egtTrumpetCurve, data);
    // These are samples 1 to 10, so the next one added is the first in the range.
    for (int i = 0; i < 10; ++i)
        data->Add(50);  // before the range: ignored
    EXPECT_EQ(chart().PointCount(0), 0);
    for (float v : {10.0F, 12.0F})
        data->Add(v);
    ExpectPointsOf(*data, {10});
    // The third sample inside the range fills the 30 s window; had the ignored ones counted, it
    // would have been drawn already.
    data->Add(11);
    ExpectPointsOf(*data, {10, 30});
    EXPECT_FLOAT_EQ(static_cast<float>(chart().PointY(0, 0)), 20.0F);  // 12 against 10, not 50
}

TEST_F(TrumpetPipeline, RecalculatingWithOtherSpansRedrawsTheCurve) {
    const auto data = Array(10, 10, "1,3");
    for (float v : {10.0F, 12.0F, 8.0F, 11.0F, 9.0F, 10.0F})
        data->Add(v);
    graph->Initialize(egtTrumpetCurve, data);
    ExpectPointsOf(*data, {10, 30});
    // Six samples are held, just enough to fill the longest new window of 6 × 10 s.
    graph->RefreshObsWnd(Setting(etu_dT, "2,4,6"));
    ExpectPointsOf(*data, {20, 40, 60});
    EXPECT_EQ(chart().AxisMax(ecaX), 60);
}

TEST_F(TrumpetPipeline, EqualErrorsGetAThirtyPercentRangeAroundThem) {
    const auto data = Array(10, 10, "1,2");
    graph->Initialize(egtTrumpetCurve, data);
    EXPECT_EQ(chart().AxisMin(ecaY), -15);  // nothing drawn yet
    EXPECT_EQ(chart().AxisSpan(ecaY), 30);
    EXPECT_EQ(chart().AxisSpan(ecaX), 10);
    for (int i = 0; i < 4; ++i)
        data->Add(12);  // steadily 20 % off
    // Both windows have 20 % as maximum and minimum, so the axis runs from 20 - 15 = 5 to 35.
    EXPECT_EQ(chart().AxisMin(ecaY), 5);
    EXPECT_EQ(chart().AxisSpan(ecaY), 30);
}

// The graph's title names what the curve averages, follows a recomputation from another source,
// and says so when the samples hold no volumes to compute it from.
TEST_F(TrumpetPipeline, TheTitleNamesTheCurvesSource) {
    const auto data = Array(10, 10, "1,2");
    // The second argument is a running volume, growing by the same 0.03 with each sample.
    for (int i = 1; i <= 4; ++i)
        data->Add(10, 0.03f * static_cast<float>(i));
    graph->Initialize(egtTrumpetCurve, data);
    EXPECT_EQ(graph->Caption(), QStringLiteral("Trumpet Curve (from instantaneous flow)"));
    auto byVolume = Setting(etu_dT, "1,2");
    byVolume->SetSource(etsDeliveredVolume);
    graph->RefreshObsWnd(byVolume);
    EXPECT_EQ(graph->Caption(), QStringLiteral("Trumpet Curve (from delivered volume)"));
    EXPECT_EQ(graph->accessibleName(), graph->Caption());

    const auto older = std::make_shared<CDynamicArray>();
    older->Initialize(10, 10, 3600, byVolume);
    older->Add(10);
    older->Add(11);
    graph->Initialize(egtTrumpetCurve, older);
    EXPECT_EQ(graph->Caption(), QStringLiteral("Trumpet Curve (from delivered volume): no volumes stored"));
}
