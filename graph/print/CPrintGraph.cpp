#include "CPrintGraph.h"

#include "CGraphScale.h"
#include "CPrinterCoordinates.h"
#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"
#include "tavra/Platform.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace dravo {

namespace {
const QString kCPrintGraphName = QStringLiteral("CPrintGraph");

// The box: its top lies this far below the print position and it is this high; a graph needs
// this much room below the print position or it starts a new page.
constexpr std::int32_t kBoxGap = 280;
constexpr std::int32_t kBoxHeight = 3360;
constexpr std::int32_t kRoomNeeded = 3920;
constexpr std::int32_t kShadow = 70;
// Space around the data area inside the box: axis labels and the value axis title on the left,
// the title and the legend above, the time labels below.
constexpr std::int32_t kPlotInsetLeft = 980;
constexpr std::int32_t kPlotInsetTop = 560;
constexpr std::int32_t kPlotInsetRight = 560;
constexpr std::int32_t kPlotInsetBottom = 700;
constexpr std::int32_t kTick = 60;
constexpr std::int32_t kLabelGap = 60;

// Restores the surface's text angle when the text it was set for is printed, or has failed.
class FontAngleScope {
public:
    FontAngleScope(tavra::IReportDrawing& drawing, int tenths)
        : drawing_(drawing), saved_(drawing.FontAngle()) {
        drawing_.SetFontAngle(tenths);
    }
    ~FontAngleScope() {
        try {
            drawing_.SetFontAngle(saved_);
        } catch (...) {
        }
    }
    FontAngleScope(const FontAngleScope&) = delete;
    FontAngleScope& operator=(const FontAngleScope&) = delete;

private:
    tavra::IReportDrawing& drawing_;
    int saved_;
};

// The number pattern of the value axis labels: as many decimals as the tick step has.
QString YLabelFormat(const AxisInfo& y) {
    QString format = QStringLiteral("# ##0");
    if (y.Divisor > y.Step) {
        const double step = std::fabs(static_cast<double>(y.Step) / y.Divisor);
        const auto decimals = QString::number(step, 'g', 12).size() - 2;
        if (decimals > 0) format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    }
    return format;
}
}  // namespace

std::int32_t CPrintGraph::Twips(double value) {
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max()))
        throw std::overflow_error("page coordinate out of range");
    return static_cast<std::int32_t>(tavra::RoundHalfEvenToInt(value));
}

bool CPrintGraph::Begin(tavra::IReport* report) {
    report_ = report;
    drawing_ = report ? report->Drawing() : nullptr;
    return drawing_ != nullptr;
}

void CPrintGraph::DrawFrame() {
    tavra::IReportDrawing& d = *drawing_;
    tavra::SkipOnError(kCPrintGraphName, [&] {
        if (report_->CurrentY() + kRoomNeeded > report_->PageBottom()) report_->NewPage();
    });
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    tavra::SkipOnError(kCPrintGraphName, [&] { left = d.StyleLeft(-1) + 560; });
    tavra::SkipOnError(kCPrintGraphName, [&] { right = d.StyleRight(-1) - 1120; });
    tavra::SkipOnError(kCPrintGraphName, [&] { top = report_->CurrentY() + kBoxGap; });
    const std::int32_t bottom = top + kBoxHeight;
    tavra::SkipOnError(kCPrintGraphName, [&] {
        d.SetFillStyle(0);
        d.SetFillColor(QColor(192, 192, 192));
        d.Box(left + kShadow, top + kShadow, right + kShadow, bottom + kShadow, 0, -1);
        d.SetFillColor(Qt::white);
        d.Box(left, top, right, bottom, 0, 0);
    });
    // The box is the graph's whole frame: nothing is drawn beside it, out in the margin.
    tavra::SkipOnError(kCPrintGraphName, [&] {
        SetReportFont(kArial, 8, true, false, 1);
        // Centred in the box, in the space above the data area.
        d.PrintText(title_, left + 140, top + 140, right - left - 280, kPlotInsetTop - 140, -1, 0, 0);
    });
    tavra::SkipOnError(kCPrintGraphName, [&] { d.SetCurrentY(bottom + 140); });
    plotLeft_ = left + kPlotInsetLeft;
    plotTop_ = top + kPlotInsetTop;
    plotRight_ = right - kPlotInsetRight;
    plotBottom_ = bottom - kPlotInsetBottom;
}

void CPrintGraph::DrawXAxis(const CPrinterCoordinates& coordinates) {
    tavra::IReportDrawing& d = *drawing_;
    SetReportFont(kArial, 7, false, false, 1);
    const AxisInfo x = coordinates.GetXAxis();
    const std::int32_t divisor = x.Divisor > 0 ? x.Divisor : 1;
    const std::int64_t step = x.Step > 0 ? x.Step : 1;
    // Labels of a hundred hours and more are wider than the usual ones.
    const std::int32_t w =
        std::max(d.TextWidth(QStringLiteral("00:00:00")), d.TextWidth(FormatHMS(x.Last / divisor)));
    const std::int32_t y = x.LineY2;
    d.Line(x.LineX1, y, x.LineX2, y);
    std::int64_t previous = std::numeric_limits<std::int32_t>::min();
    for (std::int64_t t = x.First; t <= x.Last; t += step) {
        const std::int32_t px = coordinates.MapX(static_cast<float>(static_cast<double>(t) / divisor));
        // A label goes where it keeps clear of the one before.
        if (px > previous + w + kLabelGap) {
            d.PrintText(FormatHMS(static_cast<std::int32_t>(t / divisor)), px - w, y + 150, 2 * w, 200, -1, 0,
                        0);
            previous = px;
        }
        d.Line(px, y - kTick, px, y + kTick);
    }
}

void CPrintGraph::DrawYAxis(const CPrinterCoordinates& coordinates) {
    tavra::IReportDrawing& d = *drawing_;
    const AxisInfo axis = coordinates.GetYAxis();
    d.Line(axis.LineX1, axis.LineY1, axis.LineX2, axis.LineY2);
    DrawYTitle(axis.LineX1, axis.LineY1, axis.LineX2, axis.LineY2);
    SetReportFont(kArial, 7, false, false, 2);
    const std::int32_t h = d.TextHeight(QStringLiteral("0"));
    const QString format = YLabelFormat(axis);
    const std::int32_t divisor = axis.Divisor > 0 ? axis.Divisor : 1;
    const std::int64_t step = axis.Step > 0 ? axis.Step : 1;
    const std::int32_t x = axis.LineX1;
    for (std::int64_t t = axis.First; t <= axis.Last; t += step) {
        const double v = static_cast<double>(t) / divisor;
        const std::int32_t y = coordinates.MapY(static_cast<float>(v));
        d.Line(x - kTick, y, x + kTick, y);
        d.PrintText(tavra::FormatPattern(v, format), x - 750, y - h / 2, 550, 200, -1, 0, 0);
    }
}

void CPrintGraph::DrawYTitle(std::int32_t x1, std::int32_t y1, std::int32_t /*x2*/, std::int32_t y2) {
    tavra::IReportDrawing& d = *drawing_;
    SetReportFont(kArial, 7, true, false, 1);
    const std::int32_t w = d.TextWidth(unit_);
    const FontAngleScope upright(d, 900);
    d.PrintText(unit_, x1 - 900, y1 + ((y2 - y1) + w + 100) / 2, w + 100, 200, -1, 0, 0);
}

void CPrintGraph::DrawNoData() {
    tavra::IReportDrawing& d = *drawing_;
    const QString text = report_->GetText(kPlugInName, QStringLiteral("20506::No graph data present"));
    SetReportFont(kArial, 14, true, false, 1);
    const std::int32_t pw = plotRight_ - plotLeft_;
    const std::int32_t ph = plotBottom_ - plotTop_;
    // Centred in the data area, wrapped when it is wider.
    const std::int32_t y = (ph - d.TextHeight(text)) / 2 + plotTop_;
    d.PrintText(text, plotLeft_, y, pw, ph, 0, 0, 0);
}

void CPrintGraph::SetReportFont(const QString& name, double size, bool bold, bool italic, int alignment) {
    tavra::ReportTypeface font;
    font.name = name;
    font.size = size;
    font.bold = bold;
    font.italic = italic;
    drawing_->SetFont(font);
    drawing_->SetTextAlignment(alignment);
}

void CPrintGraph::End() {
    drawing_->SetDrawStyle(kSolid);
    // What follows keeps the same distance from the box (and its shadow) as the box from what was
    // above it.
    report_->SetCurrentY(plotBottom_ + kPlotInsetBottom + kBoxGap);
}

void CPrintGraph::PaperRange(const CGraphScale& scale, float minimumX, float halfY, float& xMin, float& yMin,
                             float& xMax, float& yMax) {
    xMin = std::min(scale.XMin, scale.XMax);
    xMax = std::max(scale.XMin, scale.XMax);
    yMin = std::min(scale.YMin, scale.YMax);
    yMax = std::max(scale.YMin, scale.YMax);
    if (minimumX <= 0) minimumX = 1;
    if (std::isfinite(xMin) && !(xMax - xMin >= minimumX)) xMax = xMin + minimumX;
    if (std::isfinite(yMin) && !(yMax > yMin)) {
        const float v = yMin;
        yMin = v - halfY;
        yMax = v + halfY;
        // Far from 0 a single value has no neighbours at this distance: take its own size.
        if (!(yMax > yMin)) {
            yMin = v - std::fabs(v) * 0.1f;
            yMax = v + std::fabs(v) * 0.1f;
        }
    }
}

}  // namespace dravo
