/*
 * Checks the arithmetic behind the axes on plain numbers, with no chart or control: the tick step
 * for a span, the automatic y ranges of both graphs, the clamping of a manual x range and the
 * widening of an empty y range. Ranges are given as minimum and span, so the upper end is always
 * their sum.
 */
#include "MGraphScaling.h"

#include <gtest/gtest.h>

#include <limits>

using namespace dravo::MGraphScaling;

TEST(GraphScaling, TickIncrementsFollowTheTableOfEachGraph) {
    // Upper bounds belong to the smaller step: 60 still gives 10 and 61 gives 20. The two graphs
    // differ only in short spans, where the trumpet goes straight from 1 to 10.
    const struct {
        double span;
        double flow, trumpet;
    } cases[] = {
        {5, 1, 1},
        {10, 1, 1},
        {11, 2, 10},
        {15, 2, 10},
        {25, 5, 10},
        {45, 10, 10},
        {60, 10, 10},
        {61, 20, 20},
        {3600, 600, 600},
        {3601, 1200, 1200},
        {7201, 1800, 1800},
        {56600, 7200, 7200},
        {56601, 18000, 18000},
        {100000, 18000, 18000},
        // Beyond the table the step doubles: at most eight labels, however long the test.
        {150000, 36000, 36000},
        {360000, 72000, 72000},
        {3600000, 576000, 576000},
    };
    // Past the table, 18000 doubles until at most eight steps fit: 150000 / 18000 is 8.3, so
    // 36000; 360000 needs 72000.
    for (const auto& c : cases) {
        EXPECT_EQ(TickIncrement(c.span, false), c.flow) << c.span;
        EXPECT_EQ(TickIncrement(c.span, true), c.trumpet) << c.span;
    }
}

TEST(GraphScaling, FlowYRangeKeepsZeroTheSetRateAndShownLimitsInView) {
    // FlowYInput is filled by position, so reordering its fields would change these rows. For
    // samples 9..11 the top is 11 * 1.1 = 12.1 and the bottom -11 / 20 = -0.55, a span of 12.65.
    const struct {
        const char* what;
        FlowYInput in;
        double min, span;
    } cases[] = {
        // Zero lies a twentieth of the top above the bottom, so that a flow of zero shows.
        {"samples 9..11 around 10", {true, 9, 11, 10}, -0.55, 12.65},
        {"samples -2..11", {true, -2, 11, 10}, -3.56, 15.6},
        {"no samples: zero to the set rate", {false, 0, 0, 10}, -0.5, 11.5},
        {"all samples zero", {true, 0, 0, 10}, -0.5, 11.5},
        {"shown limits widen the range", {true, 9, 11, 10, true, true, 7.5F, true, 12.5F}, -0.625, 14.375},
        {"hidden limits do not", {true, 9, 11, 10, false, true, 7.5F, true, 30}, -0.55, 12.65},
        {"everything zero: two wide around it", {true, 0, 0, 0}, -1, 2},
        {"negative and equal", {true, -4, -4, -4}, -5, 2},
    };
    for (const auto& c : cases) {
        const AxisRange r = FlowAutoY(c.in);
        EXPECT_NEAR(r.min, c.min, 1e-5) << c.what;
        EXPECT_NEAR(r.span, c.span, 1e-5) << c.what;
    }
}

TEST(GraphScaling, TrumpetYRangeHasRoomAndNeverNoWidth) {
    // A range with width gets a twentieth of it on each side: -2..8 becomes -2.5..8.5. One without
    // width gets 15 on each side.
    const struct {
        float lowest, highest;
        double min, span;
    } cases[] = {
        {-2, 8, -2.5, 11},
        {0, 0, -15, 30},  // a flow exactly at the set rate
        {20, 20, 5, 30},  // steadily 20 % off stays in view
    };
    for (const auto& c : cases) {
        const AxisRange r = TrumpetAutoY(c.lowest, c.highest);
        EXPECT_NEAR(r.min, c.min, 1e-5) << c.lowest << ".." << c.highest;
        EXPECT_NEAR(r.span, c.span, 1e-5) << c.lowest << ".." << c.highest;
    }
}

TEST(GraphScaling, ManualXRangeStaysInsideTheScrollExtentWithItsNewSpan) {
    // The span is settled first, since the largest allowed minimum depends on it: 100 - 20 = 80. A
    // view of 60..96 already fits and stays.
    const struct {
        const char* what;
        double min, span, dT, scrollMin, scrollMax;
        double wantMin, wantSpan;
    } cases[] = {
        {"a span below dT shows exactly dT", 0, 2, 5, 0, 100, 0, 5},
        {"a span beyond the data shows the data", 0, 500, 5, 0, 100, 0, 100},
        {"a minimum beyond the data ends the view at the scroll maximum", 1000, 20, 5, 0, 100, 80, 20},
        {"a minimum before the start starts at the scroll minimum", -50, 20, 5, 0, 100, 0, 20},
        {"zooming in at the end uses the new span", 60, 36, 5, 0, 100, 60, 36},
        {"no data yet: one interval from the start", 30, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const AxisRange r = ClampX(c.min, c.span, c.dT, c.scrollMin, c.scrollMax);
        EXPECT_EQ(r.min, c.wantMin) << c.what;
        EXPECT_EQ(r.span, c.wantSpan) << c.what;
    }
}

TEST(GraphScaling, StoredYRangesOfNoWidthAreWidenedAroundTheirValue) {
    // The third argument is the half width used when the span is zero: 10 becomes 9..11, and 3
    // with 15 becomes -12..18. A span of 4 is kept.
    EXPECT_EQ(WidenY(10, 0, 1).min, 9);
    EXPECT_EQ(WidenY(10, 0, 1).span, 2);
    EXPECT_EQ(WidenY(3, 0, 15).min, -12);
    EXPECT_EQ(WidenY(3, 4, 15).span, 4);
}
