#pragma once

#include "CPrintGraph.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace tavra {
class ILimit;
class IReport;
}  // namespace tavra

namespace dravo {

class CDynamicArray;
class CGraphScale;
class CPrinterCoordinates;

// Prints the flow-versus-time graph of one flow test into the report: the samples as a step
// curve, and the set rate as a dotted line with its legend when the graph settings show it.
class CPrintFlow : public CPrintGraph {
public:
    // The limit is accepted for the report's sake and not drawn.
    void Print(CDynamicArray& array, const std::shared_ptr<tavra::ILimit>& limit, tavra::IReport* report);

private:
    struct LegendEntry {
        QString text;
        int style = 0;
    };

    void AutoScale(CGraphScale& scale, bool showRate, float setRate) const;
    void DrawCurve(const CPrinterCoordinates& coordinates);
    bool DrawLevelLine(const CPrinterCoordinates& coordinates, float level, int style);
    void DrawLegend();

    std::span<const float> samples_;
    std::int32_t dT_ = 0;
    LegendEntry legend_[2];
};

}  // namespace dravo
