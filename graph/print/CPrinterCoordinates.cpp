/*
 * Turns data values into whole page positions and picks round tick steps for both axes. SetFrame
 * and SetRange store the page rectangle and the data limits, and Calculate derives scale, offset
 * and ticks from the two, so it has to run after them and again when either changes. MapX and MapY
 * read the scale and offset it left, while clipping needs the data limits alone. Page positions
 * and tick bounds are checked before they are narrowed to 32 bits, so an extreme value throws
 * instead of wrapping.
 */
#include "CPrinterCoordinates.h"

#include "tavra/Platform.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dravo {

namespace {
constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t ToPage(double value) {
    // The range test is negated so that NaN, which fails both comparisons, throws as well.
    if (!(value >= kInt32Min && value <= kInt32Max))
        throw std::overflow_error("page coordinate out of range");
    return static_cast<std::int32_t>(tavra::RoundHalfEvenToInt(value));
}

// Smallest multiple of `step` not below `value`, largest not above it.
std::int64_t CeilTo(std::int64_t value, std::int64_t step) {
    // The remainder takes the sign of the value, so a negative value needs no extra step here:
    // with step 5, 7 becomes 10 and -7 becomes -5.
    const std::int64_t r = value % step;
    return r > 0 ? value - r + step : value - r;
}
std::int64_t FloorTo(std::int64_t value, std::int64_t step) {
    // Mirror case: with step 5, 7 becomes 5 and -7 becomes -10.
    const std::int64_t r = value % step;
    return r < 0 ? value - r - step : value - r;
}

std::int32_t Checked(std::int64_t value) {
    if (value < static_cast<std::int64_t>(kInt32Min) || value > static_cast<std::int64_t>(kInt32Max))
        throw std::overflow_error("tick out of range");
    return static_cast<std::int32_t>(value);
}

// The first row whose `above` is less than the span wins, so the rows must stay in descending
// order. A span of 300 seconds passes over 400, matches 240 and gets a tick every 60; 10 seconds
// or less matches no row.
struct TimeStep {
    std::int32_t above;
    std::int32_t step;
};
// Spans up to 16 hours get up to a dozen ticks; longer ones every 5 hours.
constexpr TimeStep kTimeSteps[] = {
    {56600, 18000}, {28800, 7200}, {14400, 3600}, {7200, 1800}, {3600, 1200}, {2400, 600},
    {1200, 300},    {900, 150},    {600, 120},    {400, 90},    {240, 60},    {120, 30},
    {60, 20},       {30, 10},      {20, 5},       {10, 2},
};
}  // namespace

void CPrinterCoordinates::SetFrame(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    x_.LineX1 = left;
    x_.LineY1 = bottom;
    x_.LineX2 = right;
    x_.LineY2 = bottom;
    y_.LineX1 = left;
    y_.LineY1 = top;
    y_.LineX2 = left;
    y_.LineY2 = bottom;
}

// The limits are stored unchecked. Clipping follows them at once, the mapping only after
// Calculate.
void CPrinterCoordinates::SetRange(float xMin, float yMin, float xMax, float yMax) {
    xMin_ = xMin;
    yMin_ = yMin;
    xMax_ = xMax;
    yMax_ = yMax;
}

void CPrinterCoordinates::Calculate(std::int32_t divisor) {
    const float dx = xMax_ - xMin_;
    const float dy = yMax_ - yMin_;
    // An empty range would divide by zero; an infinite one maps everything onto one point.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy))
        throw std::domain_error("empty or unbounded data range");
    // Copies, so that a throw from ToPage leaves the members alone; they also carry the axis lines
    // set by SetFrame.
    AxisInfo x = x_;
    AxisInfo y = y_;
    // A frame from 1000 to 11000 and a range of 0 to 100 give scale 100 and offset 1000, so 50
    // maps to 6000.
    x.Scale = static_cast<float>(static_cast<double>(right_ - left_) / dx);
    x.Offset = ToPage(left_ - static_cast<double>(x.Scale) * xMin_);
    y.Scale = static_cast<float>(static_cast<double>(bottom_ - top_) / dy);
    // The page grows downward, so MapY subtracts from this offset: yMin lands on the bottom edge
    // and yMax on the top.
    y.Offset = ToPage(static_cast<double>(y.Scale) * yMin_ + bottom_);

    // The tick methods write straight into the members, so the old axes are kept for the way back.
    // The new mapping has to be assigned before the ticks are laid out, or it would overwrite
    // them.
    const AxisInfo keepX = x_;
    const AxisInfo keepY = y_;
    x_ = x;
    y_ = y;
    try {
        TimeTicks(ToPage(xMin_), ToPage(xMax_), divisor);
        DecimalTicks(yMin_, yMax_);
    } catch (...) {
        x_ = keepX;
        y_ = keepY;
        throw;
    }
}

std::int32_t CPrinterCoordinates::MapX(float x) const {
    return ToPage(static_cast<double>(x) * x_.Scale + x_.Offset);
}

std::int32_t CPrinterCoordinates::MapY(float y) const {
    return ToPage(y_.Offset - static_cast<double>(y) * y_.Scale);
}

// NaN compares false throughout and would come out as 0, inside, so ClipLine turns such values
// away first.
int CPrinterCoordinates::OutCode(float x, float y) const {
    int code = 0;
    if (y > yMax_) {
        code = 8;
    } else if (y < yMin_) {
        code = 4;
    }
    if (x > xMax_) {
        code += 2;
    } else if (x < xMin_) {
        code += 1;
    }
    return code;
}

// Cohen-Sutherland clipping. The ends are changed in place, so they may be partly cut even when
// the result is false.
bool CPrinterCoordinates::ClipLine(float& x1, float& y1, float& x2, float& y2) const {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    int c1 = OutCode(x1, y1);
    int c2 = OutCode(x2, y2);
    // Each pass puts one end onto a boundary; rounding can cost a pass or two more, never many.
    for (int pass = 0; pass < 16; ++pass) {
        if ((c1 | c2) == 0) return true;
        // A shared bit means both ends lie beyond the same boundary, so nothing between them can
        // be inside.
        if ((c1 & c2) != 0) return false;
        const bool first = c1 != 0;
        const int code = first ? c1 : c2;
        const double ax = x1, ay = y1, bx = x2, by = y2;
        double x = 0;
        double y = 0;
        // The divisor cannot be zero: the other end lacks this bit, so the two differ in y. With
        // yMax 10, the segment from (5, 5) to (9, 25) is cut at x = 5 + 4 * 5 / 20 = 6.
        if (code & 8) {
            y = yMax_;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (code & 4) {
            y = yMin_;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (code & 2) {
            x = xMax_;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        } else {
            x = xMin_;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        }
        if (first) {
            x1 = static_cast<float>(x);
            y1 = static_cast<float>(y);
            c1 = OutCode(x1, y1);
        } else {
            x2 = static_cast<float>(x);
            y2 = static_cast<float>(y);
            c2 = OutCode(x2, y2);
        }
    }
    return false;
}

void CPrinterCoordinates::TimeTicks(std::int32_t minimum, std::int32_t maximum, std::int32_t divisor) {
    const std::int64_t span = std::int64_t{maximum} - minimum;
    std::int32_t step = 1;
    for (const TimeStep& s : kTimeSteps) {
        if (span > s.above) {
            step = s.step;
            break;
        }
    }
    // Tests of days on end: no more than two dozen intervals.
    while (span / step > 24)
        step *= 2;
    // Ticks are multiples of the step inside the range: 130 to 1000 spans 870, takes step 120 and
    // runs from 240 to 960.
    x_.First = Checked(CeilTo(minimum, step));
    x_.Last = Checked(FloorTo(maximum, step));
    x_.Step = step;
    x_.Divisor = divisor;
}

void CPrinterCoordinates::DecimalTicks(float minimum, float maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) throw std::domain_error("tick range not finite");
    // The range is scaled by ten until it is whole, and `m` becomes the divisor of the ticks. For
    // 0 to 2.5 that gives m = 10 and a span of 25, so the step is 5 and a tick falls on every 0.5.
    float r = static_cast<float>(tavra::Round4(static_cast<double>(maximum) - minimum));
    std::int32_t m = 1;
    // Four decimals at most, so this ends after four passes; the bound keeps a stray value from
    // running on.
    for (int pass = 0; r != std::trunc(r); ++pass) {
        if (pass >= 8) throw std::domain_error("tick range has too many decimals");
        r = static_cast<float>(tavra::Round4(static_cast<double>(r) * 10));
        m *= 10;
    }
    const double lo = static_cast<double>(minimum) * m;
    const double hi = static_cast<double>(maximum) * m;
    const std::int32_t ilo = ToPage(lo);
    const std::int32_t ihi = ToPage(hi);
    const std::int32_t step = NiceStep(std::int64_t{ihi} - ilo, 11);
    y_.First = Checked(CeilTo(ilo, step));
    y_.Last = Checked(FloorTo(ihi, step));
    y_.Step = step;
    y_.Divisor = m;
}

std::int32_t CPrinterCoordinates::NiceStep(std::int64_t span, std::int32_t count) {
    if (count < 1) count = 1;
    static constexpr std::int64_t kSeries[] = {1, 2, 5};
    for (std::int64_t decade = 1;; decade *= 10) {
        for (std::int64_t f : kSeries) {
            const std::int64_t step = decade * f;
            if (step > std::numeric_limits<std::int32_t>::max())
                throw std::overflow_error("tick step out of range");
            // The quotient is cut, not rounded: a span of 23 with count 11 already accepts step 2.
            if (span / step <= count) return static_cast<std::int32_t>(step);
        }
    }
}

}  // namespace dravo
