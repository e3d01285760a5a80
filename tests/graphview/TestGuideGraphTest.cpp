/*
 * Drives the test guide window through its graph buttons and checks what the graph control then
 * shows. The fixture creates the plug-in and a test setup, Element() builds a configured test
 * element from that plug-in, and each test hands element and setup to an FTestGuide. Samples are
 * put into the element's result before the guide is initialized, so the graph has to draw data
 * that is already there. The flow and trumpet views share one XGraph, which the buttons switch
 * between.
 */
#include "CConfigFlow.h"
#include "CPlugInDravo.h"
#include "CResultFlow.h"
#include "CTestElement.h"
#include "FTestGuide.h"
#include "GraphViewTestSupport.h"
#include "XGraphLegend.h"

#include "tavra/TestGuide.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QToolButton>

using namespace dravo;
using namespace dravo::test;

namespace {

class TestGuideGraphs : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        plugIn = std::make_unique<CPlugInDravo>();
        plugIn->Initialize({});
        setup = std::make_shared<tavra::TestSetup>();
    }

    // A test element as the host creates it, with two limit standards.
    std::shared_ptr<CTestElement> Element(int testId) {
        auto e = std::dynamic_pointer_cast<CTestElement>(plugIn->CreateTest(testId));
        e->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        auto strict = e->Limits()->CreateStandard(QStringLiteral("Strict"), QStringLiteral("Strict limits"));
        // The strict standard allows 10 % instant-flow deviation.
        for (int i = 1; i <= strict->LimitCount(); ++i) {
            // Limits are numbered from 1, so the loop runs up to and including LimitCount(). Value
            // 0 is the upper bound and value 1 the lower.
            if (strict->Limit(i)->Key() != QLatin1String("INFR")) continue;
            strict->Limit(i)->SetValue(0, 10);
            strict->Limit(i)->SetValue(1, -10);
        }
        // The cast gives null for a configuration of another type, so the rate and interval are
        // set on flow configurations only.
        if (const auto flow = std::dynamic_pointer_cast<CConfigFlow>(e->Configuration())) {
            flow->SetFlowRate(100);
            flow->SetInterrogationTime(30);
        }
        e->UpdateReferences();
        e->PrepareResult(true);
        return e;
    }

    // Finds the graph buttons by being checkable, in the order findChildren() returns them: index
    // 0 is the flow graph and index 1 the trumpet curve, as the tooltips checked below confirm.
    static QList<QToolButton*> GraphButtons(FTestGuide& guide) {
        QList<QToolButton*> out;
        for (auto* b : guide.Contents()->findChildren<QToolButton*>())
            if (b->isCheckable()) out.append(b);
        return out;
    }

    std::unique_ptr<CPlugInDravo> plugIn;
    std::shared_ptr<tavra::TestSetup> setup;
};

}  // namespace

TEST_F(TestGuideGraphs, TheFlowTestOffersTwoGraphViewsAndTheOcclusionTestNone) {
    FTestGuide occlusion;
    occlusion.Initialize(Element(200), setup);
    EXPECT_EQ(occlusion.Contents()->GraphButtonCount(), 0);
    EXPECT_EQ(occlusion.Graph(), nullptr);

    FTestGuide flow;
    flow.Initialize(Element(100), setup);
    ASSERT_EQ(flow.Contents()->GraphButtonCount(), 2);
    const auto buttons = GraphButtons(flow);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Display flow graph"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Display trumpet curve"));
    EXPECT_FALSE(buttons[0]->icon().isNull());
    EXPECT_FALSE(buttons[1]->icon().isNull());
}

TEST_F(TestGuideGraphs, TheFlowViewShowsTheInstantFlowLimitsOfTheSelectedStandard) {
    const auto element = Element(100);
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    ASSERT_TRUE(result && result->FlowData());
    // 600 seconds at one sample per 30 seconds make 20 samples, the point count expected below.
    for (float v : SimulatedFlow(100, 30, 600))
        result->FlowData()->Add(v);

    FTestGuide guide;
    guide.Initialize(element, setup);
    guide.resize(1200, 800);
    guide.show();
    ASSERT_TRUE(guide.Toolbar()->SelectStandard(QStringLiteral("Strict")));
    GraphButtons(guide)[0]->click();

    XGraph* graph = guide.Graph();
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(graph->GraphType(), egtFlowTime);
    Chart& chart = *graph->GetChart();
    EXPECT_EQ(chart.PointCount(0), 20);
    EXPECT_TRUE(graph->Legend(1)->Visible());
    EXPECT_EQ(chart.LimitStyle(1), elsTwoLines);
    // The set rate of 100 with bounds of +10 % and -10 % gives lines at 110 and 90; the Default
    // standard was not changed to these bounds.
    EXPECT_FLOAT_EQ(static_cast<float>(chart.LimitLine1(1)), 110.0F);
    EXPECT_FLOAT_EQ(static_cast<float>(chart.LimitLine2(1)), 90.0F);
    // One click on the legend's check box must leave the limit lines shown.
    graph->Legend(1)->CheckBox()->click();
    EXPECT_TRUE(chart.LimitVisible(1));
    SaveScreenshot(guide, QStringLiteral("testguide-flow-graph"));

    // The trumpet view takes the same control over; back to the flow view, it is there again.
    GraphButtons(guide)[1]->click();
    EXPECT_EQ(graph->GraphType(), egtTrumpetCurve);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_GT(chart.PointCount(0), 0);
    SaveScreenshot(guide, QStringLiteral("testguide-trumpet-graph"));
    GraphButtons(guide)[0]->click();
    EXPECT_EQ(graph->GraphType(), egtFlowTime);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_TRUE(GraphButtons(guide)[0]->isChecked());
    EXPECT_FALSE(GraphButtons(guide)[1]->isChecked());
}
