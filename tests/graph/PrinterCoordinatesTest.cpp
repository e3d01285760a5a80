/*
 * Checks how an axis range is turned into tick marks and page coordinates, and how impossible
 * ranges are refused. The tick tests call a tick function on a fresh object and read the result
 * back through GetXAxis or GetYAxis. The mapping tests share a fixture that sets the frame and the
 * range and then calls Calculate, the order needed before values can be mapped or lines clipped.
 * The last test relies on that first good mapping to show that a failed Calculate leaves it
 * untouched.
 */
#include "CPrinterCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dravo {
namespace {

// The range that goes in, followed by the ticks expected for it.
struct TimeCase {
    std::int32_t min, max, step, first, last;
};

TEST(PrinterCoordinates, TimeTicksByTheSpan) {
    // Ticks are the multiples of the step that lie inside the range. From -95 to -41 with step 10
    // they run from -90 to -50; plain integer division would round -41 toward zero and give -40,
    // beyond the maximum.
    const TimeCase cases[] = {
        {0, 3600, 600, 0, 3600},        // not greater than 3600
        {0, 3601, 1200, 0, 3600},       //
        {0, 57000, 18000, 0, 54000},    //
        {0, 56600, 7200, 0, 50400},     // the step changes above 56600, not 57600
        {0, 10, 1, 0, 10},              //
        {5, 100, 20, 20, 100},          // the first tick is the first multiple of the step
        {-50, 100, 30, -30, 90},        // also below 0
        {-100, -50, 10, -100, -50},     //
        {-95, -41, 10, -90, -50},       // and the last one never lies beyond the maximum
        {0, 360000, 18000, 0, 360000},  // a hundred hours
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        CPrinterCoordinates p;
        p.TimeTicks(c.min, c.max, 1);
        const AxisInfo x = p.GetXAxis();
        EXPECT_EQ(x.Step, c.step);
        EXPECT_EQ(x.First, c.first);
        EXPECT_EQ(x.Last, c.last);
        EXPECT_EQ(x.Divisor, 1);
    }
}

TEST(PrinterCoordinates, TimeTicksOfAnyRangeEndSoon) {
    CPrinterCoordinates p;
    p.TimeTicks(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1);
    const AxisInfo x = p.GetXAxis();
    // Worked out in 64 bits, because the distance between the first and last tick of this range
    // does not fit in 32.
    const std::int64_t intervals = (std::int64_t{x.Last} - x.First) / x.Step;
    EXPECT_LE(intervals, 24);
    EXPECT_GE(intervals, 1);
}

// Step, first and last are whole numbers counted in parts of the divisor: a step of 20 with
// divisor 10 means 2.0 on the axis.
struct DecimalCase {
    float min, max;
    std::int32_t step, first, last, divisor;
};

TEST(PrinterCoordinates, DecimalTicksByTheSpan) {
    // The ends are rounded to whole parts first, halves to the even neighbour. So 95.25 becomes
    // 952 tenths and 104.75 becomes 1048, and the multiples of 10 between them run from 960 to
    // 1040. In the last case -7.5 becomes -8 and -2.5 becomes -2, so those ticks lie slightly
    // outside the range.
    const DecimalCase cases[] = {
        {0, 12.5f, 20, 0, 120, 10},            // 0, 2, ..., 12
        {-3, 7, 1, -3, 7, 1},                  //
        {-3.5f, 7, 10, -30, 70, 10},           // -3 ... 7 in tenths, whole numbers only
        {0, 110, 10, 0, 110, 1},               //
        {95.25f, 104.75f, 10, 960, 1040, 10},  // ends rounded halves to even
        {0, 0, 1, 0, 0, 1},                    // no width: one tick, no endless loop
        {-7.5f, -2.5f, 1, -8, -2, 1},          // wholly below 0
    };
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        CPrinterCoordinates p;
        p.DecimalTicks(c.min, c.max);
        const AxisInfo y = p.GetYAxis();
        EXPECT_EQ(y.Step, c.step);
        EXPECT_EQ(y.First, c.first);
        EXPECT_EQ(y.Last, c.last);
        EXPECT_EQ(y.Divisor, c.divisor);
    }
}

TEST(PrinterCoordinates, DecimalTicksRefuseWhatTheyCannotCount) {
    CPrinterCoordinates p;
    // Infinity and NaN are a domain error, while a finite range whose ends exceed a 32-bit integer
    // is an overflow.
    EXPECT_THROW(p.DecimalTicks(0, std::numeric_limits<float>::infinity()), std::domain_error);
    EXPECT_THROW(p.DecimalTicks(std::nanf(""), 1), std::domain_error);
    EXPECT_THROW(p.DecimalTicks(-3e9f, 3e9f), std::overflow_error);
}

TEST(PrinterCoordinates, NiceStepIsTheSmallestOfOneTwoFive) {
    // The step is the smallest of 1, 2, 5 and their tenfolds that fits at most 11 whole times into
    // the span. For 23, step 2 fits 11 times and is taken; for 24 it fits 12 times, so the step
    // becomes 5. A span of zero or less gives 1.
    const struct {
        std::int64_t span;
        std::int32_t step;
    } cases[] = {{0, 1},  {-5, 1}, {11, 1},   {12, 2},     {22, 2},
                 {23, 2}, {24, 5}, {125, 20}, {1100, 100}, {1200, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(CPrinterCoordinates::NiceStep(c.span, 11), c.step) << c.span;
    EXPECT_THROW((void)CPrinterCoordinates::NiceStep(std::int64_t{1} << 40, 11), std::overflow_error);
}

class Mapped : public testing::Test {
protected:
    void SetUp() override {
        // The frame is given as left, top, right, bottom, and the range as the minimum of x and y
        // followed by their maximum.
        p.SetFrame(1000, 2000, 7000, 5000);
        p.SetRange(0, 0, 3600, 12.5f);
        p.Calculate(1);
    }
    CPrinterCoordinates p;
};

TEST_F(Mapped, RangeFillsTheFrame) {
    // Time runs to the right and values run up, against the page's y: 0 lands on the bottom at
    // 5000 and 12.5 on the top at 2000, which is 240 units per ml/h.
    EXPECT_EQ(p.MapX(0), 1000);
    EXPECT_EQ(p.MapX(3600), 7000);
    EXPECT_EQ(p.MapX(1800), 4000);
    EXPECT_EQ(p.MapY(0), 5000);
    EXPECT_EQ(p.MapY(12.5f), 2000);
    const AxisInfo x = p.GetXAxis();
    EXPECT_EQ(x.LineY1, 5000);
    EXPECT_EQ(x.LineX2, 7000);
    EXPECT_EQ(x.Step, 600);
    const AxisInfo y = p.GetYAxis();
    EXPECT_EQ(y.LineX1, 1000);
    EXPECT_EQ(y.LineY1, 2000);
    EXPECT_EQ(y.Divisor, 10);
    EXPECT_THROW((void)p.MapX(1e30f), std::overflow_error);
}

TEST_F(Mapped, ClipsToTheRanges) {
    struct Case {
        float x1, y1, x2, y2;
        bool visible;
        float cx1, cy1, cx2, cy2;
    };
    // The line from (100, 10) to (300, 20) climbs 0.05 per unit of x and so meets the top, 12.5,
    // at x = 150. The one from (3500, -5) climbs 0.1 per unit: it enters at (3550, 0) and leaves
    // at (3600, 5).
    const Case cases[] = {
        {-20, 5, -10, 6, false, 0, 0, 0, 0},                   // wholly left
        {100, 10, 300, 20, true, 100, 10, 150, 12.5f},         // crosses the top
        {100, 2, 200, 3, true, 100, 2, 200, 3},                // inside
        {-100, 5, 100, 5, true, 0, 5, 100, 5},                 // enters from the left
        {3500, -5, 3700, 15, true, 3550, 0, 3600, 5},          // below and out to the right
        {0, 12.5f, 3600, 12.5f, true, 0, 12.5f, 3600, 12.5f},  // on the boundary is inside
        {3700, 20, 3800, 30, false, 0, 0, 0, 0},
        {100, std::nanf(""), 200, 3, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // ClipLine moves the ends in place, so it works on copies. When it reports nothing
        // visible, the coordinates are not looked at.
        float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(p.ClipLine(x1, y1, x2, y2), c.visible);
        if (!c.visible) continue;
        EXPECT_FLOAT_EQ(x1, c.cx1);
        EXPECT_FLOAT_EQ(y1, c.cy1);
        EXPECT_FLOAT_EQ(x2, c.cx2);
        EXPECT_FLOAT_EQ(y2, c.cy2);
    }
}

TEST_F(Mapped, EmptyOrUnboundedRangeKeepsTheMapping) {
    const float inf = std::numeric_limits<float>::infinity();
    // In turn: no width, no height, a reversed x range, and an infinite end on either axis.
    // SetRange takes them all; it is Calculate that refuses.
    const float ranges[][4] = {{5, 3, 5, 7}, {0, 3, 10, 3}, {10, 0, 0, 1}, {0, 0, inf, 1}, {0, -inf, 1, 1}};
    for (const auto& r : ranges) {
        p.SetRange(r[0], r[1], r[2], r[3]);
        EXPECT_THROW(p.Calculate(1), std::domain_error);
        EXPECT_EQ(p.MapX(3600), 7000);
        EXPECT_EQ(p.MapY(12.5f), 2000);
        EXPECT_EQ(p.GetXAxis().Step, 600);
    }
    // A range too wide for the page's numbers fails as a whole, too.
    p.SetRange(0, -3e9f, 10, 3e9f);
    EXPECT_THROW(p.Calculate(1), std::overflow_error);
    // The x range from 0 to 10 was fine by itself, yet nothing of the new range may be taken over
    // when y fails.
    EXPECT_EQ(p.GetYAxis().Divisor, 10);
    EXPECT_EQ(p.MapY(0), 5000);
}

}  // namespace
}  // namespace dravo
