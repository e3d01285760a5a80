#include "CPipelineFlow.h"
#include "GraphViewTestSupport.h"
#include "XGraphLegend.h"
#include "XGraphScaleX.h"

#include <cmath>
#include <limits>

using namespace dravo;
using namespace dravo::test;

namespace {

class FlowPipeline : public GraphTest {
protected:
    CPipelineFlow& pipeline() { return dynamic_cast<CPipelineFlow&>(*graph->Pipeline()); }
};

}  // namespace

TEST_F(FlowPipeline, SamplesLieOneIntervalApartAndTheTimeAxisFollowsThem) {
    const auto data = Array(10, 5);
    graph->Initialize(egtFlowTime, data);
    for (float v : {9.5F, 10.5F, 10.0F})
        data->Add(v);

    ASSERT_EQ(chart().PointCount(0), 3);
    EXPECT_EQ(chart().PointX(0, 0), 0);
    EXPECT_EQ(chart().PointX(0, 1), 5);
    EXPECT_EQ(chart().PointX(0, 2), 10);
    EXPECT_EQ(chart().PointY(0, 1), 10.5);
    EXPECT_EQ(pipeline().XPosition(), 15);
    EXPECT_EQ(chart().AxisMin(ecaX), 0);
    EXPECT_EQ(chart().AxisMax(ecaX), 15);
    EXPECT_EQ(chart().TickIncrement(ecaX), 2);
    EXPECT_EQ(chart().ScrollMax(ecaX), 15);
    // Automatic y: zero a little above the bottom, the largest sample with 10 % room.
    EXPECT_NEAR(chart().AxisMin(ecaY), -10.5 * 0.05, 1e-5);
    EXPECT_NEAR(chart().AxisSpan(ecaY), 10.5 * 1.15, 1e-5);
    // The set-rate line and its legend entry; the title in the user's language.
    EXPECT_TRUE(chart().LimitVisible(0));
    EXPECT_EQ(chart().LimitLine1(0), 10);
    EXPECT_TRUE(graph->Legend(0)->Visible());
    EXPECT_FALSE(graph->Legend(1)->Visible());
    EXPECT_FALSE(graph->Legend(2)->Visible());
    EXPECT_EQ(graph->Caption(), QStringLiteral("Flow vs Time"));
    chart().ReplotNow();
    EXPECT_TRUE(chart().XTickLabels().contains(QStringLiteral("00:00:10")));
}

// An unavailable reading keeps its place on the time axis as a gap; it is no flow of zero, so it
// neither pulls the automatic range down nor counts as the smallest value.
TEST_F(FlowPipeline, UnavailableReadingsAreGapsNotZeros) {
    for (const bool attachFirst : {true, false}) {
        SCOPED_TRACE(attachFirst);
        const auto data = Array(10, 5);
        if (attachFirst) graph->Initialize(egtFlowTime, data);
        data->AddUnavailable();
        data->Add(9.5F);
        data->AddUnavailable();
        data->Add(10.5F);
        if (!attachFirst) graph->Initialize(egtFlowTime, data);
        ASSERT_EQ(chart().PointCount(0), 4);
        EXPECT_TRUE(std::isnan(chart().PointY(0, 0)));
        EXPECT_TRUE(std::isnan(chart().PointY(0, 2)));
        EXPECT_EQ(chart().PointX(0, 3), 15);
        EXPECT_EQ(chart().MinY(0), 9.5);
        EXPECT_EQ(chart().MaxY(0), 10.5);
        EXPECT_TRUE(std::isfinite(chart().AxisMin(ecaY)));
        EXPECT_NEAR(chart().AxisSpan(ecaY), 10.5 * 1.15, 1e-5);
    }
}

TEST_F(FlowPipeline, AttachingToAFilledArrayDrawsEverySampleOnce) {
    const auto data = Array(100, 30);
    const auto samples = SimulatedFlow(100, 30, 3600);
    for (float v : samples)
        data->Add(v);
    graph->Initialize(egtFlowTime, data);
    ASSERT_EQ(chart().PointCount(0), static_cast<int>(samples.size()));
    EXPECT_EQ(chart().PointX(0, 119), 119 * 30);
    EXPECT_FLOAT_EQ(static_cast<float>(chart().PointY(0, 119)), samples.back());
    EXPECT_EQ(chart().AxisMax(ecaX), 3600);
    EXPECT_EQ(chart().TickIncrement(ecaX), 600);
}

// Limit lines of the instant-flow limit, computed around the set rate.
TEST_F(FlowPipeline, LimitLinesShowTheEnabledBoundsOfTheInstantFlowLimit) {
    const struct {
        const char* what;
        std::optional<float> upper, lower;
        int style;
        double line1, line2;
        bool legend;
    } cases[] = {
        {"upper only", 25.0F, std::nullopt, elsOneLine, 125, 0, true},
        {"lower only", std::nullopt, -20.0F, elsOneLine, 80, 0, true},
        {"both", 25.0F, -25.0F, elsTwoLines, 125, 75, true},
        {"neither", std::nullopt, std::nullopt, elsOneLine, 0, 0, false},
    };
    for (const auto& c : cases) {
        XGraph g;
        g.resize(900, 450);
        const auto data = Array(100, 30);
        data->CreateGraphSettings();
        data->GraphSettings()->ShowLimits = true;
        for (float v : {98.0F, 101.0F})
            data->Add(v);
        g.Initialize(egtFlowTime, data);
        data->UpdatePeakLimits(FlowStandard(c.upper, c.lower));
        Chart& ch = *g.GetChart();
        EXPECT_EQ(ch.LimitStyle(1), c.style) << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(ch.LimitLine1(1)), static_cast<float>(c.line1)) << c.what;
        if (c.style == elsTwoLines) {
            EXPECT_FLOAT_EQ(static_cast<float>(ch.LimitLine2(1)), 75.0F) << c.what;
        }
        EXPECT_EQ(ch.LimitVisible(1), c.legend) << c.what;
        EXPECT_EQ(g.Legend(1)->Visible(), c.legend) << c.what;
        EXPECT_EQ(g.Legend(1)->Value(), 1) << c.what;
        // Shown limits are inside the automatic y range.
        if (c.upper) {
            EXPECT_GE(ch.AxisMax(ecaY), *c.upper + 100) << c.what;
        }
    }
}

TEST_F(FlowPipeline, AnEmptyLimitKeepsTheLinesAndOnlySetsTheLegendAgain) {
    const auto data = Array(100, 30);
    graph->Initialize(egtFlowTime, data);
    data->UpdatePeakLimits(FlowStandard(25.0F, -25.0F));
    data->UpdatePeakLimits(nullptr);
    EXPECT_EQ(chart().LimitStyle(1), elsTwoLines);
    EXPECT_FLOAT_EQ(static_cast<float>(chart().LimitLine2(1)), 75.0F);
    EXPECT_TRUE(graph->Legend(1)->Visible());
    // Limits are off by default: the legend entry is there, the lines are not drawn.
    EXPECT_FALSE(chart().LimitVisible(1));
    EXPECT_EQ(graph->Legend(1)->Value(), 0);
}

TEST_F(FlowPipeline, ManualXRangesAreClampedToTheDataAndStored) {
    const auto data = Array(10, 5);
    graph->Initialize(egtFlowTime, data);
    for (int i = 0; i < 20; ++i)
        data->Add(10);  // data up to 100 s
    const auto& scale = data->GraphSettings()->FlowScale();

    graph->Pipeline()->SetXScale(40, 2, false);
    EXPECT_EQ(chart().AxisMin(ecaX), 40);
    EXPECT_EQ(chart().AxisSpan(ecaX), 5);  // never less than one interval

    graph->Pipeline()->SetXScale(1000, 20, false);
    EXPECT_EQ(chart().AxisMin(ecaX), 80);  // pulled back to end at the last sample
    EXPECT_EQ(chart().AxisMax(ecaX), 100);
    EXPECT_FALSE(scale.AutoScaleX);
    EXPECT_EQ(scale.XMin, 80);
    EXPECT_EQ(scale.XMax, 100);

    graph->Pipeline()->SetXScale(0, 0, true);
    EXPECT_EQ(chart().AxisMin(ecaX), 0);
    EXPECT_EQ(chart().AxisMax(ecaX), 100);
    EXPECT_TRUE(scale.AutoScaleX);
}

TEST_F(FlowPipeline, ManualYRangesAreStoredAndAutomaticOnesFollowTheData) {
    const auto data = Array(10, 5);
    graph->Initialize(egtFlowTime, data);
    data->Add(9);
    data->Add(11);
    graph->Pipeline()->SetYScale(5, 10, false);
    EXPECT_EQ(chart().AxisMin(ecaY), 5);
    EXPECT_EQ(chart().AxisMax(ecaY), 15);
    data->Add(40);  // a manual range stays put
    EXPECT_EQ(chart().AxisMax(ecaY), 15);
    const auto& scale = data->GraphSettings()->FlowScale();
    EXPECT_FALSE(scale.AutoScaleY);
    EXPECT_EQ(scale.YMin, 5);
    EXPECT_EQ(scale.YMax, 15);

    graph->Pipeline()->SetYScale(0, 0, true);
    EXPECT_NEAR(chart().AxisMax(ecaY), 44, 1e-4);
    EXPECT_TRUE(scale.AutoScaleY);
}

// Ranges of no width and values the axes cannot hold.
TEST_F(FlowPipeline, DegenerateDataNeverLeavesAnAxisWithoutWidth) {
    const auto data = Array(0, 30);
    graph->Initialize(egtFlowTime, data);
    EXPECT_GE(chart().AxisSpan(ecaX), 30);  // no sample: one interval
    for (int i = 0; i < 5; ++i)
        data->Add(0);
    EXPECT_EQ(chart().AxisMin(ecaY), -1);
    EXPECT_EQ(chart().AxisSpan(ecaY), 2);

    // A stored y range of no width is shown two wide around its value.
    graph->Pipeline()->SetYScale(7, 0, false);
    EXPECT_EQ(chart().AxisMin(ecaY), 6);
    EXPECT_EQ(chart().AxisSpan(ecaY), 2);

    // Values beyond any axis leave the axis as it was and the graph working.
    graph->Pipeline()->SetYScale(0, 0, true);
    const double before = chart().AxisSpan(ecaY);
    data->Add(std::numeric_limits<float>::infinity());
    data->Add(std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isfinite(chart().AxisMin(ecaY)));
    EXPECT_EQ(chart().AxisSpan(ecaY), before);
    EXPECT_EQ(chart().PointCount(0), 7);
    EXPECT_THROW(chart().SetAxisRange(ecaY, std::nan(""), 1), std::domain_error);
    chart().SetTickIncrement(ecaX, 0);
    EXPECT_EQ(chart().TickIncrement(ecaX), 1);
    // A tiny step over a wide range draws a bounded number of ticks.
    chart().SetAxisRange(ecaX, 0, 1e9);
    chart().ReplotNow();
    EXPECT_LE(chart().XTickLabels().size(), 202);
}
