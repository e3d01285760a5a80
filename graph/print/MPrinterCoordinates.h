#pragma once

#include <cstdint>

namespace dravo {

// One axis of a printed graph: its ticks in tick units (a tick's data value is tick / Divisor),
// the mapping of data values onto the page, and the axis line.
struct AxisInfo {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int32_t Step = 1;
    std::int32_t Divisor = 1;
    std::int32_t Offset = 0;  // page coordinate of data value 0
    float Scale = 0;          // page units per data unit
    std::int32_t LineX1 = 0;
    std::int32_t LineY1 = 0;
    std::int32_t LineX2 = 0;
    std::int32_t LineY2 = 0;
};

}  // namespace dravo
