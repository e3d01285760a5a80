#include "MGraphScaling.h"

#include <cmath>

namespace dravo::MGraphScaling {

namespace {
constexpr double kMaxTimeLabels = 8;
}  // namespace

double TickIncrement(double span, bool trumpet) {
    struct Row {
        double above;
        double flow;
        double trumpet;  // 0: the trumpet column takes the next row
    };
    // 56600, not 57600: the table has always switched to five-hour ticks there.
    static constexpr Row kRows[] = {
        {56600, 18000, 18000}, {28800, 7200, 7200}, {14400, 3600, 3600}, {7200, 1800, 1800},
        {3600, 1200, 1200},    {2400, 600, 600},    {1200, 300, 300},    {900, 150, 150},
        {600, 120, 120},       {400, 90, 90},       {240, 60, 60},       {120, 30, 30},
        {60, 20, 20},          {30, 10, 0},         {20, 5, 0},          {10, 2, 10},
    };
    for (const Row& r : kRows) {
        if (span > r.above) {
            double step = trumpet ? r.trumpet : r.flow;
            if (step <= 0) continue;
            // Beyond the table the step doubles, as on paper, so that at most eight "hh:mm:ss"
            // labels share the axis whatever the length of the test.
            while (&r == &kRows[0] && std::isfinite(span) && span / step > kMaxTimeLabels)
                step *= 2;
            return step;
        }
    }
    return 1;
}

AxisRange FlowAutoY(const FlowYInput& in) {
    // Single precision, as the values themselves are.
    float lo = 0;
    float hi = 0;
    if (in.hasPoints) {
        lo = in.smallest;
        hi = in.largest;
    }
    if (lo > 0) lo = 0;
    if (hi < in.setRate) hi = in.setRate;
    if (in.showLimits) {
        if (in.lowerEnabled) {
            lo = in.lower < lo ? in.lower : lo;
            hi = in.lower > hi ? in.lower : hi;
        }
        if (in.upperEnabled) {
            lo = in.upper < lo ? in.upper : lo;
            hi = in.upper > hi ? in.upper : hi;
        }
    }
    float span = 0;
    if (lo == 0) {
        // A margin below zero too: a flow of zero must not lie hidden on the axis.
        span = hi * 1.15F;
        lo = -hi * 0.05F;
    } else {
        span = (hi - lo) * 1.2F;
        lo = lo - span * 0.1F;
    }
    if (span == 0) {
        span = 2;
        lo = lo - 1;
    }
    return {lo, span};
}

AxisRange TrumpetAutoY(float lowest, float highest) {
    float lo = lowest;
    float span = highest - lowest;
    if (span <= 0) {
        // Around the value itself: a flow steadily 20 % off stays in view.
        return {static_cast<double>(lowest) - 15, 30};
    }
    lo = lo - span * 0.05F;
    span = span * 1.1F;
    return {lo, span};
}

AxisRange WidenY(double min, double span, double halfWidth) {
    if (span > 0) return {min, span};
    return {min + span / 2 - halfWidth, 2 * halfWidth};
}

AxisRange ClampX(double min, double span, double dT, double scrollMin, double scrollMax) {
    const double step = dT >= 1 ? dT : 1;
    if (span >= step) {
        if (span > scrollMax && scrollMax >= step) span = scrollMax;
    } else {
        span = step;
    }
    if (min > scrollMax - span) min = scrollMax - span;
    if (min < scrollMin) min = scrollMin;
    return {min, span};
}

}  // namespace dravo::MGraphScaling
