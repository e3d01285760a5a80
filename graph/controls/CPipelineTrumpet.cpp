/*
 * Plots the error extremes of a trumpet curve's windows and keeps them current sample by sample.
 * Initialize prepares the chart, SetGraphSettings supplies the interval dT_, and DrawValue then
 * asks the curve which windows are filled and adds or moves their points. pointOf_ and shown_ tie
 * each window to its chart point, so they must be reset whenever the channels are emptied. Both
 * channels receive their points in pairs, which lets one index serve both. Chart failures while
 * drawing are swallowed, leaving what was drawn so far.
 */
#include "CPipelineTrumpet.h"

#include "CGraphSettings.h"
#include "CObservationWindow.h"
#include "CTrumpetCurve.h"
#include "Chart.h"
#include "GuardFlag.h"
#include "MGraphScaling.h"
#include "MGraphUtils.h"
#include "XGraph.h"
#include "XGraphLegend.h"
#include "XGraphScaleX.h"
#include "XGraphScaleY.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <algorithm>
#include <stdexcept>

namespace dravo {

namespace {
using tavra::IgnoreErrors;
namespace S = MGraphScaling;

}  // namespace

// Range and index are counted in sampling intervals. With a range of 10 to 40 and iIndex 14, start
// is 10 and available 15: a window of 5 samples (10 to 14) counts as filled, one of 6 does not
// yet.
CPipelineTrumpet::FillBounds::FillBounds(const CTrumpetCurve& curve, std::int32_t iIndex, std::int32_t dT) {
    std::int32_t s = curve.Range().StartDT(dT);
    std::int32_t e = curve.Range().EndDT(dT);
    // An empty or reversed range means no restriction: everything from sample 0 up to iIndex
    // counts.
    if (e <= s) {
        s = 0;
        e = iIndex;
    } else if (e > iIndex) {
        e = iIndex;
    }
    start = s;
    // One more than the last index, because it is a number of samples; 64 bits keep the addition
    // from overflowing.
    available = static_cast<std::int64_t>(e) + 1;
}

std::vector<CPipelineTrumpet::WindowPoint> CPipelineTrumpet::FilledWindows(const CTrumpetCurve& curve,
                                                                           std::int32_t iIndex,
                                                                           std::int32_t dT) {
    std::vector<WindowPoint> points;
    FilledWindows(curve, iIndex, dT, points);
    return points;
}

void CPipelineTrumpet::FilledWindows(const CTrumpetCurve& curve, std::int32_t iIndex, std::int32_t dT,
                                     std::vector<WindowPoint>& points) {
    points.clear();
    const FillBounds bounds(curve, iIndex, dT);
    for (std::int32_t i = 1; i <= curve.WindowCount(); ++i) {
        const CObservationWindow& w = curve.Window(i);
        if (!bounds.Filled(w)) continue;
        try {
            // Min and Max are evaluated before anything is stored, so a throw leaves no
            // half-filled entry behind.
            points.push_back({i, w.Length(), w.Min(), w.Max()});
        } catch (const std::exception&) {
            // A window without a percentage (no set rate) is not drawn.
        }
    }
    // Shortest first, so that each arm runs from left to right whatever the order of the spans.
    // Spans are usually given in order already: then there is nothing to sort, sample after sample.
    const auto shorter = [](const WindowPoint& a, const WindowPoint& b) { return a.length < b.length; };
    if (!std::is_sorted(points.begin(), points.end(), shorter))
        std::stable_sort(points.begin(), points.end(), shorter);
}

void CPipelineTrumpet::Initialize(XGraph* xgrGraph) {
    GuardFlag init(initialising_);
    graph_ = xgrGraph;
    try {
        Chart& c = chart();
        for (int channel : {0, 1}) {
            // Ordered channels keep points in the order they are appended. This call also empties
            // the channel.
            c.SetChannelOrdered(channel, true);
            c.ClearChannel(channel);
            c.SetChannelVisible(channel, true);
            c.SetMarkerStyle(channel, 0);
        }
        // The channels were just emptied, so the old point indexes are void. The size mismatch
        // makes the next DrawValue build the table again.
        pointOf_.clear();
        c.SetAxisTitle(ecaY, tavra::GetText(kPlugInName, QStringLiteral("20571::Error [%]")));
        c.SetLimitStyle(2, elsOneLine);
        // This pipeline uses limit 2 alone, for the overall error; the other two are hidden along
        // with their legends.
        c.SetLimitVisible(0, false);
        c.SetLimitVisible(1, false);
        graph_->ScaleX()->EnableButton(3, true);
        graph_->ScaleX()->EnableButton(1, true);
        graph_->SetLegendVisible(0, false);
        graph_->SetLegendVisible(1, false);
        graph_->SetLegendVisible(2, true);
    } catch (...) {
        // Ends quietly at the first failure.
    }
}

// Also forgets what was drawn, so that a recomputed curve with other windows starts afresh.
void CPipelineTrumpet::Clear() {
    // The curve may now be computed from another source.
    IgnoreErrors([&] {
        if (graph_) graph_->RefreshTrumpetCaption();
    });
    // Each chart step is guarded separately, so the bookkeeping below is reset even if the chart
    // cannot be reached.
    IgnoreErrors([&] { chart().ClearChannel(0); });
    IgnoreErrors([&] { chart().ClearChannel(1); });
    pointOf_.clear();
    longest_ = 0;
    anyDrawn_ = false;
    lowest_ = highest_ = 0;
}

void CPipelineTrumpet::SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float,
                                        std::int32_t iInterval, std::int32_t iLength) {
    GuardFlag init(initialising_);
    settings_ = cgrSettings;
    dT_ = iInterval;
    // The inner steps have guards of their own: a failure in one, say the legend, does not keep
    // the scales from being applied.
    IgnoreErrors([&] {
        Chart::UpdateScope update(&chart());
        if (settings_) {
            IgnoreErrors([&] { graph_->Legend(2)->SetValue(settings_->ShowError ? 1 : 0); });
            IgnoreErrors([&] { chart().SetLimitVisible(2, settings_->ShowError); });
            IgnoreErrors([&] { ApplyXScale(settings_->TrumpetScale()); });
            IgnoreErrors([&] { ApplyYScale(settings_->TrumpetScale()); });
        }
        IgnoreErrors([&] {
            // Multiplied as double, since samples times seconds can exceed 32 bits. The scroll
            // limit is only raised here; DrawValue sets it again from the curve.
            const double total = static_cast<double>(iLength) * iInterval;
            if (total > chart().ScrollMax(ecaX)) chart().SetScrollMax(ecaX, total);
        });
        IgnoreErrors([&] {
            if (settings_ && settings_->TrumpetScale().AutoScaleY) ScaleYAutomatically();
        });
    });
}

void CPipelineTrumpet::DrawValue(std::span<const float>, std::int32_t iIndex, const CTrumpetCurve* ctcCurve) {
    try {
        // Caught below, so a call without a curve draws nothing.
        if (!ctcCurve) throw std::invalid_argument("no trumpet curve");
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        const auto windows = static_cast<std::size_t>(ctcCurve->WindowCount());
        // Only the number of windows is compared. A recomputed curve with equally many windows
        // needs Clear first, or the old points would be reused at their old lengths.
        if (pointOf_.size() != windows) {
            // Another set of windows: what is drawn belongs to the old one.
            c.ClearChannel(0);
            c.ClearChannel(1);
            pointOf_.assign(windows, -1);
            shown_.assign(windows, {});
        }
        bool first = true;
        const auto take = [&](const WindowPoint& p) {
            // longest_ only grows until Clear, whereas the lowest and highest errors start over
            // with each call, because a window's extremes are taken afresh.
            longest_ = std::max(longest_, p.length);
            if (first) {
                lowest_ = p.min;
                highest_ = p.max;
                first = false;
            } else {
                lowest_ = std::min(lowest_, p.min);
                highest_ = std::max(highest_, p.max);
            }
        };
        // Usually every filled window has its point already: then one pass updates the points
        // whose errors changed, in place, without collecting or sorting anything.
        bool newcomer = false;
        const FillBounds bounds(*ctcCurve, iIndex, dT_);
        for (std::int32_t i = 1; i <= ctcCurve->WindowCount() && !newcomer; ++i) {
            const CObservationWindow& w = ctcCurve->Window(i);
            if (!bounds.Filled(w)) continue;
            const auto slot = static_cast<std::size_t>(i - 1);
            if (pointOf_[slot] < 0) {
                newcomer = true;
                break;
            }
            WindowPoint p{i, w.Length(), 0, 0};
            try {
                p.min = w.Min();
                p.max = w.Max();
            } catch (const std::exception&) {
                continue;  // no percentage (no set rate): not drawn
            }
            WindowPoint& shown = shown_[slot];
            // Minimum goes to channel 1 and maximum to channel 0. shown_ is meaningful here
            // because the slot already has a point.
            if (shown.min != p.min) c.SetPointY(1, pointOf_[slot], p.min);
            if (shown.max != p.max) c.SetPointY(0, pointOf_[slot], p.max);
            shown = p;
            take(p);
        }
        // A window has just filled: all again, shortest first, so that its point is appended in
        // its place along the arms.
        if (newcomer) {
            // The first pass may already have taken some windows; the extremes start again from
            // the complete list.
            first = true;
            FilledWindows(*ctcCurve, iIndex, dT_, filled_);
        } else {
            // Without this the loop below would walk the list left by an earlier sample.
            filled_.clear();
        }
        for (const WindowPoint& p : filled_) {
            const auto slot = static_cast<std::size_t>(p.window - 1);
            int& point = pointOf_[slot];
            WindowPoint& shown = shown_[slot];
            if (point >= 0) {
                if (shown.min != p.min) c.SetPointY(1, point, p.min);
                if (shown.max != p.max) c.SetPointY(0, point, p.max);
            } else {
                // The count before appending is the index the new point will get, and it holds for
                // both channels because they grow together.
                point = c.PointCount(1);
                c.AppendPoint(1, p.length, p.min);
                c.AppendPoint(0, p.length, p.max);
            }
            shown = p;
            take(p);
        }
        anyDrawn_ = anyDrawn_ || !first;
        // Set to the curve's last window first, then raised if a longer one is drawn, as the spans
        // need not be in ascending order.
        c.SetScrollMax(ecaX, ctcCurve->LastWindowLength());
        if (longest_ > c.ScrollMax(ecaX)) c.SetScrollMax(ecaX, longest_);
        if (autoX_) {
            // Until a window is drawn longest_ is 0, and the chart refuses a span of 0, so at
            // least one interval is shown.
            c.SetAxisRange(ecaX, 0, longest_ >= Step() ? longest_ : Step());
            c.SetTickIncrement(ecaX, S::TickIncrement(c.AxisSpan(ecaX), true));
        }
        if (autoY_) ScaleYAutomatically();
    } catch (...) {
        // Ends quietly with what was drawn.
    }
}

// Samples are not plotted here; the points come from the curve passed to DrawValue.
void CPipelineTrumpet::DrawBuffer(std::span<const float>, std::int32_t) {}

// Flow limits have no line in the trumpet graph.
void CPipelineTrumpet::SetLimit(const std::shared_ptr<tavra::ILimit>&, float) {}

// Not guarded like the drawing: a non-finite error makes the chart throw, and the exception
// reaches the caller.
void CPipelineTrumpet::SetOverallPctError(float rError) {
    Chart::UpdateScope update(&chart());
    chart().SetLimitLine1(2, rError);
}

void CPipelineTrumpet::LegendChange(std::int32_t iLegendIdx, bool fValue) {
    if (iLegendIdx != 2) return;
    // The choice goes into the shared settings object, so other holders of it see the change.
    if (settings_) settings_->ShowError = fValue;
    Chart::UpdateScope update(&chart());
    chart().SetLimitVisible(2, fValue);
}

void CPipelineTrumpet::ScaleYAutomatically() {
    // The flag belongs to the graph, not to this pipeline; a call that finds it set leaves the
    // axis alone.
    if (!graph_ || graph_->AutoYRunning()) return;
    GuardFlag guard(graph_->AutoYRunning());
    const S::AxisRange r = S::TrumpetAutoY(lowest_, highest_);
    chart().SetAxisRange(ecaY, r.min, r.span);
}

// Stays 0 until a window has been drawn.
double CPipelineTrumpet::AutoXSpan() const {
    return longest_;
}

}  // namespace dravo
