/*
 * Moves axis scales between the stored settings, the chart and the scale bars for both graph
 * types. ApplyXScale and ApplyYScale put stored values on the chart; SetXScale and SetYScale take
 * a new choice, apply it and store the result. ShowsTrumpetCurve selects which stored scale and
 * which minimum height are used. The setters return at once during initialisation or while a
 * change of the same axis is running, so their own effects cannot start them again.
 */
#include "CPipelineBase.h"

#include "CGraphSettings.h"
#include "Chart.h"
#include "GuardFlag.h"
#include "MGraphScaling.h"
#include "MGraphUtils.h"
#include "XGraph.h"
#include "XGraphScaleX.h"
#include "XGraphScaleY.h"

#include "tavra/HostError.h"

#include <stdexcept>

namespace dravo {

namespace {
using tavra::IgnoreErrors;
namespace S = MGraphScaling;

// Half the height of an axis that would otherwise have no height.
constexpr double kFlowHalfWidth = 1;
constexpr double kTrumpetHalfWidth = 15;
}  // namespace

Chart& CPipelineBase::chart() const {
    // The graph is held by a QPointer, which turns null when the graph is destroyed. Throwing lets
    // callers use the reference directly and handle a lost graph in their own error guards.
    if (!graph_ || !graph_->GetChart()) throw std::logic_error("the graph has no chart");
    return *graph_->GetChart();
}

CGraphScale& CPipelineBase::StoredScale() const {
    if (!settings_) throw std::logic_error("no graph settings");
    return ShowsTrumpetCurve() ? settings_->TrumpetScale() : settings_->FlowScale();
}

double CPipelineBase::YHalfWidth() const {
    return ShowsTrumpetCurve() ? kTrumpetHalfWidth : kFlowHalfWidth;
}

void CPipelineBase::ApplyXScale(const CGraphScale& g) {
    Chart& c = chart();
    c.SetTracking(ecaX, false);
    if (g.AutoScaleX) {
        autoX_ = true;
        // Automatic scaling starts with one sampling step.
        c.SetAxisRange(ecaX, 0, Step());
        c.SetScrollMax(ecaX, Step());
        graph_->ScaleX()->SetAutoScale(true);
    } else {
        autoX_ = false;
        const double span = static_cast<double>(g.XMax) - g.XMin;
        // An empty or reversed stored range falls back to one step: XMin and XMax of 0 with an
        // interval of 10 show 0 to 10.
        c.SetAxisRange(ecaX, g.XMin, span > 0 ? span : Step());
        c.SetScrollMax(ecaX, g.XMax);
        graph_->ScaleX()->SetAutoScale(false);
    }
    c.SetScrollMin(ecaX, 0);
    // Comes after the range is set, because the tick spacing is worked out from the span now on
    // the axis.
    c.SetTickIncrement(ecaX, S::TickIncrement(c.AxisSpan(ecaX), ShowsTrumpetCurve()));
}

void CPipelineBase::ApplyYScale(const CGraphScale& g) {
    autoY_ = g.AutoScaleY;
    graph_->ScaleY()->SetAutoScale(autoY_);
    if (autoY_) {
        ScaleYAutomatically();
    } else {
        // The chart takes a minimum and a span, not two ends. WidenY gets the half height for this
        // graph type, 15 for trumpet and 1 for flow, for a range without height.
        const S::AxisRange r = S::WidenY(g.YMin, static_cast<double>(g.YMax) - g.YMin, YHalfWidth());
        chart().SetAxisRange(ecaY, r.min, r.span);
    }
}

void CPipelineBase::SetYScale(double rMin, double rSpan, bool fAutoScale) {
    if (initialising_ || !graph_ || graph_->YScaleChanging()) return;
    GuardFlag guard(graph_->YScaleChanging());
    IgnoreErrors([&] {
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        autoY_ = fAutoScale;
        // Guarded separately, so that a failure here does not keep the range from being set.
        IgnoreErrors([&] { c.SetTracking(ecaY, fAutoScale); });
        IgnoreErrors([&] {
            if (autoY_) {
                ScaleYAutomatically();
            } else {
                const S::AxisRange r = S::WidenY(rMin, rSpan, YHalfWidth());
                c.SetAxisRange(ecaY, r.min, r.span);
            }
        });
        IgnoreErrors([&] {
            if (!settings_) return;
            CGraphScale& g = StoredScale();
            g.AutoScaleY = fAutoScale;
            // Read back from the chart after the change, so the settings hold the range in effect,
            // including widening, and not the raw request.
            g.YMin = static_cast<float>(c.AxisMin(ecaY));
            g.YMax = static_cast<float>(c.AxisMax(ecaY));
        });
    });
}

void CPipelineBase::SetXScale(std::int32_t iMin, std::int32_t iSpan, bool fAutoScale) {
    if (initialising_ || !graph_ || graph_->XScaleChanging()) return;
    GuardFlag guard(graph_->XScaleChanging());
    IgnoreErrors([&] {
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        autoX_ = fAutoScale;
        IgnoreErrors([&] {
            S::AxisRange r;
            if (autoX_) {
                const double span = AutoXSpan();
                // With no points drawn the automatic span can be 0, so at least one step is shown.
                r = {0, span >= Step() ? span : Step()};
            } else {
                // A manual choice is fitted to the chart's current scroll limits, so those have to
                // be set beforehand.
                r = S::ClampX(iMin, iSpan, dT_, c.ScrollMin(ecaX), c.ScrollMax(ecaX));
            }
            c.SetAxisRange(ecaX, r.min, r.span);
            c.SetTickIncrement(ecaX, S::TickIncrement(r.span, ShowsTrumpetCurve()));
        });
        IgnoreErrors([&] {
            if (!settings_) return;
            CGraphScale& g = StoredScale();
            g.AutoScaleX = fAutoScale;
            g.XMin = static_cast<float>(c.AxisMin(ecaX));
            g.XMax = static_cast<float>(c.AxisMax(ecaX));
        });
    });
}

QString CPipelineBase::GetXLabel(const QVariant& iXValue) {
    try {
        // A value that cannot be read as a number converts to 0 and gives "00:00:00"; one beyond
        // 32 bits throws and gives an empty label.
        return FormatHMS(RoundToInt32(iXValue.toDouble()));
    } catch (...) {
        return {};
    }
}

}  // namespace dravo
