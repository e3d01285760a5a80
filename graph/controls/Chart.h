#pragma once

#include <QColor>
#include <QLocale>
#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCustomPlot;

namespace dravo {

// Axes of the chart.
enum EChartAxis : int { ecaX = 0, ecaY = 1 };

// Limit object styles: one horizontal line, or a pair of lines.
enum EChartLimitStyle : int { elsOneLine = 1, elsTwoLines = 3 };

// The one adapter of the plotting library: exactly the operations the graph pipelines and the
// graph control use. Everything else in this library talks to the chart through it.
//  - Channels 0 and 1: points in x order (a flow series) or, when ordered, in the order they were
//    appended (a trumpet arm); running smallest and largest y.
//  - Axes: range as minimum and span, a fixed tick increment for x, a scroll extent and a
//    tracking switch that are this adapter's own state.
//  - Limits 0..2: one or two horizontal lines across the plot.
//  - AxisChanged is raised only for the user's drag or wheel zoom, after that axis's tracking was
//    switched off; changes made through this adapter raise nothing.
// All drawing of one operation goes between BeginUpdate and EndUpdate; the brackets nest, and the
// outermost EndUpdate queues one repaint.
class Chart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChannels = 2;
    static constexpr int kLimits = 3;

    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;

    // Update bracket.
    void BeginUpdate();
    void EndUpdate();
    [[nodiscard]] int UpdateDepth() const { return updateDepth_; }
    // Begin and end update by scope, also when a step in between fails.
    class UpdateScope {
    public:
        explicit UpdateScope(Chart* chart) : chart_(chart) { chart_->BeginUpdate(); }
        ~UpdateScope() { chart_->EndUpdate(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        Chart* chart_;
    };

    // Channels.
    void ClearChannel(int channel);
    void AppendPoint(int channel, double x, double y);
    // Many points at once (a whole stored test); x must be ascending unless the channel is ordered.
    void AppendPoints(int channel, const QVector<double>& x, const QVector<double>& y);
    [[nodiscard]] int PointCount(int channel) const;
    void SetPointY(int channel, int index, double y);
    [[nodiscard]] double PointX(int channel, int index) const;
    [[nodiscard]] double PointY(int channel, int index) const;
    // Smallest and largest y of all points (0 without points).
    [[nodiscard]] double MinY(int channel) const;
    [[nodiscard]] double MaxY(int channel) const;
    void SetChannelVisible(int channel, bool visible);
    [[nodiscard]] bool ChannelVisible(int channel) const;
    // 0: no markers; 4: small markers on the points; kDiscMarkers: discs that stand out where the
    // points are few.
    static constexpr int kDiscMarkers = 8;
    void SetMarkerStyle(int channel, int code);
    [[nodiscard]] int MarkerStyle(int channel) const;
    void SetChannelColor(int channel, const QColor& color);
    [[nodiscard]] QColor ChannelColor(int channel) const;
    void SetChannelTitle(int channel, const QString& title);
    [[nodiscard]] QString ChannelTitle(int channel) const;
    // Points kept in the order they were appended instead of x order; clears the channel.
    void SetChannelOrdered(int channel, bool ordered);
    [[nodiscard]] bool ChannelOrdered(int channel) const;

    // Axes. A minimum or span that is not finite, or whose maximum would overflow, is refused
    // with std::domain_error and leaves the axis as it was.
    [[nodiscard]] double AxisMin(int axis) const;
    [[nodiscard]] double AxisSpan(int axis) const;
    [[nodiscard]] double AxisMax(int axis) const { return AxisMin(axis) + AxisSpan(axis); }
    void SetAxisMin(int axis, double min);
    void SetAxisSpan(int axis, double span);
    // Both at once, each only when it differs.
    void SetAxisRange(int axis, double min, double span);
    // Fixed distance between ticks; 0 or less counts as 1. Only so many ticks are drawn: with a
    // larger range the step is widened on screen.
    void SetTickIncrement(int axis, double increment);
    [[nodiscard]] double TickIncrement(int axis) const;
    void SetScrollMin(int axis, double value);
    void SetScrollMax(int axis, double value);
    [[nodiscard]] double ScrollMin(int axis) const;
    [[nodiscard]] double ScrollMax(int axis) const;
    void SetTracking(int axis, bool on);
    [[nodiscard]] bool Tracking(int axis) const;
    void SetAxisTitle(int axis, const QString& title);
    // Whether the axes with their labels are drawn (a very small graph shows the bare plot).
    void SetAxesShown(bool shown);
    [[nodiscard]] bool AxesShown() const { return axesShown_; }
    // Text of an x tick label; without a function the number is shown.
    void SetXLabelFunction(std::function<QString(double)> label);
    // The labels of the x ticks as they are drawn now (after a repaint).
    [[nodiscard]] QStringList XTickLabels() const;

    // Limits.
    void SetLimitStyle(int limit, int style);
    [[nodiscard]] int LimitStyle(int limit) const;
    void SetLimitLine1(int limit, double y);
    void SetLimitLine2(int limit, double y);
    [[nodiscard]] double LimitLine1(int limit) const;
    [[nodiscard]] double LimitLine2(int limit) const;
    void SetLimitVisible(int limit, bool visible);
    [[nodiscard]] bool LimitVisible(int limit) const;
    void SetLimitColor(int limit, const QColor& color);
    [[nodiscard]] QColor LimitColor(int limit) const;
    // Words at the left end of the limit's first line (the colour only repeats them); none when
    // empty. Shown while the limit is.
    void SetLimitLabel(int limit, const QString& text);
    [[nodiscard]] QString LimitLabel(int limit) const;

    // The language the axes' numbers are written in (the C locale unless set).
    void SetNumberLocale(const QLocale& locale);

    // A title above the plot; none when empty.
    void SetTitle(const QString& title);
    [[nodiscard]] QString Title() const;

    // Drawn now (not queued), for pictures and measurements.
    void ReplotNow();
    [[nodiscard]] QPixmap ToPixmap(int width, int height);
    // The widget that receives the mouse (drag and wheel zoom).
    [[nodiscard]] QWidget* PlotWidget() const;

signals:
    // The user dragged or zoomed an axis; its tracking is already off.
    void AxisChanged(int axis);
    void ContextMenuRequested(const QPoint& globalPos);

private:
    struct Impl;
    void ApplyLimit(int limit);
    void UserRangeChanged(int axis);
    void RecomputeMinMax(int channel);

    std::unique_ptr<Impl> d_;
    int updateDepth_ = 0;
    bool axesShown_ = true;
};

}  // namespace dravo
