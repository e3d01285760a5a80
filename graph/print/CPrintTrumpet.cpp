/*
 * Prints one trumpet graph onto a report page. Print fetches the curve, settings and texts, draws
 * the frame, has AutoScale gather the points and settle the limits, then draws axes, curves and
 * the optional error line through one CPrinterCoordinates. AutoScale fills points_, which both
 * DrawCurve calls read, so it has to run before them. Begin and DrawFrame must come earlier still,
 * because they supply the drawing surface and the plot edges.
 */
#include "CPrintTrumpet.h"

#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CPrinterCoordinates.h"
#include "CTrumpetCurve.h"
#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"

#include <algorithm>
#include <cmath>

namespace dravo {

namespace {
const QString kCPrintTrumpetName = QStringLiteral("CPrintTrumpet");
// Windows all with the same error are shown this many percent either side of it.
constexpr float kFlatErrorMargin = 15;
}  // namespace

void CPrintTrumpet::Print(CDynamicArray& array, tavra::IReport* report) {
    try {
        if (!report) return;
        curve_ = array.Curve();
        if (!array.GraphSettings()) array.CreateGraphSettings();
        CGraphSettings& settings = *array.GraphSettings();
        CGraphScale& scale = settings.TrumpetScale();
        title_ =
            report->GetText(kPlugInName, TrumpetTitleReference(curve_ ? curve_->Source() : etsInstantFlow));
        unit_ = report->GetText(kPlugInName, QStringLiteral("20571::Error [%]"));
        if (!Begin(report)) return;
        DrawFrame();
        // Windows are numbered from 1, so this looks at the second one. If it holds 5 samples, the
        // array needs at least 6 before a graph is tried.
        const bool enough = curve_ && curve_->WindowCount() > 1 && array.Count() > curve_->Window(2).Count();
        // Emptied even when AutoScale is skipped; otherwise a second Print on the same object
        // would draw the points of the earlier test.
        points_.clear();
        if (enough) AutoScale(array, scale);
        // Two windows that filled make a curve; fewer is no graph.
        if (points_.size() >= 2) {
            CPrinterCoordinates coordinates;
            coordinates.SetFrame(plotLeft_, plotTop_, plotRight_, plotBottom_);
            float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            // When all points share one error, AutoScale's margin is 0 and YMin equals YMax. The
            // range is then opened by kFlatErrorMargin, so a flat 2 % is drawn from -13 to 17.
            PaperRange(scale, static_cast<float>(std::max(array.dT(), 1)), kFlatErrorMargin, xMin, yMin, xMax,
                       yMax);
            coordinates.SetRange(xMin, yMin, xMax, yMax);
            // Needs the frame and the range set above; the axes and curves map through its result.
            coordinates.Calculate(1);
            drawing_->SetDrawStyle(kSolid);
            tavra::SkipOnError(kCPrintTrumpetName, [&] { DrawXAxis(coordinates); });
            tavra::SkipOnError(kCPrintTrumpetName, [&] { DrawYAxis(coordinates); });
            drawing_->SetDrawStyle(kSolid);
            tavra::SkipOnError(kCPrintTrumpetName, [&] { DrawCurve(coordinates, true); });
            tavra::SkipOnError(kCPrintTrumpetName, [&] { DrawCurve(coordinates, false); });
            if (settings.ShowError)
                tavra::SkipOnError(kCPrintTrumpetName,
                                   [&] { DrawErrorLine(coordinates, array.OverallPctError()); });
        } else {
            DrawNoData();
        }
        End();
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCPrintTrumpetName);
    }
}

void CPrintTrumpet::AutoScale(const CDynamicArray& array, CGraphScale& scale) {
    const std::int32_t dT = array.dT();
    const std::int32_t count = array.Count();
    startIndex_ = curve_->Range().StartDT(dT);
    endIndex_ = curve_->Range().EndDT(dT);
    if (endIndex_ > startIndex_) {
        // The end index is exclusive, so it moves one past the last sample but not past the array:
        // 10 becomes 11 with 20 samples and stays 10 with 10. An empty or reversed range takes in
        // the whole array instead.
        endIndex_ = endIndex_ + 1 <= count ? endIndex_ + 1 : count;
    } else {
        startIndex_ = 0;
        endIndex_ = count;
    }

    // The windows that filled inside the range, in order of their length whatever the order of
    // the spans. A window shorter than dT holds no sample and never fills.
    for (std::int32_t i = 1; i <= curve_->WindowCount(); ++i) {
        const CObservationWindow& w = curve_->Window(i);
        // The sum is made in 64 bits so that a long window cannot overflow it. With start 10 and
        // end 20, a window of 10 samples fits and one of 11 is passed over.
        if (w.Count() <= 0 || std::int64_t{startIndex_} + w.Count() > endIndex_ || !w.HasExtremes()) continue;
        Point p{static_cast<float>(w.Length()), 0, 0};
        try {
            p.min = w.Min();
            p.max = w.Max();
        } catch (const std::exception&) {
            continue;
        }
        if (std::isfinite(p.min) && std::isfinite(p.max)) points_.push_back(p);
    }
    std::stable_sort(points_.begin(), points_.end(),
                     [](const Point& a, const Point& b) { return a.length < b.length; });

    // An axis whose limits are equal has no extent to draw in, so it is scaled automatically even
    // with its flag off.
    const bool autoX = scale.AutoScaleX || scale.XMin == scale.XMax;
    const bool autoY = scale.AutoScaleY || scale.YMin == scale.YMax;
    if (!autoX && !autoY) return;
    float xLargest = 0;
    float yMin = 0;
    float yMax = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        xLargest = std::max(xLargest, points_[i].length);
        // The first point seeds both limits. Starting from 0 would pull zero into a graph whose
        // errors all lie between 2 and 4.
        yMin = i == 0 ? points_[i].min : std::min(yMin, points_[i].min);
        yMax = i == 0 ? points_[i].max : std::max(yMax, points_[i].max);
    }
    if (autoX) {
        scale.XMin = 0;
        scale.XMax = xLargest;
    }
    if (autoY) {
        // Errors from -4 to 6 give a margin of 0.5 and limits of -4.5 and 6.5. The limits go into
        // the graph settings' own scale, because `scale` is a reference to it.
        const float margin = (yMax - yMin) * 0.05f;
        scale.YMax = yMax + margin;
        scale.YMin = yMin - margin;
    }
}

void CPrintTrumpet::DrawCurve(const CPrinterCoordinates& c, bool largest) {
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const Point& a = points_[i - 1];
        const Point& b = points_[i];
        float x1 = a.length, y1 = largest ? a.max : a.min;
        float x2 = b.length, y2 = largest ? b.max : b.min;
        // ClipLine moves the end points it is given, so it must run before the mapping. It works
        // on local copies, which leaves points_ intact for the other curve.
        if (c.ClipLine(x1, y1, x2, y2)) drawing_->Line(c.MapX(x1), c.MapY(y1), c.MapX(x2), c.MapY(y2));
    }
}

void CPrintTrumpet::DrawErrorLine(const CPrinterCoordinates& c, float value) {
    tavra::IReportDrawing& d = *drawing_;
    d.SetDrawStyle(kDotted);
    float x1 = c.XMinimum(), y1 = value, x2 = c.XMaximum(), y2 = value;
    if (!c.ClipLine(x1, y1, x2, y2)) return;
    d.Line(c.MapX(x1), c.MapY(y1), c.MapX(x2), c.MapY(y2));
    const QString text = report_->GetText(kPlugInName, QStringLiteral("20572::Overall Percentage Error"));
    if (text.isEmpty()) return;
    SetReportFont(kArial, 6, false, false, 0);
    // Measured after the font is set, since width and height depend on it. The legend sits 450
    // twips above the plot: a dotted sample 400 long, then the text 100 further right, centred on
    // the sample by half its height.
    const std::int32_t w = d.TextWidth(text);
    const std::int32_t x = plotRight_ - (w + 120);
    const std::int32_t y = plotTop_ - 450;
    d.SetDrawStyle(kDotted);
    d.Line(x, y, x + 400, y);
    const std::int32_t h = d.TextHeight(text);
    d.PrintText(text, x + 500, y - h / 2, w + 120, 560, -1, 0, -1);
    d.SetTextAlignment(1);
}

}  // namespace dravo
