/*
 * Wraps a QCustomPlot widget behind numbered channels, axes and limit lines, so that callers never
 * touch the plotting library. Each channel owns two plottables, a graph sorted by x and a curve in
 * append order, of which one is used at a time. Counts, extremes, scroll limits and tick steps are
 * kept here beside the plot's own data and must change together with it. Changing data or ranges
 * does not redraw; that happens when the outermost BeginUpdate/EndUpdate pair closes or ReplotNow
 * is called. Range changes made by code are counted, which is how user drags and zooms are told
 * apart.
 */
#include "Chart.h"

#include <qcustomplot.h>

#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dravo {

namespace {

// More ticks than this are never drawn: a wide range with a small fixed step gets a multiple of
// the step, so that the tick vector stays small whatever the range.
constexpr double kMaxTicks = 200;

const QColor kChartBack(48, 48, 48);
const QColor kPlotBack(0x10, 0x10, 0x10);
const QColor kGrid(0x40, 0x40, 0x40);
const QColor kAxisText(255, 255, 255);
const QColor kAxisLine(160, 160, 160);

// Fixed step, labels through the owner's function.
class FixedTicker : public QCPAxisTicker {
public:
    double step = 1;
    std::function<QString(double)> label;

protected:
    // A range of 86400 with step 60 would need 1440 ticks; ceil(86400 / 12000) is 8, so the step
    // becomes 480 and 180 ticks remain. Multiples keep the ticks on positions the fixed step would
    // also use. A range without a usable size falls back to the plain step.
    double getTickStep(const QCPRange& range) override {
        const double size = range.size();
        if (!std::isfinite(size) || size <= 0) return step;
        if (size / step <= kMaxTicks) return step;
        return step * std::ceil(size / (kMaxTicks * step));
    }
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        // An empty function leaves the labelling to the library's number format.
        if (label) return label(tick);
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    }
};

// The index goes straight into std::array, whose operator[] does not check it, so public methods
// call this first.
void CheckChannel(int channel) {
    if (channel < 0 || channel >= Chart::kChannels) throw std::out_of_range("no such chart channel");
}
void CheckAxis(int axis) {
    if (axis != ecaX && axis != ecaY) throw std::out_of_range("no such chart axis");
}
void CheckLimit(int limit) {
    if (limit < 0 || limit >= Chart::kLimits) throw std::out_of_range("no such chart limit");
}

// Ranges the plot can hold: finite, and far from the library's own limits.
constexpr double kLargest = 1e200;
// Throws before anything is changed, so a refused range leaves the axis as it was. Callers with
// flat data must widen a span of 0 themselves.
void CheckRange(double min, double span) {
    if (!std::isfinite(min) || !std::isfinite(span) || std::fabs(min) > kLargest ||
        std::fabs(span) > kLargest || !std::isfinite(min + span))
        throw std::domain_error("axis range is not a finite number");
    if (span <= 0) throw std::domain_error("axis span must be positive");
}

}  // namespace

// The raw pointers here are owned by the plot, which in turn is a child widget of the chart;
// nothing in this struct deletes them.
struct Chart::Impl {
    struct Channel {
        QCPGraph* graph = nullptr;
        QCPCurve* curve = nullptr;
        bool ordered = false;
        bool visible = true;
        int marker = 0;
        // Points held by the active plottable; also the next curve parameter and the next point
        // index.
        int count = 0;
        double minY = 0;
        double maxY = 0;
        bool extremes = false;  // minY and maxY come from a point; NaN points (gaps) never do
        void Take(double v) {
            // NaN is the only value unequal to itself. Letting it in would spoil the extremes,
            // since later comparisons with it are false.
            if (v != v) return;
            if (!extremes) {
                minY = maxY = v;
                extremes = true;
            } else {
                minY = v < minY ? v : minY;
                maxY = v > maxY ? v : maxY;
            }
        }
        QColor color = Qt::white;
        QString title;
        [[nodiscard]] QCPAbstractPlottable* active() const {
            return ordered ? static_cast<QCPAbstractPlottable*>(curve) : graph;
        }
    };
    struct Axis {
        QCPAxis* axis = nullptr;
        QSharedPointer<FixedTicker> ticker;  // x only
        // Remembered for the callers only; the axis is neither moved nor clipped by these two
        // values.
        double scrollMin = 0;
        double scrollMax = 0;
        // The requested step. On x the ticker may draw a multiple of it.
        double tick = 1;
        // Switched off as soon as the user drags or zooms this axis.
        bool tracking = false;
    };
    struct Limit {
        QCPItemStraightLine* line1 = nullptr;
        QCPItemStraightLine* line2 = nullptr;
        QCPItemText* label = nullptr;
        QString text;
        int style = elsOneLine;
        double y1 = 0;
        double y2 = 0;
        bool visible = false;
        QColor color = Qt::white;
    };

    QCustomPlot* plot = nullptr;
    std::array<Channel, kChannels> channels;
    std::array<Axis, 2> axes;
    std::array<Limit, kLimits> limits;
    // A counter rather than a flag, so nested range changes stay marked until the outermost one
    // ends.
    int settingRange = 0;  // ranges set through the adapter, not by the user
    QCPTextElement* title = nullptr;
};

Chart::Chart(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d_->plot = new QCustomPlot(this);
    d_->plot->setObjectName(QStringLiteral("iplGraph"));
    layout->addWidget(d_->plot);
    QCustomPlot* plot = d_->plot;

    plot->setBackground(kChartBack);
    plot->axisRect()->setBackground(kPlotBack);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setNoAntialiasingOnDrag(true);
    // The plot covers the whole chart, so the menu request arrives there and is passed on in
    // global coordinates.
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit ContextMenuRequested(d_->plot->mapToGlobal(pos)); });

    d_->axes[ecaX].axis = plot->xAxis;
    d_->axes[ecaY].axis = plot->yAxis;
    d_->axes[ecaX].ticker = QSharedPointer<FixedTicker>::create();
    plot->xAxis->setTicker(d_->axes[ecaX].ticker);
    for (Impl::Axis& a : d_->axes) {
        QCPAxis* axis = a.axis;
        axis->setTickLabelColor(kAxisText);
        axis->setLabelColor(kAxisText);
        axis->setBasePen(QPen(kAxisLine, 1));
        axis->setTickPen(QPen(kAxisLine, 1));
        axis->setSubTickPen(QPen(kAxisLine, 1));
        axis->grid()->setPen(QPen(kGrid, 1, Qt::SolidLine));
        axis->grid()->setZeroLinePen(QPen(kGrid, 1, Qt::SolidLine));
    }
    ++d_->settingRange;
    plot->xAxis->setRange(0, 1);
    plot->yAxis->setRange(0, 1);
    --d_->settingRange;
    // Fires for code and user alike; UserRangeChanged sorts them out by settingRange.
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { UserRangeChanged(ecaX); });
    connect(plot->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { UserRangeChanged(ecaY); });

    for (Impl::Channel& c : d_->channels) {
        c.graph = plot->addGraph();
        // The constructor registers the curve with the plot the axes belong to, and the plot then
        // owns it.
        c.curve = new QCPCurve(plot->xAxis, plot->yAxis);
        for (QCPAbstractPlottable* p :
             {static_cast<QCPAbstractPlottable*>(c.graph), static_cast<QCPAbstractPlottable*>(c.curve)}) {
            p->setPen(QPen(c.color, 1));
            p->setAntialiased(false);
        }
        c.graph->setLineStyle(QCPGraph::lsLine);
        c.curve->setLineStyle(QCPCurve::lsLine);
        // Channels start unordered, so the graph is the visible one of the pair.
        c.curve->setVisible(false);
    }
    for (Impl::Limit& l : d_->limits) {
        l.line1 = new QCPItemStraightLine(plot);
        l.line2 = new QCPItemStraightLine(plot);
        for (QCPItemStraightLine* line : {l.line1, l.line2}) {
            line->setClipToAxisRect(true);
            line->setVisible(false);
        }
        l.label = new QCPItemText(plot);
        l.label->setClipToAxisRect(true);
        // Horizontally the label sits at a fraction of the axis rectangle, vertically at a data
        // value: it stays at the left edge while x scrolls, yet follows its line when y is
        // rescaled.
        l.label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        l.label->position->setTypeY(QCPItemPosition::ptPlotCoords);
        l.label->setVisible(false);
    }
    // Brings the new items in line with the defaults in Limit; the items must exist by now.
    for (int i = 0; i < kLimits; ++i)
        ApplyLimit(i);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Chart::~Chart() = default;

// Calls nest; each needs a matching EndUpdate.
void Chart::BeginUpdate() {
    ++updateDepth_;
}

void Chart::EndUpdate() {
    // A surplus call does not push the depth below zero, which would unbalance later pairs, but it
    // still asks for a replot. Queued replots requested in the same turn of the event loop are
    // merged into one.
    if (updateDepth_ > 0) --updateDepth_;
    if (updateDepth_ == 0) d_->plot->replot(QCustomPlot::rpQueuedReplot);
}

// Draws at once, whatever the update depth.
void Chart::ReplotNow() {
    d_->plot->replot(QCustomPlot::rpImmediateRefresh);
}

QPixmap Chart::ToPixmap(int width, int height) {
    return d_->plot->toPixmap(width, height);
}

QWidget* Chart::PlotWidget() const {
    return d_->plot;
}

// --- channels

void Chart::ClearChannel(int channel) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    // Both stores are emptied, whichever is active, since SetChannelOrdered clears before it
    // switches between them.
    c.graph->data()->clear();
    c.curve->data()->clear();
    c.count = 0;
    c.minY = c.maxY = 0;
    c.extremes = false;
}

void Chart::AppendPoint(int channel, double x, double y) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    if (c.ordered) {
        // The running count serves as the curve parameter, which fixes the drawing order: x may go
        // backwards without points being rearranged. A graph would sort them by x.
        c.curve->addData(c.count, x, y);
    } else {
        c.graph->addData(x, y);
    }
    c.Take(y);
    ++c.count;
}

void Chart::AppendPoints(int channel, const QVector<double>& x, const QVector<double>& y) {
    CheckChannel(channel);
    if (x.size() != y.size()) throw std::invalid_argument("x and y differ in length");
    if (x.isEmpty()) return;
    Impl::Channel& c = d_->channels[channel];
    if (c.ordered) {
        // Parameters continue after the existing points: with 3 present, two more get 3 and 4.
        QVector<double> t(x.size());
        for (qsizetype i = 0; i < t.size(); ++i)
            t[i] = static_cast<double>(c.count + i);
        c.curve->addData(t, x, y, true);
    } else {
        // The last argument promises that x is already ascending. The library then skips sorting,
        // so the caller must keep to it.
        c.graph->addData(x, y, true);
    }
    for (const double v : y) {
        c.Take(v);
        ++c.count;
    }
}

// Read before appending, this is the index the next point of an ordered channel will get.
int Chart::PointCount(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].count;
}

// The index follows the stored order: append order in an ordered channel, ascending x in a graph.
// The x value stays, so no re-sorting is needed.
void Chart::SetPointY(int channel, int index, double y) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    if (index < 0 || index >= c.count) throw std::out_of_range("no such point");
    double old = 0;
    if (c.ordered) {
        auto it = c.curve->data()->begin() + index;
        old = it->value;
        it->value = y;
    } else {
        auto it = c.graph->data()->begin() + index;
        old = it->value;
        it->value = y;
    }
    // The running extremes: a point that held one and moves inwards needs a new look.
    if ((old == c.minY && !(y <= old)) || (old == c.maxY && !(y >= old))) {
        // With a maximum of 5, moving its point to 3 forces the scan, while moving it to 7 just
        // raises the maximum. The negated comparisons also send NaN here when it replaces an
        // extreme.
        RecomputeMinMax(channel);
    } else {
        c.Take(y);
    }
}

// Scans all points of the channel, so SetPointY calls it only when it must. The caller has already
// checked the channel.
void Chart::RecomputeMinMax(int channel) {
    Impl::Channel& c = d_->channels[channel];
    c.extremes = false;
    if (c.ordered) {
        for (auto it = c.curve->data()->constBegin(); it != c.curve->data()->constEnd(); ++it)
            c.Take(it->value);
    } else {
        for (auto it = c.graph->data()->constBegin(); it != c.graph->data()->constEnd(); ++it)
            c.Take(it->value);
    }
    // Nothing but gaps, or no points at all, reads as 0, the same as after ClearChannel.
    if (!c.extremes) c.minY = c.maxY = 0;
}

double Chart::PointX(int channel, int index) const {
    CheckChannel(channel);
    const Impl::Channel& c = d_->channels[channel];
    if (index < 0 || index >= c.count) throw std::out_of_range("no such point");
    // The key is the x coordinate in both stores; the curve parameter is held separately.
    return c.ordered ? (c.curve->data()->constBegin() + index)->key
                     : (c.graph->data()->constBegin() + index)->key;
}

double Chart::PointY(int channel, int index) const {
    CheckChannel(channel);
    const Impl::Channel& c = d_->channels[channel];
    if (index < 0 || index >= c.count) throw std::out_of_range("no such point");
    return c.ordered ? (c.curve->data()->constBegin() + index)->value
                     : (c.graph->data()->constBegin() + index)->value;
}

// A stored value, not a search; 0 while the channel has no real point.
double Chart::MinY(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].minY;
}

double Chart::MaxY(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].maxY;
}

void Chart::SetChannelVisible(int channel, bool visible) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    // The wish is stored apart from the plottables, so that it survives a switch between graph and
    // curve.
    c.visible = visible;
    // At most one of the pair is shown, otherwise the idle one would take part in drawing too.
    c.graph->setVisible(visible && !c.ordered);
    c.curve->setVisible(visible && c.ordered);
}

bool Chart::ChannelVisible(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].visible;
}

void Chart::SetMarkerStyle(int channel, int code) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    c.marker = code;
    // 0 means no markers and kDiscMarkers discs of size 8; other codes are drawn as dots.
    // MarkerStyle returns the code as given.
    const QCPScatterStyle style = code == 0              ? QCPScatterStyle(QCPScatterStyle::ssNone)
                                  : code == kDiscMarkers ? QCPScatterStyle(QCPScatterStyle::ssDisc, 8)
                                                         : QCPScatterStyle(QCPScatterStyle::ssDot);
    c.graph->setScatterStyle(style);
    c.curve->setScatterStyle(style);
}

int Chart::MarkerStyle(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].marker;
}

void Chart::SetChannelColor(int channel, const QColor& color) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    c.color = color;
    // Set on both plottables, so a later change of order keeps the colour.
    c.graph->setPen(QPen(color, 1));
    c.curve->setPen(QPen(color, 1));
}

QColor Chart::ChannelColor(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].color;
}

void Chart::SetChannelTitle(int channel, const QString& title) {
    CheckChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    c.title = title;
    c.graph->setName(title);
    c.curve->setName(title);
}

QString Chart::ChannelTitle(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].title;
}

void Chart::SetChannelOrdered(int channel, bool ordered) {
    CheckChannel(channel);
    // The two stores are not converted into each other: switching, or even setting the same mode
    // again, drops the points. Choose the mode before appending.
    ClearChannel(channel);
    Impl::Channel& c = d_->channels[channel];
    c.ordered = ordered;
    // Ordered arms are few points: smooth them; a long flow series is drawn plain for speed.
    c.curve->setAntialiased(true);
    // Hides the plottable that was in use and shows the other, if the channel is visible.
    SetChannelVisible(channel, c.visible);
}

bool Chart::ChannelOrdered(int channel) const {
    CheckChannel(channel);
    return d_->channels[channel].ordered;
}

// --- axes

double Chart::AxisMin(int axis) const {
    CheckAxis(axis);
    // Asked from the plot each time, so what the user dragged or zoomed is included.
    return d_->axes[axis].axis->range().lower;
}

double Chart::AxisSpan(int axis) const {
    CheckAxis(axis);
    return d_->axes[axis].axis->range().size();
}

// Moves the window and keeps its width: 10 to 40 with a new minimum of 20 becomes 20 to 50.
void Chart::SetAxisMin(int axis, double min) {
    CheckAxis(axis);
    const double span = AxisSpan(axis);
    CheckRange(min, span);
    // setRange emits rangeChanged before it returns. The raised counter makes UserRangeChanged
    // ignore it, so tracking stays on and no AxisChanged goes out.
    ++d_->settingRange;
    d_->axes[axis].axis->setRange(min, min + span);
    --d_->settingRange;
}

// Keeps the lower end and moves the upper one.
void Chart::SetAxisSpan(int axis, double span) {
    CheckAxis(axis);
    const double min = AxisMin(axis);
    CheckRange(min, span);
    ++d_->settingRange;
    d_->axes[axis].axis->setRange(min, min + span);
    --d_->settingRange;
}

void Chart::SetAxisRange(int axis, double min, double span) {
    CheckAxis(axis);
    CheckRange(min, span);
    // Called for every sample under automatic scaling, so an unchanged range costs nothing
    // further.
    if (min == AxisMin(axis) && span == AxisSpan(axis)) return;
    ++d_->settingRange;
    d_->axes[axis].axis->setRange(min, min + span);
    --d_->settingRange;
}

void Chart::SetTickIncrement(int axis, double increment) {
    CheckAxis(axis);
    // The ticker divides by the step; zero, negative, infinite and NaN steps therefore become 1.
    if (!(increment > 0) || !std::isfinite(increment)) increment = 1;
    Impl::Axis& a = d_->axes[axis];
    a.tick = increment;
    // Only x has a fixed ticker. On y the number is just remembered and the library picks the
    // ticks.
    if (a.ticker) a.ticker->step = increment;
}

double Chart::TickIncrement(int axis) const {
    CheckAxis(axis);
    return d_->axes[axis].tick;
}

void Chart::SetScrollMin(int axis, double value) {
    CheckAxis(axis);
    d_->axes[axis].scrollMin = value;
}

void Chart::SetScrollMax(int axis, double value) {
    CheckAxis(axis);
    d_->axes[axis].scrollMax = value;
}

double Chart::ScrollMin(int axis) const {
    CheckAxis(axis);
    return d_->axes[axis].scrollMin;
}

double Chart::ScrollMax(int axis) const {
    CheckAxis(axis);
    return d_->axes[axis].scrollMax;
}

void Chart::SetTracking(int axis, bool on) {
    CheckAxis(axis);
    // Only a stored flag; moving the axis along with the data is left to the callers.
    d_->axes[axis].tracking = on;
}

bool Chart::Tracking(int axis) const {
    CheckAxis(axis);
    return d_->axes[axis].tracking;
}

void Chart::SetAxisTitle(int axis, const QString& title) {
    CheckAxis(axis);
    d_->axes[axis].axis->setLabel(title);
}

void Chart::SetAxesShown(bool shown) {
    axesShown_ = shown;
    for (Impl::Axis& a : d_->axes) {
        a.axis->setTicks(shown);
        a.axis->setTickLabels(shown);
        a.axis->setVisible(shown);
    }
    // Automatic margins make room for labels. Without axes they are turned off, and one pixel on
    // each side lets the plot fill the widget.
    d_->plot->axisRect()->setAutoMargins(shown ? QCP::msAll : QCP::msNone);
    if (!shown) d_->plot->axisRect()->setMargins(QMargins(1, 1, 1, 1));
    d_->plot->replot(QCustomPlot::rpQueuedReplot);
}

void Chart::SetXLabelFunction(std::function<QString(double)> label) {
    // The axis shares this ticker, so new labels appear with the next replot.
    d_->axes[ecaX].ticker->label = std::move(label);
}

QStringList Chart::XTickLabels() const {
    return QStringList(d_->plot->xAxis->tickVectorLabels().cbegin(),
                       d_->plot->xAxis->tickVectorLabels().cend());
}

// Only the user moves an axis without this adapter knowing: that switches its tracking off.
void Chart::UserRangeChanged(int axis) {
    if (d_->settingRange > 0) return;
    // Cleared before the signal, so receivers that ask for Tracking already get false.
    d_->axes[axis].tracking = false;
    emit AxisChanged(axis);
}

// --- limits

void Chart::ApplyLimit(int limit) {
    // Pushes the whole stored state to the plot items, so the setters only change a field and call
    // this. The caller has checked the index.
    Impl::Limit& l = d_->limits[limit];
    const QPen pen(l.color, 1);
    l.line1->setPen(pen);
    l.line2->setPen(pen);
    // A straight line runs endlessly through its two points, so equal y at x 0 and 1 gives a
    // horizontal line across any x range.
    l.line1->point1->setCoords(0, l.y1);
    l.line1->point2->setCoords(1, l.y1);
    l.line2->point1->setCoords(0, l.y2);
    l.line2->point2->setCoords(1, l.y2);
    l.line1->setVisible(l.visible);
    // The second line keeps its position while hidden and reappears there when the style changes
    // back.
    l.line2->setVisible(l.visible && l.style == elsTwoLines);
    // Above a line at or over zero, below one under it: the label stays on the side away from
    // the points around zero.
    l.label->position->setCoords(0.01, l.y1);
    l.label->setPositionAlignment(Qt::AlignLeft | (l.y1 >= 0 ? Qt::AlignBottom : Qt::AlignTop));
    l.label->setColor(l.color);
    l.label->setText(l.text);
    l.label->setVisible(l.visible && !l.text.isEmpty());
}

void Chart::SetLimitStyle(int limit, int style) {
    CheckLimit(limit);
    // Values other than elsTwoLines behave as a single line.
    d_->limits[limit].style = style;
    ApplyLimit(limit);
}

int Chart::LimitStyle(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].style;
}

void Chart::SetLimitLine1(int limit, double y) {
    CheckLimit(limit);
    // Checked before storing, so after a throw the line stays where it was.
    if (!std::isfinite(y)) throw std::domain_error("limit line is not a finite number");
    d_->limits[limit].y1 = y;
    ApplyLimit(limit);
}

void Chart::SetLimitLine2(int limit, double y) {
    CheckLimit(limit);
    if (!std::isfinite(y)) throw std::domain_error("limit line is not a finite number");
    d_->limits[limit].y2 = y;
    ApplyLimit(limit);
}

double Chart::LimitLine1(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].y1;
}

double Chart::LimitLine2(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].y2;
}

void Chart::SetLimitVisible(int limit, bool visible) {
    CheckLimit(limit);
    d_->limits[limit].visible = visible;
    ApplyLimit(limit);
}

bool Chart::LimitVisible(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].visible;
}

void Chart::SetLimitColor(int limit, const QColor& color) {
    CheckLimit(limit);
    d_->limits[limit].color = color;
    ApplyLimit(limit);
}

QColor Chart::LimitColor(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].color;
}

void Chart::SetLimitLabel(int limit, const QString& text) {
    CheckLimit(limit);
    // An empty text hides the label while the line stays.
    d_->limits[limit].text = text;
    ApplyLimit(limit);
}

QString Chart::LimitLabel(int limit) const {
    CheckLimit(limit);
    return d_->limits[limit].text;
}

void Chart::SetNumberLocale(const QLocale& locale) {
    // Has no effect on x labels made by an owner's function, which is given only the tick value.
    d_->plot->setLocale(locale);
}

// --- title

void Chart::SetTitle(const QString& title) {
    // The title element is created on first need, so a chart that never gets a title has no extra
    // layout row.
    if (!d_->title) {
        if (title.isEmpty()) return;
        // The axis rectangle occupies the first row; a new one is inserted above it before the
        // title can take cell 0, 0.
        d_->plot->plotLayout()->insertRow(0);
        d_->title = new QCPTextElement(d_->plot, title, QFont(font().family(), 10, QFont::Bold));
        d_->title->setTextColor(kAxisText);
        d_->plot->plotLayout()->addElement(0, 0, d_->title);
    }
    d_->title->setText(title);
    // An emptied title is hidden, not removed, and the same element is used again for the next
    // text.
    d_->title->setVisible(!title.isEmpty());
    d_->plot->replot(QCustomPlot::rpQueuedReplot);
}

QString Chart::Title() const {
    return d_->title ? d_->title->text() : QString();
}

}  // namespace dravo
