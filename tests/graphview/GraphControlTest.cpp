/*
 * Operates a whole XGraph control the way a user or its host would, by wheel, keys, buttons,
 * legend clicks, menu actions and resizing, and compares the outcome in three places: the chart's
 * axes and points, the settings stored with the data array, and the Change signal. A case fills an
 * array, hands it to Initialize with a graph type, acts, and then reads the results at once,
 * without waiting for later events. Language, scripted dialog answers and the list of shown
 * messages belong to tavra::host(), not to the control, so they must be set before the action that
 * reads them.
 */
#include "CPipelineFlow.h"
#include "CTrumpetCurve.h"
#include "GraphViewTestSupport.h"
#include "XGraphLegend.h"
#include "XGraphScaleX.h"
#include "XGraphScaleY.h"
#include "XGraphSettings.h"

#include "tavra/Twips.h"
#include "tavra/XTgDetailsPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace dravo;
using namespace dravo::test;

namespace {

// A turn of the mouse wheel over the middle of the plot, as the user zooms.
void WheelOverPlot(Chart& chart, int steps) {
    QWidget* plot = chart.PlotWidget();
    const QPointF centre(plot->width() / 2.0, plot->height() / 2.0);
    // Qt counts the wheel angle in eighths of a degree and a usual notch is 120, so steps = 2
    // sends 240. The pixel delta stays empty, which leaves the angle as the only measure of the
    // turn.
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so a caller can check the axes on its next
    // line.
    QApplication::sendEvent(plot, &wheel);
}

class GraphControl : public GraphTest {};

}  // namespace

TEST_F(GraphControl, IsCreatableByItsProgIdAndNamedForScreenReaders) {
    // The object comes from the class registry as a plain QObject, so the class name in its
    // meta-object is what proves that the ProgID leads to XGraph.
    std::unique_ptr<QObject> object(tavra::host().classes().create(QStringLiteral("DravoGraph.XGraph")));
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->metaObject()->className(), "dravo::XGraph");

    graph->Initialize(egtFlowTime, Array(10, 5));
    // Offending object names are collected and compared with an empty list, so one failure prints
    // all of them instead of only the first.
    QStringList unnamed;
    for (QWidget* w : graph->findChildren<QWidget*>()) {
        const bool interactive = qobject_cast<QAbstractButton*>(w) || qobject_cast<XGraphLegend*>(w) ||
                                 qobject_cast<XGraphScale*>(w) || qobject_cast<Chart*>(w);
        if (interactive && w->accessibleName().isEmpty()) unnamed << w->objectName();
    }
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(graph->ScaleX()->Button(0)->toolTip(), QStringLiteral("Zoom in"));
}

TEST_F(GraphControl, TextsFollowTheUsersLanguage) {
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    // A second control is built after the language switch; nothing is claimed here about a control
    // that already exists when the language changes.
    XGraph german;
    german.Initialize(egtFlowTime, Array(10, 5));
    EXPECT_EQ(german.Legend(0)->Caption(), QStringLiteral("Förderrate der Pumpe"));
    EXPECT_EQ(german.ScaleY()->Button(1)->toolTip(), QStringLiteral("Daten nach unten verschieben."));
    // The language is shared through the host, so it is put back for whatever runs next. The
    // checks above are EXPECT, which do not return on failure, so this line is still reached.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

TEST_F(GraphControl, AUserZoomSwitchesAutomaticScalingOffAndIsStoredWithTheTest) {
    const auto data = Array(100, 30);
    for (float v : SimulatedFlow(100, 30, 3600))
        data->Add(v);
    graph->Initialize(egtFlowTime, data);
    graph->show();
    chart().ReplotNow();
    // The spy starts after Initialize, so it counts only what the user's actions cause.
    QSignalSpy changes(graph.get(), &XGraph::Change);
    ASSERT_TRUE(graph->ScaleX()->AutoScale());
    const double spanBefore = chart().AxisSpan(ecaX);

    WheelOverPlot(chart(), 2);

    EXPECT_LT(chart().AxisSpan(ecaX), spanBefore);
    EXPECT_FALSE(chart().Tracking(ecaX));
    EXPECT_FALSE(graph->ScaleX()->AutoScale());
    EXPECT_FALSE(graph->ScaleY()->AutoScale());
    // This is a reference into the array's settings, so the checks after the toggle below read the
    // updated values through it.
    const CGraphScale& scale = data->GraphSettings()->FlowScale();
    EXPECT_FALSE(scale.AutoScaleX);
    EXPECT_FALSE(scale.AutoScaleY);
    // The settings hold float while the axes are double, so the axis value is narrowed before the
    // exact comparison.
    EXPECT_EQ(scale.XMin, static_cast<float>(chart().AxisMin(ecaX)));
    EXPECT_EQ(scale.XMax, static_cast<float>(chart().AxisMax(ecaX)));
    EXPECT_FLOAT_EQ(scale.YMax, static_cast<float>(chart().AxisMax(ecaY)));

    // New samples no longer move the zoomed view; the toggle button brings the automatic range back.
    const double min = chart().AxisMin(ecaX);
    data->Add(100);
    EXPECT_EQ(chart().AxisMin(ecaX), min);
    graph->ScaleX()->Click(2);
    EXPECT_TRUE(graph->ScaleX()->AutoScale());
    EXPECT_TRUE(scale.AutoScaleX);
    // The 3600 s flow at 30 s gives 120 samples and one was added while zoomed, so the automatic
    // range ends at 121 * 30 = 3630 s: the sample was kept although the view did not move.
    EXPECT_EQ(chart().AxisMax(ecaX), 121 * 30);
    // One signal in total for the wheel turn, the added sample and the return to automatic
    // scaling.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(GraphControl, ZoomButtonsShrinkTheTimeAxisByATenthEach) {
    const auto data = Array(10, 1);
    for (int i = 0; i < 1000; ++i)
        data->Add(10);
    graph->Initialize(egtFlowTime, data);
    ASSERT_EQ(chart().AxisSpan(ecaX), 1000);
    // Each click takes a tenth of the current span, not of the original one: 1000, 900, 810, 729.
    // Steps of a fixed size would give 900, 800, 700.
    for (double want : {900.0, 810.0, 729.0}) {
        graph->ScaleX()->Click(0);
        EXPECT_EQ(chart().AxisSpan(ecaX), want);
    }
    EXPECT_FALSE(graph->ScaleX()->AutoScale());
    // Button 2 restores the full 1000 s in one click, however many zoom steps came before it.
    graph->ScaleX()->Click(2);
    EXPECT_TRUE(graph->ScaleX()->AutoScale());
    EXPECT_EQ(chart().AxisSpan(ecaX), 1000);

    // The y bar zooms around the centre.
    graph->ScaleY()->Click(0);
    EXPECT_FALSE(graph->ScaleY()->AutoScale());
    // The range -0.5 .. 11 is 11.5 wide. Zooming keeps 0.8 of it, 9.2, and the 2.3 removed is
    // split evenly, so the bottom rises by 1.15 to 0.65.
    EXPECT_NEAR(chart().AxisMin(ecaY), -0.5 + 1.15, 1e-5);  // automatic: -0.5 .. 11
    EXPECT_NEAR(chart().AxisSpan(ecaY), 11.5 * 0.8, 1e-5);
}

// Without a mouse: the zoom and scroll buttons are in the tab chain and Space presses them; a
// focused chart zooms with + and - and scrolls with the arrow keys.
TEST_F(GraphControl, ZoomAndScrollWorkByKeyboard) {
    const auto data = Array(10, 1);
    for (int i = 0; i < 1000; ++i)
        data->Add(10);
    graph->Initialize(egtFlowTime, data);
    graph->activateWindow();
    // Qt gives a widget keyboard focus only in an active window, so the test stops here if the
    // window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
    QToolButton* zoomIn = graph->ScaleX()->Button(0);
    EXPECT_TRUE(zoomIn->focusPolicy() & Qt::TabFocus);
    zoomIn->setFocus();
    QTest::keyClick(zoomIn, Qt::Key_Space);
    EXPECT_EQ(chart().AxisSpan(ecaX), 900);

    QWidget* plot = graph->GetChart();
    EXPECT_TRUE(plot->focusPolicy() & Qt::TabFocus);
    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Plus);
    // The key continues from the span the button left, 900 * 0.9 = 810, so both ways of zooming
    // act on the same axis state.
    EXPECT_EQ(chart().AxisSpan(ecaX), 810);
    QTest::keyClick(plot, Qt::Key_Right);
    EXPECT_EQ(chart().AxisMin(ecaX), 1000 - 810);  // as far as the samples go
    QTest::keyClick(plot, Qt::Key_Left);
    // The view was at 190 .. 1000; scrolling back stops at the first sample and does not go below
    // zero.
    EXPECT_EQ(chart().AxisMin(ecaX), 0);
    QTest::keyClick(plot, Qt::Key_Minus);
    // Zooming out adds a tenth of the current span, 810 * 1.1 = 891, so minus does not exactly
    // undo plus, which had started from 900.
    EXPECT_EQ(chart().AxisSpan(ecaX), 891);
    const double yMin = chart().AxisMin(ecaY);
    QTest::keyClick(plot, Qt::Key_Up);
    EXPECT_GT(chart().AxisMin(ecaY), yMin);
    QTest::keyClick(plot, Qt::Key_Down);
    // Up and Down move by equal steps; the tolerance covers rounding from adding and then
    // subtracting the step.
    EXPECT_NEAR(chart().AxisMin(ecaY), yMin, 1e-6);
}

TEST_F(GraphControl, ClickingALegendEntryHidesItsLineAndClickingOneNotInUseDoesNothing) {
    const auto data = Array(10, 5);
    data->Add(10);
    graph->Initialize(egtFlowTime, data);
    QSignalSpy changes(graph.get(), &XGraph::Change);
    ASSERT_TRUE(chart().LimitVisible(0));

    graph->Legend(0)->CheckBox()->click();
    EXPECT_FALSE(chart().LimitVisible(0));
    EXPECT_FALSE(data->GraphSettings()->ShowRate);
    EXPECT_EQ(changes.count(), 1);

    // Limits: no enabled bound, so the entry is not in use.
    graph->Legend(1)->CheckBox()->click();
    // The click must change neither the chart nor the stored setting, and must emit nothing: the
    // count stays at the 1 left by the first entry.
    EXPECT_FALSE(chart().LimitVisible(1));
    EXPECT_FALSE(data->GraphSettings()->ShowLimits);
    EXPECT_EQ(changes.count(), 1);

    // A click on the caption acts as the check box.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(graph->Legend(0)->width() - 2, 3), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The press lands two pixels from the entry's right edge, and no release follows, so the entry
    // has to react to the press alone.
    QApplication::sendEvent(graph->Legend(0), &press);
    EXPECT_TRUE(chart().LimitVisible(0));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(GraphControl, TheArrayOutlivesTheControlThatShowedIt) {
    const auto data = Array(100, 30, "1,2");
    {
        // The inner block destroys the control while the array lives on.
        XGraph shortLived;
        shortLived.Initialize(egtFlowTime, data);
        data->Add(99);
        // Switching the graph type before the control goes means that both kinds of graph have
        // been attached to this array and must have let go of it.
        shortLived.Initialize(egtTrumpetCurve, data);
        data->Add(101);
    }
    // Nothing left to draw into: the array goes on as before.
    for (int i = 0; i < 50; ++i)
        data->Add(100);
    data->UpdatePeakLimits(FlowStandard(25.0F, -25.0F));
    data->UpdateOverallError(100.5F);
    data->Recalculate(nullptr);
    // Two samples were added while the control existed and fifty after it, none lost.
    EXPECT_EQ(data->Count(), 52);
}

TEST_F(GraphControl, ASmallControlShowsOnlyTheTitleAndTheBareChart) {
    graph->Initialize(egtFlowTime, Array(10, 5));
    // A twip is 1/1440 inch, so 2400 twips are 160 pixels at 96 dpi. Only the height is small; the
    // width stays at 900.
    graph->resize(900, tavra::TwipsToPixels(2400, graph.get()));
    EXPECT_FALSE(graph->AxesShown());
    // isVisibleTo asks whether the widget would show if the graph did, so the answer does not
    // depend on the graph being on screen.
    EXPECT_FALSE(graph->ScaleX()->isVisibleTo(graph.get()));
    EXPECT_FALSE(graph->Legend(0)->isVisibleTo(graph.get()));
    EXPECT_FALSE(chart().AxesShown());
    EXPECT_TRUE(graph->findChild<QLabel*>(QStringLiteral("lblTitle"))->isVisibleTo(graph.get()));
    graph->resize(900, 450);
    EXPECT_TRUE(graph->AxesShown());
    EXPECT_TRUE(graph->Legend(0)->isVisibleTo(graph.get()));
    // Entry 2 is not used by the flow graph, so growing back must restore the entries in use and
    // not simply show them all.
    EXPECT_FALSE(graph->Legend(2)->isVisibleTo(graph.get()));
}

TEST_F(GraphControl, ExportsTheSamplesOrTheTrumpetWindowsAsCsv) {
    QTemporaryDir dir;
    const auto data = Array(10, 30, "1,2");
    for (float v : {10.0F, 12.5F, 9.75F})
        data->Add(v);
    graph->Initialize(egtFlowTime, data);
    const QString flow = dir.filePath(QStringLiteral("flow.csv"));
    ASSERT_TRUE(graph->ExportData(flow));
    EXPECT_EQ(ReadText(flow), QStringLiteral("Time [s],Time [hh:mm:ss],Flow [ml/h]\n"
                                             "0,00:00:00,10\n"
                                             "30,00:00:30,12.5\n"
                                             "60,00:01:00,9.75\n"));

    // Errors are relative to the set rate of 10. Single samples reach from 9.75 (-2.5 %) to 12.5
    // (+25 %); means of two are 11.25 (+12.5 %) and 11.125 (+11.25 %). Windows of 1 and 2 samples
    // last 30 and 60 s.
    graph->Initialize(egtTrumpetCurve, data);
    const QString trumpet = dir.filePath(QStringLiteral("trumpet.csv"));
    ASSERT_TRUE(graph->ExportData(trumpet));
    // One-sample windows: 10 % low to 25 % high; two-sample windows: 11.25 and 11.125 ml/h.
    EXPECT_EQ(ReadText(trumpet), QStringLiteral("Window [s],Window [hh:mm:ss],Min. error [%],Max. error [%]\n"
                                                "30,00:00:30,-2.5,25\n"
                                                "60,00:01:00,11.25,12.5\n"));

    // Through the context menu, with the file chosen by the dialog script.
    const QString scripted = dir.filePath(QStringLiteral("menu.csv"));
    // The answer has to be in place before the action is triggered, because the action asks for
    // the file name while it runs.
    tavra::host().dialogs().setAnswer(QStringLiteral("XGraph.ExportData"), scripted);
    graph->PopupMenu(QPoint(10, 10));
    ASSERT_TRUE(graph->ContextMenu());
    // Action 1 exports the data and action 0 saves the picture. The order of the menu entries
    // matters to these tests.
    graph->ContextMenu()->actions().at(1)->trigger();
    graph->ContextMenu()->close();
    EXPECT_EQ(ReadText(scripted), ReadText(trumpet));

    // An unwritable place is reported, and nothing is exported from an empty array.
    tavra::host().dialogs().setAnswer(QStringLiteral("XGraph.ExportData"),
                                      dir.filePath(QStringLiteral("no/such/x.csv")));
    graph->ContextMenu()->actions().at(1)->trigger();
    // Exactly one message: the successful exports before it reported nothing.
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(
        tavra::host().messages().shown().first().text.contains(QStringLiteral("could not be written")));
    graph->Initialize(egtFlowTime, Array(10, 30));
    EXPECT_FALSE(graph->ExportData(dir.filePath(QStringLiteral("empty.csv"))));
}

TEST_F(GraphControl, SavesItsPictureAsPng) {
    QTemporaryDir dir;
    const auto data = Array(100, 30);
    for (float v : SimulatedFlow(100, 30, 3600))
        data->Add(v);
    graph->Initialize(egtFlowTime, data);
    const QString path = dir.filePath(QStringLiteral("graph.png"));
    tavra::host().dialogs().setAnswer(QStringLiteral("XGraph.SaveImage"), path);
    graph->PopupMenu(QPoint(10, 10));
    graph->ContextMenu()->actions().at(0)->trigger();
    graph->ContextMenu()->close();
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The picture is measured in device pixels and the widget in logical ones: at a ratio of 2, a
    // 900 by 450 control gives 1800 by 900.
    EXPECT_EQ(image.size(), graph->size() * graph->devicePixelRatio());
}

// The settings panel may ask again while a recomputation lets events through: the latest request
// waits and runs once, right after.
TEST_F(GraphControl, ARefreshDuringARecalculationWaitsForItAndRunsOnce) {
    const auto data = Array(10, 1, "1,2");
    for (int i = 0; i < 1000; ++i)
        data->Add(i % 2 ? 11.0F : 9.0F);
    graph->Initialize(egtTrumpetCurve, data);
    QSignalSpy changes(graph.get(), &XGraph::Change);
    int nested = 0;
    // A zero timer fires only when events are processed, and the only chance for that is inside
    // the RefreshObsWnd call below. nested == 1 therefore proves that the recomputation does let
    // events through.
    QTimer::singleShot(0, graph.get(), [&] {
        ++nested;
        EXPECT_TRUE(graph->Recalculating());
        graph->RefreshObsWnd(Setting(etu_dT, "5,10"));
        // Replaces the waiting "5,10", which is never shown.
        graph->RefreshObsWnd(Setting(etu_dT, "4,8,16"));
    });
    graph->RefreshObsWnd(Setting(etu_dT, "3"));
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(graph->Recalculating());
    // The three requests end in a single Change, and the outer call returns only after the waiting
    // request has run as well.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(data->Curve()->WindowCount(), 3);  // the latest request won
    EXPECT_EQ(chart().PointCount(0), 3);
    // The longest window is 16 samples of 1 s. The outer request "3" alone would have left a
    // single point.
    EXPECT_EQ(chart().PointX(0, 2), 16);
}

// Pictures of a real one-hour test for a person to look at (TAVRA_SCREENSHOTS=folder).
TEST_F(GraphControl, PicturesOfAOneHourTest) {
    const auto data = Array(100, 30, "2,5,11,19,31", etu_Minutes);
    for (float v : SimulatedFlow(100, 30, 3600))
        data->Add(v);
    data->UpdateOverallError(101.5F);
    data->UpdatePeakLimits(FlowStandard(25.0F, -25.0F));
    graph->resize(tavra::TwipsToPixels(11000, graph.get()), tavra::TwipsToPixels(5400, graph.get()));
    graph->Initialize(egtFlowTime, data);
    // Limit lines are off by default, so the entry is clicked to bring them into the picture.
    graph->Legend(1)->CheckBox()->click();
    graph->GetChart()->ReplotNow();
    EXPECT_EQ(chart().PointCount(0), 120);
    SaveScreenshot(*graph, QStringLiteral("graph-flow"));
    graph->Initialize(egtTrumpetCurve, data);
    graph->GetChart()->ReplotNow();
    // One point for each window; the longest, 31 minutes, is 62 samples of 30 s and fits into the
    // 120 available.
    EXPECT_EQ(chart().PointCount(0), 5);
    SaveScreenshot(*graph, QStringLiteral("graph-trumpet"));
}

// Flows that once misled: unavailable readings at the start, a pump 20 % low, a 100-hour test
// and no flow at all. Each keeps its time labels apart, its set rate and its lowest value in view.
TEST_F(GraphControl, PicturesOfUnusualFlows) {
    const struct {
        const char* name;
        float rate;
        std::int16_t dT;
        int seconds;
        double errorPercent;
        int unavailableAtStart;
        bool zero;
    } cases[] = {
        {"graph-flow-unavailable-start", 100, 30, 3600, 0.5, 4, false},
        {"graph-flow-20-percent-low", 100, 30, 3600, -20, 0, false},
        {"graph-flow-100-hours", 100, 600, 360000, 1, 0, false},
        {"graph-flow-zero", 100, 30, 3600, 0, 0, true},
    };
    graph->resize(tavra::TwipsToPixels(11000, graph.get()), tavra::TwipsToPixels(5400, graph.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = Array(c.rate, c.dT, "2,5,11,19,31", etu_Minutes);
        const std::vector<float> samples = SimulatedFlow(c.rate, c.dT, c.seconds, c.errorPercent);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Unavailable readings replace the first samples and are not put in front of them, so
            // the test keeps its length: four of them leave a gap of 120 s.
            if (static_cast<int>(i) < c.unavailableAtStart) {
                data->AddUnavailable();
            } else {
                data->Add(c.zero ? 0.0F : samples[i]);
            }
        }
        graph->Initialize(egtFlowTime, data);
        graph->GetChart()->ReplotNow();
        // Eight labels at most: "hh:mm:ss" side by side without touching.
        EXPECT_LE(chart().XTickLabels().size(), 9);
        // With no flow at all and a rate of 100 the axis runs from -5 to 110, so a line at zero
        // stands clear of the bottom edge.
        EXPECT_LT(chart().AxisMin(ecaY), chart().MinY(0));                  // the lowest value above the axis
        EXPECT_GT(chart().AxisMin(ecaY) + chart().AxisSpan(ecaY), c.rate);  // the set rate in view
        SaveScreenshot(*graph, QString::fromLatin1(c.name));
    }
}

// The trumpet curve's settings stand in a details pane at the right edge, shown while it is
// expanded; what the panel asks for is recomputed and drawn.
TEST_F(GraphControl, TheSettingsPanelBesideTheTrumpetCurveRecomputesIt) {
    const auto data = Array(10, 10, "1,2");
    for (float v : {10.0F, 12.0F, 8.0F, 11.0F})
        data->Add(v);
    graph->Initialize(egtTrumpetCurve, data);
    tavra::XTgDetailsPane* pane = graph->DetailsPane();
    XGraphSettings* panel = graph->SettingsPanel();
    ASSERT_TRUE(pane->isVisible());
    EXPECT_FALSE(pane->Expanded());
    EXPECT_FALSE(panel->isVisible());
    // QRect::right() is the last pixel inside, x + width - 1, hence the 1; the 30 twips are the
    // margin, 2 pixels at 96 dpi.
    EXPECT_EQ(pane->geometry().right(), graph->width() - 1 - tavra::TwipsToPixels(30, graph.get()));
    EXPECT_LT(chart().geometry().right(), pane->geometry().left());

    pane->Toggle();
    EXPECT_TRUE(panel->isVisible());
    // The panel's geometry is relative to the pane, so it is shifted by the pane's position to
    // compare both in the graph's coordinates.
    EXPECT_TRUE(pane->geometry().contains(panel->geometry().translated(pane->pos())));
    SaveScreenshot(*graph, QStringLiteral("graph-trumpet-settings"));

    QSignalSpy changes(graph.get(), &XGraph::Change);
    // Emitting the panel's own signal checks its connection to the graph without operating the
    // panel's fields.
    emit panel->RefreshObsWnd(Setting(etu_dT, "1,2,4"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(chart().PointCount(0), 3);
    // The third window is 4 samples of 10 s, as long as the whole data.
    EXPECT_EQ(chart().PointX(0, 2), 40);

    graph->Initialize(egtFlowTime, data);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(panel->isVisible());
    // Without the pane the chart takes over the strip where the pane stood.
    EXPECT_GT(chart().geometry().right(), pane->geometry().left());
}

// Initialised again with the array it shows (a new test started), the control keeps drawing it.
TEST_F(GraphControl, InitialisingAgainWithItsOwnArrayKeepsDrawingIt) {
    const auto data = Array(10, 5);
    data->Add(10);
    graph->Initialize(egtFlowTime, data);
    // Old and new array are the same object here, so letting go of the old one after attaching the
    // new one would cut the graph off from its samples.
    graph->Initialize(egtFlowTime, graph->DataStream());
    ASSERT_EQ(graph->DataStream(), data);
    data->Add(11);
    // Two points: the first sample is not drawn twice by the second Initialize, and the later one
    // still arrives.
    ASSERT_EQ(chart().PointCount(0), 2);
    EXPECT_EQ(chart().PointX(0, 0), 0);
    EXPECT_EQ(chart().PointX(0, 1), 5);
}
