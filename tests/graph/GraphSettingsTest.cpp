/*
 * Checks how graph settings are written to XML and read back, first against the whole expected
 * text, then by a round trip, and last with parts missing, misspelt or of the wrong kind. Load
 * starts from the defaults and overwrites what the element supplies. A missing part therefore
 * keeps its defaults, while a missing flag inside a legend or scale that is present reads as
 * false.
 */
#include "CGraphSettings.h"
#include "GraphTestSupport.h"
#include "MGraphUtils.h"
#include "tavra/XmlDocument.h"

namespace dravo {
namespace {

CGraphSettings Loaded(const char* xml) {
    tavra::XmlDocument doc;
    doc.LoadXml(xml);
    CGraphSettings s;
    // Both values set here differ from the defaults, false and 0; if Load kept them, the checks on
    // an input without a legend would fail.
    s.ShowLimits = true;  // Load starts from the defaults, whatever came before
    s.FlowScale().XMin = 99;
    s.Load(doc.DocumentElement());
    return s;
}

TEST(GraphSettings, DefaultsSaveAsTheStoredFormat) {
    tavra::XmlDocument doc;
    doc.SetDocumentElement(CGraphSettings().Save(doc));
    // The legend has no entry for ShowLimits, which is false by default; as an absent flag reads
    // as false, nothing is lost.
    EXPECT_EQ(doc.ToXml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<GraphSettings>\n"
              "\t<FlowGraph>\n"
              "\t\t<Scale Axis=\"X\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
              "\t\t<Scale Axis=\"Y\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
              "\t</FlowGraph>\n"
              "\t<TrumpetCurve>\n"
              "\t\t<Scale Axis=\"X\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
              "\t\t<Scale Axis=\"Y\" Auto=\"True\" Min=\"0\" Max=\"0\" />\n"
              "\t</TrumpetCurve>\n"
              "\t<Legend Rate=\"True\" Error=\"True\" />\n"
              "</GraphSettings>\n");
}

TEST(GraphSettings, SaveThenLoadGivesBackFlagsAndAxes) {
    CGraphSettings s;
    s.ShowRate = false;
    s.ShowLimits = true;
    s.ShowError = false;
    // 12.1 and 0.1 have no exact binary form, yet the comparison below is exact, so the saved text
    // must carry enough digits to give back the same float.
    s.FlowScale() = CGraphScale{false, 7200.5f, -3.25f, false, 12.1f, 0.1f};
    s.TrumpetScale() = CGraphScale{true, 1860, 0, false, 15, -15};
    tavra::XmlDocument doc;
    CGraphSettings back;
    back.Load(s.Save(doc));
    EXPECT_EQ(back.ShowRate, false);
    EXPECT_EQ(back.ShowLimits, true);
    EXPECT_EQ(back.ShowError, false);
    for (const auto& [a, b] :
         {std::pair{&s.FlowScale(), &back.FlowScale()}, {&s.TrumpetScale(), &back.TrumpetScale()}}) {
        EXPECT_EQ(b->AutoScaleX, a->AutoScaleX);
        EXPECT_EQ(b->XMin, a->XMin);
        EXPECT_EQ(b->XMax, a->XMax);
        EXPECT_EQ(b->AutoScaleY, a->AutoScaleY);
        EXPECT_EQ(b->YMin, a->YMin);
        EXPECT_EQ(b->YMax, a->YMax);
    }
}

TEST(GraphSettings, LoadIsTolerantOfMissingAndMisspeltParts) {
    const CGraphSettings noLegendAttrs = Loaded("<GraphSettings><Legend/></GraphSettings>");
    EXPECT_FALSE(noLegendAttrs.ShowRate);
    EXPECT_FALSE(noLegendAttrs.ShowLimits);
    EXPECT_FALSE(noLegendAttrs.ShowError);

    const CGraphSettings noLegend = Loaded("<GraphSettings><Other/></GraphSettings>");
    EXPECT_TRUE(noLegend.ShowRate);
    EXPECT_FALSE(noLegend.ShowLimits);
    EXPECT_TRUE(noLegend.ShowError);
    EXPECT_EQ(noLegend.FlowScale().XMin, 0);

    const CGraphSettings odd = Loaded(
        "<GraphSettings><FlowGraph>"
        "<Scale Axis=\"x\" Auto=\"true\" Min=\"5\" Max=\"9\"/>"  // misspelt axis: the y axis
        "<Scale Axis=\"X\" Min=\"\" Max=\"30s\"/>"               // empty Min keeps the minimum
        "</FlowGraph></GraphSettings>");
    // Auto="true" in lower case turns automatic scaling off, as does a missing Auto on the other
    // axis.
    EXPECT_FALSE(odd.FlowScale().AutoScaleY);
    EXPECT_EQ(odd.FlowScale().YMin, 5);
    EXPECT_EQ(odd.FlowScale().YMax, 9);
    EXPECT_FALSE(odd.FlowScale().AutoScaleX);
    EXPECT_EQ(odd.FlowScale().XMin, 0);
    // The number is read up to the first character that does not fit, so "30s" gives 30.
    EXPECT_EQ(odd.FlowScale().XMax, 30);
    EXPECT_TRUE(odd.TrumpetScale().AutoScaleX);
}

TEST(GraphSettings, LoadOfAnotherElementRaisesUnderTheLibraryTitle) {
    tavra::XmlDocument doc;
    CGraphSettings s;
    try {
        s.Load(doc.CreateElement(QStringLiteral("Graph")));
        FAIL() << "no error raised";
    } catch (const tavra::HostError& e) {
        // The code gives the cause, the source the library, and the detail the class that refused
        // the element.
        EXPECT_EQ(e.code(), egeWrongElement);
        EXPECT_EQ(e.source(), QStringLiteral("DravoGraph"));
        EXPECT_EQ(e.detail(), QStringLiteral("CGraphSettings"));
    }
}

}  // namespace
}  // namespace dravo
