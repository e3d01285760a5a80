#pragma once

#include <cstdint>

// The calculations behind the graphs' axes, apart from any widget: tick steps of the time axes,
// the automatic y ranges and the clamping of a chosen x range.
namespace dravo::MGraphScaling {

// An axis range as the chart takes it.
struct AxisRange {
    double min = 0;
    double span = 0;
};

// Tick increment in seconds for a time axis of `span` seconds; the trumpet graph has no 5 and 10 s
// steps below 30 s of span.
[[nodiscard]] double TickIncrement(double span, bool trumpet);

// What the flow graph's automatic y range takes into account.
struct FlowYInput {
    bool hasPoints = false;
    float smallest = 0;
    float largest = 0;
    float setRate = 0;
    bool showLimits = false;
    bool lowerEnabled = false;
    float lower = 0;
    bool upperEnabled = false;
    float upper = 0;
};

// Zero and the set rate always in view, the shown limits too; 10 % room above (and below when the
// range does not start at 0). A range of no width becomes 2 wide around its value.
[[nodiscard]] AxisRange FlowAutoY(const FlowYInput& in);

// 5 % room on both sides of the drawn errors; a range of no width becomes ±15 around its value.
[[nodiscard]] AxisRange TrumpetAutoY(float lowest, float highest);

// A y range chosen by the user or stored: one of no width is widened around its value by
// `halfWidth`.
[[nodiscard]] AxisRange WidenY(double min, double span, double halfWidth);

// A manual x range, kept inside the scroll extent: a span below one interval dT shows exactly dT,
// a larger one at most the scroll extent; the minimum is pulled back so that the view (with its
// new span) ends at the scroll maximum at the latest and starts at the scroll minimum at the
// earliest.
[[nodiscard]] AxisRange ClampX(double min, double span, double dT, double scrollMin, double scrollMax);

}  // namespace dravo::MGraphScaling
