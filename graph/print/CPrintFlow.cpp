/*
 * Draws sampled flow values against time as a step curve inside the box of the base class. The
 * surface is taken first, then the frame is drawn, because the frame sets the plot bounds that the
 * coordinate mapping is built from. Scaling comes next and writes its limits into the array's own
 * graph settings, while the widened range used on paper stays local. Axes, curve, rate line and
 * legend then share that one mapping. With fewer than two samples a message takes their place.
 */
#include "CPrintFlow.h"

#include "CColumnMerger.h"
#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CPrinterCoordinates.h"
#include "MGraphUtils.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"

#include <algorithm>
#include <cmath>

namespace dravo {

namespace {
const QString kCPrintFlowName = QStringLiteral("CPrintFlow");
// A flat flow is shown this far either side of its value.
constexpr float kFlatFlowMargin = 1;
}  // namespace

void CPrintFlow::Print(CDynamicArray& array, const std::shared_ptr<tavra::ILimit>& /*limit*/,
                       tavra::IReport* report) {
    try {
        if (!report) return;
        const std::int32_t n = array.Count();
        // A view, not a copy: the array must keep its samples unchanged while printing. A negative
        // count gives an empty view.
        samples_ = array.Samples().first(static_cast<std::size_t>(std::max(n, 0)));
        dT_ = array.dT();
        if (!array.GraphSettings()) array.CreateGraphSettings();
        CGraphSettings& settings = *array.GraphSettings();
        CGraphScale& scale = settings.FlowScale();
        title_ = report->GetText(kPlugInName, QStringLiteral("20550::Flow vs Time"));
        unit_ = report->GetText(kPlugInName, QStringLiteral("20551::ml/h"));
        if (!Begin(report)) return;
        DrawFrame();
        if (n >= 2) {
            CPrinterCoordinates coordinates;
            coordinates.SetFrame(plotLeft_, plotTop_, plotRight_, plotBottom_);
            AutoScale(scale, settings.ShowRate, array.SetRate());
            float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            // Widens a range without extent only for this print. The time axis spans at least one
            // sample interval, and the stored scale is not touched.
            PaperRange(scale, static_cast<float>(std::max(dT_, 1)), kFlatFlowMargin, xMin, yMin, xMax, yMax);
            coordinates.SetRange(xMin, yMin, xMax, yMax);
            coordinates.Calculate(1);
            drawing_->SetDrawStyle(kSolid);
            tavra::SkipOnError(kCPrintFlowName, [&] { DrawXAxis(coordinates); });
            tavra::SkipOnError(kCPrintFlowName, [&] { DrawYAxis(coordinates); });
            drawing_->SetDrawStyle(kSolid);
            tavra::SkipOnError(kCPrintFlowName, [&] { DrawCurve(coordinates); });
            // Emptied on each print, so that a rate label from an earlier one does not return when
            // the rate is now hidden. DrawLegend passes over entries without text.
            legend_[0] = {};
            legend_[1] = {};
            if (settings.ShowRate) {
                legend_[0] = {tavra::GetText(kPlugInName, QStringLiteral("20552::Pump flow rate")), kDotted};
                tavra::SkipOnError(kCPrintFlowName,
                                   [&] { DrawLevelLine(coordinates, array.SetRate(), kDotted); });
            }
            tavra::SkipOnError(kCPrintFlowName, [&] { DrawLegend(); });
        } else {
            DrawNoData();
        }
        End();
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCPrintFlowName);
    }
}

// The samples and zero in view, and the set rate whenever its line is listed in the legend, so
// that a pump far off its rate shows how far. Unavailable samples take no part.
void CPrintFlow::AutoScale(CGraphScale& scale, bool showRate, float setRate) const {
    const auto n = static_cast<std::int32_t>(samples_.size());
    // Equal limits count as not set, so such an axis is scaled even with its automatic flag off.
    if (scale.AutoScaleX || scale.XMin == scale.XMax) {
        scale.XMin = 0;
        // One interval past the start of the last sample, because DrawCurve holds each level for a
        // full dT: 10 samples at dT 30 give 0 to 300.
        scale.XMax = static_cast<float>(static_cast<double>(n) * dT_);
    }
    if (scale.AutoScaleY || scale.YMin == scale.YMax) {
        float yMin = 0;
        float yMax = 0;
        for (const float v : samples_) {
            if (CDynamicArray::IsUnavailable(v)) continue;
            yMin = std::min(yMin, v);
            yMax = std::max(yMax, v);
        }
        if (showRate && std::isfinite(setRate)) {
            yMin = std::min(yMin, setRate);
            yMax = std::max(yMax, setRate);
        }
        if (yMin > 0) yMin = 0;
        if (yMax < 0) yMax = 0;
        // A tenth of the span is added at both ends: values from 0 to 60 give -6 to 66. If
        // everything is 0 the limits stay equal, and PaperRange opens them to -1 and 1.
        const float margin = (yMax - yMin) * 0.1f;
        scale.YMax = yMax + margin;
        scale.YMin = yMin - margin;
    }
}

void CPrintFlow::DrawCurve(const CPrinterCoordinates& c) {
    CColumnMerger lines(*drawing_);
    const auto n = static_cast<std::int32_t>(samples_.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const auto t1 = static_cast<float>(static_cast<double>(i) * dT_);
        const auto t2 = static_cast<float>(static_cast<double>(i + 1) * dT_);
        const float a = samples_[static_cast<std::size_t>(i)];
        // The last sample has no successor and is paired with itself, which gives it a level but
        // no step. Samples 5 and 8 at dT 10 draw 5 from 0 to 10, a step at 10, then 8 from 10 to
        // 20.
        const float b = i + 1 < n ? samples_[static_cast<std::size_t>(i + 1)] : a;
        // An unavailable reading is a gap: no level, and no step into or out of it.
        if (CDynamicArray::IsUnavailable(a)) continue;
        // The level and the step to the next one are clipped each on its own, so that a cut curve
        // shows the measured levels, never a level between two samples.
        float hx1 = t1, hy1 = a, hx2 = t2, hy2 = a;
        if (c.ClipLine(hx1, hy1, hx2, hy2)) lines.Line(c.MapX(hx1), c.MapY(hy1), c.MapX(hx2), c.MapY(hy2));
        if (b == a || CDynamicArray::IsUnavailable(b)) continue;
        float vx1 = t2, vy1 = a, vx2 = t2, vy2 = b;
        if (c.ClipLine(vx1, vy1, vx2, vy2)) lines.Line(c.MapX(vx1), c.MapY(vy1), c.MapX(vx2), c.MapY(vy2));
    }
    // Flushed here rather than left to the destructor, which swallows exceptions: a failure on the
    // last lines still reaches the caller.
    lines.Flush();
}

// Returns false when clipping leaves nothing of the line. The draw style stays changed in either
// case.
bool CPrintFlow::DrawLevelLine(const CPrinterCoordinates& c, float level, int style) {
    drawing_->SetDrawStyle(style);
    float x1 = c.XMinimum(), y1 = level, x2 = c.XMaximum(), y2 = level;
    if (!c.ClipLine(x1, y1, x2, y2)) return false;
    drawing_->Line(c.MapX(x1), c.MapY(y1), c.MapX(x2), c.MapY(y2));
    return true;
}

void CPrintFlow::DrawLegend() {
    tavra::IReportDrawing& d = *drawing_;
    SetReportFont(kArial, 6, false, false, 0);
    std::int32_t widest = 0;
    for (const LegendEntry& e : legend_)
        widest = std::max(widest, d.TextWidth(e.text));
    const std::int32_t w = widest + 120;
    // The widest text starts 500 right of x and so ends 380 past the data area whatever its
    // length, inside the 560 kept free up to the box edge.
    const std::int32_t x = plotRight_ - w;
    std::int32_t y = plotTop_ - 450;
    for (const LegendEntry& e : legend_) {
        if (e.text.isEmpty()) continue;
        d.SetDrawStyle(e.style);
        d.Line(x, y, x + 400, y);
        const std::int32_t h = d.TextHeight(e.text);
        d.PrintText(e.text, x + 500, y - h / 2, w, 280, -1, 0, -1);
        y += 280;
    }
    d.SetTextAlignment(1);
}

}  // namespace dravo
