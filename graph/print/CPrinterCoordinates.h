#pragma once

#include "MPrinterCoordinates.h"

#include <cstdint>

namespace dravo {

// Maps data values (seconds across, the measured quantity up) onto a frame of the printed page
// (twips, y growing downward), clips segments to the data ranges and lays out the ticks of both axes.
class CPrinterCoordinates {
public:
    [[nodiscard]] AxisInfo GetXAxis() const { return x_; }
    [[nodiscard]] AxisInfo GetYAxis() const { return y_; }
    [[nodiscard]] float XMinimum() const { return xMin_; }
    [[nodiscard]] float XMaximum() const { return xMax_; }
    [[nodiscard]] float YMinimum() const { return yMin_; }
    [[nodiscard]] float YMaximum() const { return yMax_; }

    void SetFrame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void SetRange(float xMin, float yMin, float xMax, float yMax);
    // Both mappings and both tick layouts. A range that is empty, reversed or not finite, or a
    // mapping beyond the page's number range, throws and leaves everything as it was.
    void Calculate(std::int32_t divisor);
    // Page coordinates, rounded halves to even; a value that maps outside the 32-bit range throws.
    [[nodiscard]] std::int32_t MapX(float x) const;
    [[nodiscard]] std::int32_t MapY(float y) const;
    // Cuts the segment to the data ranges; false when nothing of it is inside (or it is not finite).
    bool ClipLine(float& x1, float& y1, float& x2, float& y2) const;
    void TimeTicks(std::int32_t minimum, std::int32_t maximum, std::int32_t divisor);
    void DecimalTicks(float minimum, float maximum);
    // Smallest step of 1, 2, 5, 10, 20, 50, ... with span / step (whole-number division) at most `count`.
    [[nodiscard]] static std::int32_t NiceStep(std::int64_t span, std::int32_t count);
    // 8 above, 4 below, plus 2 right of, 1 left of the data ranges; on a boundary is inside.
    [[nodiscard]] int OutCode(float x, float y) const;

private:
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t right_ = 0;
    std::int32_t bottom_ = 0;
    float xMin_ = 0;
    float yMin_ = 0;
    float xMax_ = 0;
    float yMax_ = 0;
    AxisInfo x_;
    AxisInfo y_;
};

}  // namespace dravo
