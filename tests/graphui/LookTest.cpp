/*
 * Checks the controls from the outside: that the host can create them by ProgID, and that they are
 * translated, named and laid out without clipping or overlap. The layout test repeats the same
 * steps in each language, first with the panel inside the pane at the graph's sizes, then with the
 * settings control alone. The host's language is shared state, so it is set before the widgets of
 * a round are built and put back afterwards. Screenshots are a by-product and are written only
 * when a folder is set for them.
 */
#include "CDynamicArray.h"
#include "GraphUiTestSupport.h"
#include "XGraphSettings.h"
#include "XTrumpetCurveSettings.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"
#include "tavra/XTgDetailsPane.h"

#include <memory>

using namespace dravo;
using namespace dravo::test;

class LookTest : public HostFixture {
protected:
    // The last round leaves the host on Deutsch, which would carry over into later tests.
    void TearDown() override { tavra::host().language().setLanguage(QStringLiteral("English")); }
};

TEST_F(LookTest, EachControlIsCreatableByItsProgID) {
    const struct {
        const char* progId;
        const char* className;
    } cases[] = {
        {"DravoGraph.XTrumpetCurveSettings", "dravo::XTrumpetCurveSettings"},
        {"DravoGraph.XGraphSettings", "dravo::XGraphSettings"},
        {"tavraTGCL2.XTgDetailsPane", "tavra::XTgDetailsPane"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QObject> object(tavra::host().classes().create(QLatin1String(c.progId)));
        ASSERT_TRUE(object) << c.progId;
        EXPECT_STREQ(object->metaObject()->className(), c.className);
    }
}

// In both languages, at the sizes the graph gives them: captions translated, every field named for
// screen readers, no caption cut off and no two parts on top of each other.
TEST_F(LookTest, PanelsAreTranslatedNamedAndUnclippedInBothLanguages) {
    WriteLibrary(
        {{"1", "Standard windows (long)", etu_HHMM, "00:02,00:05,00:11,00:19,00:31", "standard windows"},
         {"2", "Short", etu_dT, "1,2,5-10", ""}});
    const struct {
        const char* language;
        const char* dT;
        const char* range;
    } cases[] = {
        {"English", "Interrogation time [dT]:", "Range [hh:mm]:"},
        {"Deutsch", "Abfrageintervall [dT]:", "Bereich [hh:mm]:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        tavra::host().language().setLanguage(QLatin1String(c.language));

        auto setting = OwnSetting("Mine", etu_Minutes, "1,2,5,10,15,30", "own windows of this pump");
        auto array = std::make_shared<CDynamicArray>();
        array->Initialize(25.0f, 30, 3600, setting);

        // The pane and the panel inside it as the trumpet graph places them.
        QWidget graph;
        // The pane fits inside with a small margin: 9120 + 2535 = 11655 of 11700 twips across, 960
        // + 3255 = 4215 of 4300 down.
        graph.resize(tavra::TwipsToPixels(11700, &graph), tavra::TwipsToPixels(4300, &graph));
        auto* pane = new tavra::XTgDetailsPane(&graph);
        pane->setGeometry(tavra::TwipsToPixels(9120, &graph), tavra::TwipsToPixels(960, &graph),
                          tavra::TwipsToPixels(2535, &graph), tavra::TwipsToPixels(3255, &graph));
        auto* panel = new XGraphSettings;
        pane->SetChild(panel);
        pane->SetExpanded(true);
        panel->Initialize(array);
        graph.show();
        // Below this height the panel may hide its dT row, and Clipped passes over hidden labels,
        // so the checks would say nothing about it.
        ASSERT_GE(tavra::PixelsToTwips(panel->height(), panel), 2880);

        EXPECT_EQ(Child<QLabel>(*panel, "lbldT")->text(), c.dT);
        EXPECT_EQ(Child<QLabel>(*panel, "lblRange")->text(), c.range);
        // Overlapping compares direct children only, so each nesting level is passed in by itself.
        for (const QWidget* w :
             {static_cast<QWidget*>(panel), static_cast<QWidget*>(panel->TrumpetCurveSettings()),
              static_cast<QWidget*>(pane)}) {
            EXPECT_EQ(Unnamed(*w), QStringList()) << w->objectName().toStdString();
            EXPECT_EQ(Clipped(*w), QStringList()) << w->objectName().toStdString();
            EXPECT_EQ(Overlapping(*w), QStringList()) << w->objectName().toStdString();
        }
        SaveScreenshot(*pane, QStringLiteral("details-pane-expanded-%1").arg(c.language));
        pane->SetExpanded(false);
        SaveScreenshot(graph, QStringLiteral("details-pane-collapsed-%1").arg(c.language));

        // The settings control alone at its design size, with a text that does not parse.
        XTrumpetCurveSettings control;
        control.SetShowRefreshButton(true);
        control.Initialize(setting);
        control.show();
        // The layout has to hold in the error state too.
        Child<QLineEdit>(control, "txtTimeSpan")->setText(QStringLiteral("1,2,x"));
        EXPECT_EQ(Unnamed(control), QStringList());
        EXPECT_EQ(Clipped(control), QStringList());
        EXPECT_EQ(Overlapping(control), QStringList());
        SaveScreenshot(control, QStringLiteral("trumpet-settings-%1").arg(c.language));

        // The same control on a library setting.
        auto picked = OwnSetting("Standard windows (long)", etu_dT, "1");
        // The name matches library entry 1, so the control replaces the "1" in dT by that entry's
        // hh:mm windows and shows them read-only.
        control.Initialize(picked);
        SaveScreenshot(control, QStringLiteral("trumpet-settings-library-%1").arg(c.language));
    }
}
