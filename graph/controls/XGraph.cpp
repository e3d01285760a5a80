/*
 * Combines a chart, three legend entries, two scale bars and a settings pane into one widget, and
 * lets a pipeline chosen by graph type decide what the chart shows. Initialize detaches the former
 * pipeline, builds the flow or trumpet one, initializes it with this control and then attaches it
 * to the data array, which is held by shared ownership. Bar clicks, keys and drags inside the
 * chart become an axis range that is handed to the pipeline, so they have no effect while there is
 * none. LayoutControl places the children again whenever size, border, legend visibility or the
 * pane's state changes. The context menu writes the control as a picture or the array's values as
 * a comma-separated table.
 */
#include "XGraph.h"

#include <QKeyEvent>

#include "CDynamicArray.h"
#include "CPipelineFlow.h"
#include "CPipelineTrumpet.h"
#include "CTrumpetCurve.h"
#include "Chart.h"
#include "MGraphUtils.h"
#include "XGraphLegend.h"
#include "XGraphScaleX.h"
#include "XGraphScaleY.h"
#include "XGraphSettings.h"
#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"
#include "tavra/XTgDetailsPane.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QTextStream>

namespace dravo {

namespace {

// Constructed during static initialization, so the class is known by this name without a call from
// elsewhere. The graph it makes has no parent, so its receiver must place or delete it.
const tavra::ClassRegistration registration(QStringLiteral("DravoGraph.XGraph"), [] { return new XGraph(); });

using tavra::IgnoreErrors;

// Layout, in twips.
constexpr int kMinFullHeight = 2500;  // lower: title and bare chart only
// Height of the title strip, and also the top edge of chart and pane while the border is on.
constexpr int kTitleHeight = 330;
constexpr int kMargin = 30;
// Least height of the row below the chart; a taller x bar makes the row grow with it.
constexpr int kLegendRow = 255;
// Used for the pane's first geometry and again in LayoutControl, where it is taken off the chart's
// width.
constexpr int kPanelWidth = 2535;
constexpr int kPanelGap = 120;
// Distance from the right edge of the chart area to the right edge of the x bar.
constexpr int kScaleXRight = 300;
constexpr int kScaleYLeft = 60;
constexpr int kScaleYTop = 120;
constexpr int kLegendLeft = 1000;
constexpr int kLegendGap = 225;

// Colours given as 0xBBGGRR: blue set rate, dark red limits, cyan overall error.
const std::array<QColor, 3> kLimitColors = {QColor(0, 0, 255), QColor(192, 0, 0), QColor(0, 255, 255)};
// The index is shared: entry i here, in kLimitColors and in kLegendCaptions describes limit i of
// the chart and legend i. Reordering one array alone would pair a caption with the wrong line.
const std::array<int, 3> kLimitStyles = {elsOneLine, elsTwoLines, elsOneLine};
const std::array<const char*, 3> kLegendCaptions = {"20552::Pump flow rate", "20553::Limits",
                                                    "20572::Overall percentage error"};

// The references are UTF-8 literals, some with an ellipsis character; a Latin-1 conversion would
// garble those menu texts.
QString Text(const char* reference) {
    return tavra::GetText(kPlugInName, QString::fromUtf8(reference));
}

// A text field of the exported tables: quoted when it holds the separator or a quote.
QString Field(const QString& text) {
    // Plain text passes unchanged. Otherwise inner quotes are doubled and the whole is quoted: a
    // "b", c becomes "a ""b"", c". Without the quotes a comma in a translated heading would shift
    // the columns.
    if (!text.contains(u',') && !text.contains(u'"')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

// Creates the children first and styles and places them last, because SetBackColor and
// LayoutControl dereference them without a test. Until Initialize is called there is no pipeline,
// and the caption is just the object name.
XGraph::XGraph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XGraph"));
    setAutoFillBackground(true);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("lblTitle"));
    QFont font(QStringLiteral("Arial Black"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Black);
    font.setPointSizeF(10);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignCenter);

    shadow_ = new QFrame(this);
    shadow_->setObjectName(QStringLiteral("shpShadow"));
    shadow_->setFrameStyle(QFrame::NoFrame);
    shadow_->setAutoFillBackground(true);

    chart_ = new Chart(this);
    chart_->setObjectName(QStringLiteral("iplGraph"));
    // A focused chart zooms with + and -, and scrolls with the arrow keys.
    chart_->setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the focused chart, not to this control; the filter lets eventFilter see
    // them first.
    chart_->installEventFilter(this);
    // Creation set-up: both arms white, the three limits in their colours and styles.
    IgnoreErrors([&] {
        chart_->SetChannelTitle(0, QStringLiteral("max"));
        chart_->SetChannelColor(0, QColor(255, 255, 255));
        chart_->SetChannelTitle(1, QStringLiteral("min"));
        chart_->SetChannelColor(1, QColor(255, 255, 255));
        for (int i = 0; i < Chart::kLimits; ++i) {
            chart_->SetLimitColor(i, kLimitColors[i]);
            chart_->SetLimitStyle(i, kLimitStyles[i]);
        }
    });
    // Runs whenever the chart needs a tick text, so it looks up pipeline_ at that moment and
    // follows a change of graph. Without a pipeline the value is cut to whole seconds, for
    // instance 90.7 to 90, before it is formatted.
    chart_->SetXLabelFunction([this](double value) {
        return pipeline_ ? pipeline_->GetXLabel(QVariant(value))
                         : FormatHMS(static_cast<std::int32_t>(value));
    });
    chart_->PlotWidget()->setToolTip(
        Text("G2006::Drag to scroll, turn the wheel to zoom; right-click to save."));
    connect(chart_, &Chart::AxisChanged, this, &XGraph::ChartAxisChanged);
    connect(chart_, &Chart::ContextMenuRequested, this, &XGraph::PopupMenu);

    // i is captured by value, so each legend keeps reporting its own index after the loop has
    // ended.
    for (int i = 0; i < 3; ++i) {
        auto* legend = new XGraphLegend(this);
        legend->setObjectName(QStringLiteral("xglLegend%1").arg(i));
        legend->SetForeColor(kLimitColors[i]);
        legend->SetCaption(Text(kLegendCaptions[i]));
        connect(legend, &XGraphLegend::Click, this, [this, i] { LegendClicked(i); });
        legends_[i] = legend;
    }
    scaleX_ = new XGraphScaleX(this);
    scaleY_ = new XGraphScaleY(this);
    connect(scaleX_, &XGraphScale::ScaleAction, this, &XGraph::ScaleXAction);
    connect(scaleY_, &XGraphScale::ScaleAction, this, &XGraph::ScaleYAction);

    // The trumpet curve's settings, in a details pane that starts collapsed.
    detailsPane_ = new tavra::XTgDetailsPane(this);
    detailsPane_->setObjectName(QStringLiteral("xpd"));
    // The host's pane in the host's colours, not in the graph's white-on-dark.
    {
        // Every role set explicitly, so that nothing is inherited from this control.
        QPalette host = QApplication::palette();
        // SetBackColor gives this control its own Window colour and a white WindowText. A role
        // left unset in the pane's palette would take such colours from its parent.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                host.setColor(group, r, QApplication::palette().color(group, r));
        }
        detailsPane_->setPalette(host);
    }
    detailsPane_->setGeometry(tavra::TwipsToPixels(9120, this), tavra::TwipsToPixels(960, this),
                              tavra::TwipsToPixels(kPanelWidth, this), tavra::TwipsToPixels(3255, this));
    settingsPanel_ = new XGraphSettings(this);
    settingsPanel_->setObjectName(QStringLiteral("xgsTCSettings"));
    detailsPane_->SetChild(settingsPanel_);
    detailsPane_->SetExpanded(false);
    detailsPane_->hide();
    connect(detailsPane_, &tavra::XTgDetailsPane::ExpandCollapse, this, &XGraph::LayoutControl);
    connect(settingsPanel_, &XGraphSettings::RefreshObsWnd, this,
            [this](const std::shared_ptr<CTrumpetCurveSetting>& cts) { RefreshObsWnd(cts); });

    // Has to come after the legend loop: it recolours the shadow and each legend entry.
    SetBackColor(backColor_);
    SetCaption(objectName());
    resize(tavra::TwipsToPixels(9000, this), tavra::TwipsToPixels(4500, this));
    // Qt holds back the resize event of a widget that is not yet shown, so the resize above does
    // not lay out the children by itself.
    LayoutControl();
}

XGraph::~XGraph() {
    // The array outlives the control: it must not draw into a chart that is gone.
    Release();
    // The chart is a child and is deleted by the base class, after pipeline_ and the other members
    // are gone. The label function reads pipeline_ through this, so it must not survive until
    // then.
    chart_->SetXLabelFunction(nullptr);
}

// Detaches before dropping the pipeline, so the array does not go on feeding it. array_ itself
// stays set; with no array there is nothing to detach, and a second call does no harm.
void XGraph::Release() {
    IgnoreErrors([&] {
        if (array_) array_->DetachPipeline();
    });
    pipeline_.reset();
}

void XGraph::SetBorder(bool border) {
    border_ = border;
    LayoutControl();
}

QString XGraph::Caption() const {
    return title_->text();
}

void XGraph::SetCaption(const QString& caption) {
    title_->setText(caption);
    setAccessibleName(caption);
    title_->setAccessibleName(caption);
    chart_->setAccessibleName(caption);
}

// The legends lie on the shadow strip and therefore take the same shade. darker(130) divides the
// colour's brightness by 1.3, so a brightness of 130 becomes 100.
void XGraph::SetBackColor(const QColor& color) {
    backColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    QPalette shade = shadow_->palette();
    shade.setColor(QPalette::Window, color.darker(130));
    shadow_->setPalette(shade);
    for (XGraphLegend* legend : legends_)
        legend->SetBackColor(color.darker(130));
}

// Accepts 0 to 2 and throws std::out_of_range otherwise. The entry belongs to this widget as its
// child; callers must not delete it.
XGraphLegend* XGraph::Legend(int index) const {
    if (index < 0 || index >= static_cast<int>(legends_.size()))
        throw std::out_of_range("no such legend entry");
    return legends_[static_cast<std::size_t>(index)];
}

// The layout must follow, because entries are packed from the left and the later ones move when
// one appears or goes. A wrong index throws here before anything has changed.
void XGraph::SetLegendVisible(int index, bool visible) {
    Legend(index)->SetVisible(visible);
    LayoutControl();
}

// May be called again to switch graph or data. A type other than egtTrumpetCurve gives the flow
// graph. Null data leaves an initialized pipeline with nothing attached.
void XGraph::Initialize(std::int32_t egtGraphType, const std::shared_ptr<CDynamicArray>& cdaDataStream) {
    // Held here: the caller may pass the array this control shows now, which is released below.
    const std::shared_ptr<CDynamicArray> data = cdaDataStream;
    // Must run while array_ still holds the old array, since that is the one to be detached; only
    // then is the pointer cleared.
    Release();
    array_.reset();
    graphType_ = egtGraphType;
    if (graphType_ == egtTrumpetCurve) {
        detailsPane_->show();
        auto pipeline = std::make_shared<CPipelineTrumpet>();
        // Stored before its Initialize runs, so that whatever this triggers in the control, such
        // as drawing tick labels, already finds the new pipeline.
        pipeline_ = pipeline;
        pipeline->Initialize(this);
        IgnoreErrors([&] { settingsPanel_->Initialize(data); });
    } else {
        IgnoreErrors([&] { SetCaption(Text("20550::Flow vs Time")); });
        detailsPane_->hide();
        auto pipeline = std::make_shared<CPipelineFlow>();
        pipeline_ = pipeline;
        pipeline->Initialize(this);
    }
    if (data) {
        array_ = data;
        // Attached only after the pipeline's own Initialize, so the array never gets one that does
        // not know its control yet.
        array_->AttachPipeline(pipeline_);
    }
    // Reads the curve from array_, so it has to wait until the new array is in place. For a flow
    // graph it returns at once.
    RefreshTrumpetCaption();
    LayoutControl();
}

// The title names the source the curve was computed from. With no curve yet it falls back to
// etsInstantFlow, and a curve that lacks its volumes gets a title saying so.
void XGraph::RefreshTrumpetCaption() {
    if (graphType_ != egtTrumpetCurve) return;
    IgnoreErrors([&] {
        const CTrumpetCurve* curve = array_ ? array_->Curve().get() : nullptr;
        if (array_ && array_->CurveLacksVolumes()) {
            SetCaption(Text("20597::Trumpet Curve (from delivered volume): no volumes stored"));
        } else {
            SetCaption(
                tavra::GetText(kPlugInName, TrumpetTitleReference(curve ? curve->Source() : etsInstantFlow)));
        }
    });
}

// Recomputes the trumpet curve with new settings, one run at a time. If B and then C arrive while
// A is running, C replaces B, and the loop runs once more with C alone. The separate
// refreshPending_ flag lets a null setting count as a request too.
void XGraph::RefreshObsWnd(const std::shared_ptr<CTrumpetCurveSetting>& cts) {
    if (graphType_ != egtTrumpetCurve || !array_) return;
    if (recalculating_) {
        // The running recomputation lets events through; the latest request waits for it.
        pendingSetting_ = cts;
        refreshPending_ = true;
        return;
    }
    // Events handled during Recalculate may delete this control or give it another array. The
    // guarded pointer reveals the first, and the local shared pointer keeps the array alive until
    // the call returns.
    const QPointer<XGraph> self(this);
    const std::shared_ptr<CDynamicArray> array = array_;
    std::shared_ptr<CTrumpetCurveSetting> setting = cts;
    // A scope object clearing this flag would write into a destroyed control if it was deleted
    // meanwhile. It is therefore cleared by hand below, after self has been tested.
    recalculating_ = true;
    try {
        while (true) {
            array->Recalculate(setting);
            // self is tested first, because refreshPending_ is a member and may be read only while
            // the control exists.
            if (!self || !refreshPending_) break;
            refreshPending_ = false;
            setting = std::exchange(pendingSetting_, nullptr);
        }
    } catch (...) {
        // The graph shows what was computed.
    }
    if (!self) return;
    recalculating_ = false;
    // After an exception a request may still be waiting; it is dropped here so that it does not
    // start an extra run next time.
    refreshPending_ = false;
    pendingSetting_.reset();
    emit Change();
}

// index names both the legend entry and the limit it stands for; a legend value of 1 switches that
// limit on. Clicks on an entry that is not visible are ignored.
void XGraph::LegendClicked(int index) {
    IgnoreErrors([&] {
        XGraphLegend* legend = Legend(index);
        if (!pipeline_ || !legend->Visible()) return;
        pipeline_->LegendChange(index, legend->Value() == 1);
        emit Change();
    });
}

// Translates keys into the same action numbers the scale bars send, so both ways share one path.
// Returning true consumes the key, so the chart does not handle it as well; other keys and events
// go on to the base class.
bool XGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Plus:
                ScaleXAction(0);
                return true;
            case Qt::Key_Minus:
                ScaleXAction(4);
                return true;
            case Qt::Key_Left:
                ScaleXAction(1);
                return true;
            case Qt::Key_Right:
                ScaleXAction(3);
                return true;
            case Qt::Key_Up:
                ScaleYAction(3);
                return true;
            case Qt::Key_Down:
                ScaleYAction(1);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Works in whole seconds: 0 zooms in, 1 goes back one span, 2 takes over the bar's automatic
// switch, 3 goes forward one span, 4 zooms out. Zooming keeps the left edge. From minimum 600 and
// span 1000, action 0 gives 600 and 900, action 3 gives 1600 and 1000. Action 1 gives -400, passed
// on without clamping here.
void XGraph::ScaleXAction(int action) {
    IgnoreErrors([&] {
        if (!pipeline_) return;
        std::int32_t s = RoundToInt32(chart_->AxisSpan(ecaX));
        std::int32_t m = RoundToInt32(chart_->AxisMin(ecaX));
        // Stays false for zooming and scrolling, so a range chosen by hand ends automatic scaling.
        bool automatic = false;
        switch (action) {
            case 0:
                s = RoundToInt32(s * 0.9);
                break;
            case 1:
                m -= s;
                break;
            case 2:
                automatic = scaleX_->AutoScale();
                break;
            case 3:
                m += s;
                break;
            case 4:
                s = RoundToInt32(s * 1.1);
                break;
            default:
                // Leaves only the lambda; an unknown action changes no range and emits no Change.
                return;
        }
        pipeline_->SetXScale(m, s, automatic);
        scaleX_->SetAutoScale(automatic);
        emit Change();
    });
}

void XGraph::ScaleYAction(int action) {
    IgnoreErrors([&] {
        if (!pipeline_) return;
        double s = chart_->AxisSpan(ecaY);
        double m = chart_->AxisMin(ecaY);
        // Taken from the old span before s changes. With minimum 0 and span 100, zooming in gives
        // 10 and 80, zooming out -10 and 120; the centre stays at 50 both times. One step in and
        // one out do not cancel: 100 becomes 80, then 96.
        const double d = 0.1 * s;
        bool automatic = false;
        switch (action) {
            case 0:  // zoom in around the centre
                s = s * 0.8;
                m = m + d;
                break;
            case 1:
                m = m - s;
                break;
            case 2:
                automatic = scaleY_->AutoScale();
                break;
            case 3:
                m = m + s;
                break;
            case 4:  // zoom out around the centre
                s = s * 1.2;
                m = m - d;
                break;
            default:
                return;
        }
        pipeline_->SetYScale(m, s, automatic);
        scaleY_->SetAutoScale(automatic);
        emit Change();
    });
}

// The user dragged or zoomed inside the chart.
void XGraph::ChartAxisChanged(int axis) {
    IgnoreErrors([&] {
        if (!pipeline_) return;
        // The chart switches an axis's tracking off before it raises AxisChanged, so a drag or
        // wheel zoom also takes the matching bar out of automatic scaling.
        const bool tracking = chart_->Tracking(axis);
        if (axis == ecaX) {
            scaleX_->SetAutoScale(tracking);
            // The chart's x range is fractional after a drag, while the pipeline is given whole
            // seconds.
            pipeline_->SetXScale(RoundToInt32(chart_->AxisMin(ecaX)), RoundToInt32(chart_->AxisSpan(ecaX)),
                                 tracking);
        } else {
            scaleY_->SetAutoScale(tracking);
            pipeline_->SetYScale(chart_->AxisMin(ecaY), chart_->AxisSpan(ecaY), tracking);
        }
    });
}

void XGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControl();
}

// Computes in twips and converts to pixels at each call. At 9000 by 4500 with border, margin 30
// and top 330 put the chart's right edge at 8970. A row of 255 puts its bottom at 4215. With the
// pane shown, the pane starts at 6435 and the chart ends at 6315.
void XGraph::LayoutControl() {
    IgnoreErrors([&] {
        const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };
        const int w = tavra::PixelsToTwips(width(), this);
        const int h = tavra::PixelsToTwips(height(), this);
        // Strictly greater: at exactly 2500 twips the axes, bars, legends and shadow are already
        // hidden.
        axesShown_ = h > kMinFullHeight;
        const int margin = border_ ? kMargin : 0;
        const int top = border_ ? kTitleHeight : 0;

        title_->setVisible(border_);
        title_->setGeometry(0, 0, width(), px(kTitleHeight));

        // The area left for the chart: the details pane with the trumpet curve's settings takes
        // the right edge, expanded or not, so that the chart keeps its place.
        int right = w - margin;
        // Both are needed, so that the pane does not appear before a trumpet pipeline exists.
        const bool paneShown = graphType_ == egtTrumpetCurve && pipeline_;
        detailsPane_->setVisible(paneShown);
        if (paneShown) {
            const int left = w - margin - kPanelWidth;
            detailsPane_->setGeometry(px(left), px(top), px(kPanelWidth), std::max(0, px(h - top - margin)));
            right = left - kPanelGap;
        }

        // The x bar keeps its own height, so the row grows if needed. Without axes the row takes
        // no space and the chart reaches down to the margin.
        const int rowHeight = std::max(kLegendRow, tavra::PixelsToTwips(scaleX_->height(), this));
        const int bottom = h - margin - (axesShown_ ? rowHeight : 0);
        // The y bar stands left of the plot so that it never covers the axis labels.
        const int barWidth = tavra::PixelsToTwips(scaleY_->width(), this);
        const int left = axesShown_ ? kScaleYLeft + barWidth : margin;
        // A widget smaller than its margins and bars would give negative sizes; they are held at
        // 0.
        chart_->setGeometry(px(left), px(top), std::max(0, px(right - left)), std::max(0, px(bottom - top)));
        chart_->SetAxesShown(axesShown_);

        shadow_->setVisible(axesShown_);
        scaleX_->setVisible(axesShown_);
        scaleY_->setVisible(axesShown_);
        shadow_->setGeometry(px(margin), px(bottom), std::max(0, px(right - margin)), px(rowHeight));
        // The bar's size is subtracted in pixels after the conversion, so its right and bottom
        // edges land exactly where intended.
        scaleX_->move(px(right - kScaleXRight) - scaleX_->width(), px(h - margin) - scaleX_->height());
        scaleY_->move(px(kScaleYLeft), px(top + kScaleYTop));

        int x = kLegendLeft;
        for (XGraphLegend* legend : legends_) {
            // Visible is the caller's wish and SetShown the present state. Keeping them apart lets
            // the legends return when a low control grows again.
            const bool shown = axesShown_ && legend->Visible();
            legend->SetShown(shown);
            if (!shown) continue;
            const QSize size = legend->sizeHint();
            legend->setGeometry(px(x), px(bottom) + (px(rowHeight) - size.height()) / 2, size.width(),
                                size.height());
            // A hidden entry takes no space. If the first shown entry is 1200 twips wide, the next
            // starts at 1000 + 1200 + 225 = 2425.
            x += tavra::PixelsToTwips(size.width(), this) + kLegendGap;
        }
        scaleX_->raise();
        scaleY_->raise();
    });
}

// --- context menu: the picture and the data behind the graph

void XGraph::PopupMenu(const QPoint& globalPos) {
    // Built at the first request and reused afterwards; as a child it is deleted with this
    // control.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("mnuGraph"));
        menu_->setAccessibleName(Caption());
        QAction* image = menu_->addAction(Text("G2001::Save image…"));
        image->setObjectName(QStringLiteral("mnuSaveImage"));
        connect(image, &QAction::triggered, this, &XGraph::SaveImageAs);
        QAction* data = menu_->addAction(Text("G2002::Export data…"));
        data->setObjectName(QStringLiteral("mnuExportData"));
        connect(data, &QAction::triggered, this, &XGraph::ExportDataAs);
    }
    const auto actions = menu_->actions();
    // Index 1 is the export entry because it was added second; a new entry before it would shift
    // this. The state is set at each opening, since data may have arrived in the meantime.
    actions[1]->setEnabled(array_ && array_->Count() > 0);
    menu_->popup(globalPos);
}

// A scripted answer for the dialog (tests, unattended runs), else the user's choice, else none.
QString XGraph::AskFileName(const QString& dialog, const QString& caption, const QString& filter) {
    // An empty result, from here or from a cancelled dialog, makes both callers leave without
    // writing or complaining.
    if (const auto answer = tavra::host().dialogs().answer(dialog)) return *answer;
    if (tavra::host().messages().mode() != tavra::InteractionMode::Gui &&
        !tavra::host().dialogs().interactive())
        return {};
    return QFileDialog::getSaveFileName(this, caption, QString(), filter);
}

void XGraph::Complain(const QString& path) {
    tavra::host().messages().show(
        tavra::GetText(kPlugInName, QStringLiteral("G2003::The file %%1 could not be written."), {path}),
        Text("20002::tavra Dravo/mirel plug-in"), tavra::mb::OkOnly | tavra::mb::Exclamation);
}

void XGraph::SaveImageAs() {
    const QString path = AskFileName(QStringLiteral("XGraph.SaveImage"), Text("G2001::Save image…"),
                                     Text("G2004::PNG images (*.png)"));
    if (path.isEmpty()) return;
    if (!SaveImage(path)) Complain(path);
}

void XGraph::ExportDataAs() {
    const QString path = AskFileName(QStringLiteral("XGraph.ExportData"), Text("G2002::Export data…"),
                                     Text("G2005::Comma-separated values (*.csv)"));
    if (path.isEmpty()) return;
    if (!ExportData(path)) Complain(path);
}

// Grabs the whole control, title and legends included, not just the plot. False means that no
// complete picture was stored.
bool XGraph::SaveImage(const QString& path) {
    // Chart updates only queue their repaint, so without this the picture could show the state
    // before the latest change.
    IgnoreErrors([&] { chart_->ReplotNow(); });
    // QSaveFile collects the data in a temporary file, so a file already at this path stays as it
    // was until the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!grab().save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return tavra::CommitWhole(file, nullptr);
}

// The flow graph's samples (time and flow), or the trumpet graph's windows (length, smallest and
// largest error); numbers as the stored test writes them, so the file reads back anywhere.
bool XGraph::ExportData(const QString& path) {
    // Nothing to export counts as a failure and is found before a file is opened; a trumpet graph
    // without a curve ends the same way below.
    if (!array_ || array_->Count() < 1) return false;
    QString text;
    QTextStream out(&text);
    if (graphType_ == egtTrumpetCurve) {
        if (!array_->Curve()) return false;
        out << Field(Text("G2010::Window [s]")) << ',' << Field(Text("G2011::Window [hh:mm:ss]")) << ','
            << Field(Text("G2012::Min. error [%]")) << ',' << Field(Text("G2013::Max. error [%]")) << '\n';
        for (const auto& p :
             CPipelineTrumpet::FilledWindows(*array_->Curve(), array_->Count() - 1, array_->dT())) {
            out << p.length << ',' << FormatHMS(p.length) << ',' << tavra::ValueToText(p.min) << ','
                << tavra::ValueToText(p.max) << '\n';
        }
    } else {
        out << Field(Text("G2014::Time [s]")) << ',' << Field(Text("G2015::Time [hh:mm:ss]")) << ','
            << Field(Text("G2016::Flow [ml/h]")) << '\n';
        const auto samples = array_->Samples();
        const std::int64_t dT = array_->dT();
        for (std::int32_t i = 0; i < array_->Count(); ++i) {
            // Computed in 64 bits. At 10 s per sample, index 300000000 gives 3000000000 s, beyond
            // a 32-bit integer. The seconds are still written then, and the hh:mm:ss cell stays
            // empty.
            const std::int64_t t = i * dT;
            const float v = samples[static_cast<std::size_t>(i)];
            // An unavailable reading is an empty cell, not a flow of 0.
            out << t << ',' << (t <= INT32_MAX ? FormatHMS(static_cast<std::int32_t>(t)) : QString()) << ','
                << (CDynamicArray::IsUnavailable(v) ? QString() : tavra::ValueToText(v)) << '\n';
        }
    }
    out.flush();
    QSaveFile file(path);
    // Text mode turns each newline into the platform's own line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QByteArray bytes = text.toUtf8();
    // A short write, as on a full disk, gives up the temporary file instead of putting a cut-off
    // table in place of the old one.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return tavra::CommitWhole(file, nullptr);
}

}  // namespace dravo
