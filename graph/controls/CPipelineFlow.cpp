/*
 * Draws flow samples on chart channel 0, spaced by the sampling interval, with the set rate as
 * limit 0 and the upper and lower limits together as limit 1. SetGraphSettings supplies the
 * interval and set rate, so it has to run before samples are drawn. DrawBuffer redraws from the
 * start and DrawValue appends one sample; they share xPosition_, the x of the next sample. Changes
 * to samples, limits or legends rescale the y axis where automatic scaling applies. Failures in
 * drawing are swallowed, leaving what was already done.
 */
#include "CPipelineFlow.h"

#include "CGraphSettings.h"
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
#include "tavra/ILimit.h"
#include "tavra/Language.h"

#include <stdexcept>

namespace dravo {

namespace {
using tavra::IgnoreErrors;
namespace S = MGraphScaling;

}  // namespace

void CPipelineFlow::Initialize(XGraph* xgrGraph) {
    GuardFlag init(initialising_);
    // Assigned before the steps below, since chart() reaches the chart through this pointer. Each
    // group of steps is guarded separately, so one failing leaves the others to run.
    graph_ = xgrGraph;
    IgnoreErrors([&] {
        chart().SetChannelOrdered(0, false);
        chart().ClearChannel(0);
        chart().SetChannelVisible(0, true);
        chart().SetMarkerStyle(0, 4);
    });
    IgnoreErrors([&] { chart().SetChannelVisible(1, false); });
    IgnoreErrors([&] {
        chart().SetAxisTitle(ecaY, tavra::GetText(kPlugInName, QStringLiteral("20551::ml/h")));
        chart().SetLimitStyle(0, elsOneLine);
    });
    IgnoreErrors([&] { chart().SetLimitVisible(2, false); });
    IgnoreErrors([&] {
        graph_->ScaleX()->EnableButton(3, true);
        graph_->ScaleX()->EnableButton(1, true);
    });
    IgnoreErrors([&] {
        graph_->SetLegendVisible(0, true);
        // The limits legend stays hidden until SetLimit finds an enabled limit.
        graph_->SetLegendVisible(1, false);
        graph_->SetLegendVisible(2, false);
    });
}

void CPipelineFlow::Clear() {
    IgnoreErrors([&] { chart().ClearChannel(0); });
    // Has to go back together with the channel, or the next DrawValue would continue at the old x.
    // The y axis is left as it is.
    xPosition_ = 0;
    // Before an interval is known there is no sensible width, so the axis is left alone.
    if (autoX_ && dT_ >= 1) IgnoreErrors([&] { chart().SetAxisRange(ecaX, 0, dT_); });
}

void CPipelineFlow::SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                                     std::int32_t iInterval, std::int32_t iLength) {
    // While this flag is set, SetXScale and SetYScale return at once. Scale changes caused by the
    // setup therefore cannot write back into the settings being applied.
    GuardFlag init(initialising_);
    settings_ = cgrSettings;
    setRate_ = rSetRate;
    // Set before the scales are applied, because Step() uses it as the smallest x span.
    dT_ = iInterval;
    IgnoreErrors([&] {
        Chart::UpdateScope update(&chart());
        if (settings_) {
            IgnoreErrors([&] { graph_->Legend(0)->SetValue(settings_->ShowRate ? 1 : 0); });
            IgnoreErrors([&] {
                chart().SetLimitVisible(0, settings_->ShowRate);
                chart().SetLimitLine1(0, setRate_);
            });
            // Taken over before ApplyYScale, whose automatic scaling reads it together with the
            // set rate.
            showLimits_ = settings_->ShowLimits;
            // Hidden for now, since SetLimit decides on visibility once it knows which limits are
            // enabled.
            IgnoreErrors([&] { chart().SetLimitVisible(1, false); });
            IgnoreErrors([&] { ApplyXScale(settings_->FlowScale()); });
            IgnoreErrors([&] { ApplyYScale(settings_->FlowScale()); });
        }
        IgnoreErrors([&] {
            // Multiplied as double so that a long test cannot overflow 32 bits: 600 samples of 10
            // seconds give 6000.
            const double total = static_cast<double>(iLength) * iInterval;
            // Follows ApplyXScale, which sets the scroll end from the stored scale; here it is
            // raised to the whole test length but not lowered.
            if (total > chart().ScrollMax(ecaX)) chart().SetScrollMax(ecaX, total);
        });
    });
}

void CPipelineFlow::DrawBuffer(std::span<const float> arBuffer, std::int32_t iCount) {
    try {
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        c.ClearChannel(0);
        xPosition_ = 0;
        // iCount is an index, so it is cut to the last one the buffer has: 9 with six values
        // becomes 5 and draws six points. An empty buffer gives -1 and draws none.
        const std::int64_t last =
            std::min<std::int64_t>(iCount, static_cast<std::int64_t>(arBuffer.size()) - 1);
        if (last >= 0) {
            QVector<double> x(static_cast<qsizetype>(last + 1));
            QVector<double> y(static_cast<qsizetype>(last + 1));
            for (std::int64_t i = 0; i <= last; ++i) {
                x[i] = xPosition_;
                y[i] = arBuffer[static_cast<std::size_t>(i)];
                // Ends one interval past the last sample, ready for DrawValue. Three samples 10
                // seconds apart lie at 0, 10 and 20 and leave 30 here.
                xPosition_ += static_cast<float>(dT_);
            }
            c.AppendPoints(0, x, y);
        }
        if (autoX_) {
            c.SetAxisRange(ecaX, 0, xPosition_ >= Step() ? xPosition_ : Step());
            c.SetTickIncrement(ecaX, S::TickIncrement(c.AxisSpan(ecaX), false));
        }
        // Also done in manual scaling, so the user can scroll to the newest sample while the
        // visible range stays put.
        c.SetScrollMax(ecaX, xPosition_);
        if (autoY_) ScaleYAutomatically();
    } catch (...) {
        // Ends quietly with what was drawn.
    }
}

void CPipelineFlow::DrawValue(std::span<const float> arBuffer, std::int32_t iIndex, const CTrumpetCurve*) {
    try {
        // The throw goes to the handler below, so a bad index leaves the chart and the position
        // unchanged.
        if (iIndex < 0 || static_cast<std::size_t>(iIndex) >= arBuffer.size())
            throw std::out_of_range("no such sample");
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        // The x comes from the running position and not from iIndex, so samples have to arrive in
        // order and once each. A skipped or repeated index would shift the later points.
        c.AppendPoint(0, xPosition_, arBuffer[static_cast<std::size_t>(iIndex)]);
        xPosition_ += static_cast<float>(dT_);
        if (autoX_) {
            c.SetAxisRange(ecaX, 0, xPosition_ >= Step() ? xPosition_ : Step());
            c.SetTickIncrement(ecaX, S::TickIncrement(c.AxisSpan(ecaX), false));
        }
        c.SetScrollMax(ecaX, xPosition_);
        if (autoY_) ScaleYAutomatically();
    } catch (...) {
        // Ends quietly with what was drawn.
    }
}

// Index 0 is the upper and index 1 the lower limit. A null limit leaves the stored values and the
// chart's limit lines alone, while the legend is still refreshed from the current state.
void CPipelineFlow::SetLimit(const std::shared_ptr<tavra::ILimit>& ilm, float rSetRate) {
    IgnoreErrors([&] {
        if (!ilm) return;
        upperEnabled_ = ilm->Enabled(0);
        lowerEnabled_ = ilm->Enabled(1);
        // Relative limits are computed around the set rate; a plain limit is taken as it stands.
        if (const auto relative = std::dynamic_pointer_cast<tavra::IRelativeLimit>(ilm)) {
            upperValue_ = relative->RelativeValue(0, rSetRate);
            lowerValue_ = relative->RelativeValue(1, rSetRate);
        } else {
            upperValue_ = ilm->Value(0);
            lowerValue_ = ilm->Value(1);
        }
        Chart& c = chart();
        Chart::UpdateScope update(&c);
        IgnoreErrors([&] {
            c.SetLimitStyle(1, elsOneLine);
            if (upperEnabled_) c.SetLimitLine1(1, upperValue_);
            if (lowerEnabled_) {
                if (upperEnabled_) {
                    c.SetLimitStyle(1, elsTwoLines);
                    c.SetLimitLine2(1, lowerValue_);
                } else {
                    c.SetLimitLine1(1, lowerValue_);
                }
            }
        });
        IgnoreErrors([&] {
            c.SetLimitVisible(1, showLimits_ && (upperEnabled_ || lowerEnabled_));
            // The limits count towards the automatic range while shown, so a new limit can change
            // it. While they are hidden no rescaling is needed.
            if (c.LimitVisible(1) && autoY_) ScaleYAutomatically();
        });
    });
    // Separate from the chart work, so the legend follows the limits even if drawing them failed.
    IgnoreErrors([&] {
        graph_->SetLegendVisible(1, upperEnabled_ || lowerEnabled_);
        graph_->Legend(1)->SetValue(showLimits_ ? 1 : 0);
    });
}

// The flow graph makes no use of the overall error, but the pipeline interface requires the
// method.
void CPipelineFlow::SetOverallPctError(float) {}

// Index 0 switches the set-rate line and index 1 the limits, the latter when at least one limit is
// enabled. Without settings the display still changes but the choice is not stored. Switching the
// set rate needs no rescaling, as its value enters the automatic range whether shown or not.
void CPipelineFlow::LegendChange(std::int32_t iLegendIdx, bool fValue) {
    if (iLegendIdx == 0) {
        IgnoreErrors([&] {
            if (settings_) settings_->ShowRate = fValue;
        });
        IgnoreErrors([&] { chart().SetLimitVisible(0, fValue); });
    } else if (iLegendIdx == 1 && (upperEnabled_ || lowerEnabled_)) {
        IgnoreErrors([&] {
            if (settings_) settings_->ShowLimits = fValue;
        });
        // Updated before the rescaling below, which reads it to decide whether the limits belong
        // in view.
        showLimits_ = fValue;
        IgnoreErrors([&] {
            Chart::UpdateScope update(&chart());
            chart().SetLimitVisible(1, fValue);
            if (autoY_) ScaleYAutomatically();
        });
    }
}

// Zero and the set rate always in view, and the limits while they are shown.
void CPipelineFlow::ScaleYAutomatically() {
    // Returns if automatic scaling is already running on this graph, so a range change made here
    // cannot start it again.
    if (!graph_ || graph_->AutoYRunning()) return;
    GuardFlag guard(graph_->AutoYRunning());
    Chart& c = chart();
    S::FlowYInput in;
    // Passed along with the extremes so that FlowAutoY can tell an empty channel from one with
    // real values.
    in.hasPoints = c.PointCount(0) > 0;
    in.smallest = static_cast<float>(c.MinY(0));
    in.largest = static_cast<float>(c.MaxY(0));
    in.setRate = setRate_;
    in.showLimits = showLimits_;
    in.lowerEnabled = lowerEnabled_;
    in.lower = lowerValue_;
    in.upperEnabled = upperEnabled_;
    in.upper = upperValue_;
    const S::AxisRange r = S::FlowAutoY(in);
    c.SetAxisRange(ecaY, r.min, r.span);
}

double CPipelineFlow::AutoXSpan() const {
    // Three points at an interval of 10 give 30, one step beyond the last point at 20, which
    // matches the range the drawing methods show.
    return static_cast<double>(chart().PointCount(0)) * dT_;
}

}  // namespace dravo
