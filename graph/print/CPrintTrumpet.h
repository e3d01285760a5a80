#pragma once

#include "CPrintGraph.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavra {
class IReport;
}

namespace dravo {

class CDynamicArray;
class CGraphScale;
class CPrinterCoordinates;
class CTrumpetCurve;

// Prints the trumpet curves of one flow test into the report: the largest and the smallest window
// error over the window length, and the overall error as a dotted line with its legend when the
// graph settings show it.
class CPrintTrumpet : public CPrintGraph {
public:
    void Print(CDynamicArray& array, tavra::IReport* report);

    // Sample indexes of the analysis range, set by the automatic scale: [start, end).
    [[nodiscard]] std::int32_t StartIndex() const { return startIndex_; }
    [[nodiscard]] std::int32_t EndIndex() const { return endIndex_; }

private:
    // One window that filled inside the analysis range: its length and its error extremes.
    struct Point {
        float length;
        float min;
        float max;
    };

    void AutoScale(const CDynamicArray& array, CGraphScale& scale);
    void DrawCurve(const CPrinterCoordinates& coordinates, bool largest);
    void DrawErrorLine(const CPrinterCoordinates& coordinates, float value);

    std::shared_ptr<CTrumpetCurve> curve_;
    std::int32_t startIndex_ = 0;
    std::int32_t endIndex_ = 0;
    std::vector<Point> points_;
};

}  // namespace dravo
