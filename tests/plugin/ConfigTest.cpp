/*
 * Checks the two test configurations, CConfigFlow and CConfigOcclusion, from their defaults
 * through storing, loading and printing. A new configuration takes its pressure unit from the
 * stored preferences, so a test that needs one stores it before constructing the object. Loading
 * reports trouble in two ways: an element of the wrong name raises an error, while a value out of
 * range is recorded in the host's error list and leaves the configuration as it was. That list
 * outlives a single load, which is why loops clear it before they count records. The two classes
 * differ in their setters: the flow configuration limits most values itself, the occlusion
 * configuration takes a flow rate as given.
 */
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CTrumpetCurveSetting.h"
#include "PluginTestSupport.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlElement.h"

#include <functional>

using namespace dravo;
using namespace dravo::test;

// Adds nothing to HostFixture; the separate name only groups the tests of the flow configuration.
class FlowConfig : public HostFixture {};

TEST_F(FlowConfig, WithoutStoredSettingsStartsWithDefaultsAndACustomSetting) {
    CConfigFlow config;
    EXPECT_EQ(config.InterrogationTime(), 30);
    EXPECT_EQ(config.TestTime(), 3600);
    EXPECT_EQ(config.DelayTime(), 10);
    EXPECT_FLOAT_EQ(config.FlowRate(), 10.0f);
    EXPECT_FLOAT_EQ(config.BackPressure(), 0.0f);
    EXPECT_EQ(config.PressureUnit(), 1);
    ASSERT_TRUE(config.TrumpetCurveSetting());
    EXPECT_EQ(config.TrumpetCurveSetting()->Name(), "Custom");
    EXPECT_EQ(config.TrumpetCurveSetting()->TimeSpans(esfString).toString(), "1-100");
    EXPECT_EQ(config.TrumpetCurveSetting()->Unit(), etu_dT);
    // Having nothing stored is the normal first start and must not be recorded as an error.
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

TEST_F(FlowConfig, StartsWithTheStoredUnitAndTheFirstStoredSetting) {
    // These have to be stored before the configuration is made, because its constructor is what
    // reads them.
    StorePressureUnit(4);
    StoreSetting(QStringLiteral("1"), QStringLiteral("Syringe"), QStringLiteral("2,5,11"), etu_Minutes);
    StoreSetting(QStringLiteral("2"), QStringLiteral("Volumetric"), QStringLiteral("1-3"));
    CConfigFlow config;
    EXPECT_EQ(config.PressureUnit(), 4);
    // Two settings are stored and the first is taken, with its name and its time unit.
    EXPECT_EQ(config.TrumpetCurveSetting()->Name(), "Syringe");
    EXPECT_EQ(config.TrumpetCurveSetting()->Unit(), etu_Minutes);
}

TEST_F(FlowConfig, AnUnusableStoredUnitOrSettingFallsBackToTheDefaults) {
    // Units run from 1 to 8, so 12 cannot be used.
    StorePressureUnit(12);
    // The span runs backwards, from 5 down to 2. The whole setting is dropped, its name included,
    // and the default "Custom" with 1-100 takes its place.
    StoreSetting(QStringLiteral("1"), QStringLiteral("Broken"), QStringLiteral("5-2"));
    CConfigFlow config;
    EXPECT_EQ(config.PressureUnit(), 1);
    EXPECT_EQ(config.TrumpetCurveSetting()->Name(), "Custom");
    EXPECT_EQ(config.TrumpetCurveSetting()->TimeSpans(esfString).toString(), "1-100");
}

// A value outside the range moves to the nearest limit and raises no error: a test time of 10
// becomes 30, and 400000 becomes 359999, which is 99:59:59. Loading treats such values differently
// and refuses them.
TEST_F(FlowConfig, SettersKeepValuesInRange) {
    CConfigFlow config;
    const struct {
        std::function<void()> set;
        std::function<double()> get;
        double expected;
    } cases[] = {
        {[&] { config.SetFlowRate(0); }, [&] { return config.FlowRate(); }, 0.1f},
        {[&] { config.SetFlowRate(5000); }, [&] { return config.FlowRate(); }, 1000},
        {[&] { config.SetFlowRate(12.5f); }, [&] { return config.FlowRate(); }, 12.5},
        {[&] { config.SetTestTime(10); }, [&] { return config.TestTime(); }, 30},
        {[&] { config.SetTestTime(400000); }, [&] { return config.TestTime(); }, 359999},
        {[&] { config.SetInterrogationTime(0); }, [&] { return config.InterrogationTime(); }, 1},
        {[&] { config.SetInterrogationTime(1000); }, [&] { return config.InterrogationTime(); }, 999},
        {[&] { config.SetDelayTime(-5); }, [&] { return config.DelayTime(); }, 0},
        {[&] { config.SetBackPressure(-300); }, [&] { return config.BackPressure(); }, -200},
        {[&] { config.SetBackPressure(601); }, [&] { return config.BackPressure(); }, 600},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].set();
        // The table holds doubles so that whole-number and float getters fit in it. Comparing as
        // float brings both sides back to the precision the flow rate is kept in.
        EXPECT_FLOAT_EQ(static_cast<float>(cases[i].get()), static_cast<float>(cases[i].expected))
            << "case " << i;
    }
}

// What a configuration holds goes to the analyser as it is: a stored value the editor would not
// allow is refused with its element and text, and the configuration keeps what it had.
TEST_F(FlowConfig, LoadRefusesAStoredValueOutOfRangeAndKeepsWhatItHad) {
    // Each case pairs one bad element with the words the recorded detail must contain, so that the
    // message names both the element and the text found in it.
    const struct {
        const char* child;
        const char* named;
    } cases[] = {
        {"<FlowRate>nan</FlowRate>", "FlowRate \"nan\""},
        {"<FlowRate>-5</FlowRate>", "FlowRate \"-5\""},
        {"<FlowRate>0</FlowRate>", "FlowRate \"0\""},
        {"<FlowRate>99999</FlowRate>", "FlowRate \"99999\""},
        {"<FlowRate>10000.5</FlowRate>", "FlowRate \"10000.5\" is out of range (0.1 to 1000 ml/h)"},
        {"<DelayTime>-10</DelayTime>", "DelayTime \"-10\""},
        {"<InterrogationTime>0</InterrogationTime>", "InterrogationTime \"0\""},
        {"<TestTime>0</TestTime>", "TestTime \"0\""},
        {"<TestTime>360000</TestTime>", "TestTime \"360000\""},
        {"<BackPressure>601</BackPressure>", "BackPressure \"601\""},
        {"<PressureUnit>0</PressureUnit>", "PressureUnit \"0\""},
        {"<PressureUnit>9</PressureUnit>", "PressureUnit \"9\""},
    };
    for (const auto& c : cases) {
        // Records pile up in the shared host; without clearing, the count of one below would fail
        // from the second case on.
        tavra::host().errors().clear();
        CConfigFlow config;
        // The valid test time of 600 follows the bad element to show that a load takes over
        // everything or nothing: the test time must still be 3600 afterwards. In the cases with a
        // bad TestTime the first of the two elements is the one reported.
        const QByteArray xml =
            QByteArray("<PlugInData PlugIn=\"Dravo\">") + c.child + "<TestTime>600</TestTime></PlugInData>";
        // Does not throw for a bad value; the outcome has to be read from the error list.
        config.Load(Parse(xml.constData()), nullptr);
        const auto& records = tavra::host().errors().records();
        // Ends the test when the count differs, since the lines below index the first record.
        ASSERT_EQ(records.size(), 1) << c.child;
        EXPECT_EQ(records[0].code, MUtils::edeConfigOutOfRange) << c.child;
        EXPECT_TRUE(records[0].detail.contains(QLatin1String(c.named))) << records[0].detail.toStdString();
        EXPECT_FLOAT_EQ(config.FlowRate(), 10) << c.child;
        EXPECT_EQ(config.TestTime(), 3600) << c.child;
        EXPECT_EQ(config.DelayTime(), 10) << c.child;
    }
    tavra::host().errors().clear();

    // The limits themselves, as this program writes them, load.
    CConfigFlow edge;
    // Lower and upper limits are mixed here. The flow rate of 0.1 is the delicate one: it has no
    // exact binary form, so the check must not turn the written limit away through rounding.
    edge.Load(Parse("<PlugInData PlugIn=\"Dravo\"><FlowRate>0.1</FlowRate><TestTime>30</TestTime>"
                    "<DelayTime>359999</DelayTime><InterrogationTime>999</InterrogationTime>"
                    "<BackPressure>-200</BackPressure><PressureUnit>8</PressureUnit></PlugInData>"),
              nullptr);
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
    EXPECT_FLOAT_EQ(edge.FlowRate(), 0.1f);
    EXPECT_EQ(edge.TestTime(), 30);
    EXPECT_EQ(edge.InterrogationTime(), 999);
    EXPECT_EQ(edge.PressureUnit(), 8);
    // The opposite ends of two ranges, 1000 and 1, are set through the setters and then go through
    // saving and reading, so what the setters allow is also what a load accepts.
    edge.SetFlowRate(1000);
    edge.SetInterrogationTime(1);
    CConfigFlow back;
    back.Load(StoreAndReread([&](tavra::XmlDocument& d) { return edge.Save(d); }).element, nullptr);
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
    EXPECT_FLOAT_EQ(back.FlowRate(), 1000);
    EXPECT_EQ(back.InterrogationTime(), 1);
}

TEST_F(FlowConfig, RoundTripKeepsEverySettingWhateverTheLocale) {
    for (const QLocale& locale : StorageLocales()) {
        // Holds for one pass of the loop; saving and loading both run under the same locale.
        LocaleScope scope(locale);
        CConfigFlow config;
        // The fraction matters: under a locale with a decimal comma, careless formatting would
        // write "12,5".
        config.SetFlowRate(12.5f);
        config.SetBackPressure(-35.75f);
        config.SetTestTime(7200);
        config.SetDelayTime(45);
        config.SetInterrogationTime(15);
        config.SetPressureUnit(3);
        config.TrumpetCurveSetting()->SetName(QStringLiteral("Mine"));
        config.TrumpetCurveSetting()->Parse(QStringLiteral("2,4,8"));
        config.TestGuideSettings()->SetButtons(tavra::TestGuideSettings::tgbAccept);

        const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return config.Save(d); });
        ASSERT_FALSE(stored.element.isNull());
        EXPECT_EQ(stored.element.GetAttribute(QStringLiteral("PlugIn")), "Dravo");
        // The raw text is checked as well, because a comma that is both written and read under the
        // same locale would survive the round trip unnoticed.
        EXPECT_TRUE(stored.xml.contains("<BackPressure>-35.75</BackPressure>")) << stored.xml.constData();
        EXPECT_TRUE(stored.xml.contains("<FlowRate>12.5</FlowRate>"));

        CConfigFlow back;
        back.Load(stored.element, nullptr);
        EXPECT_FLOAT_EQ(back.FlowRate(), 12.5f);
        EXPECT_FLOAT_EQ(back.BackPressure(), -35.75f);
        EXPECT_EQ(back.TestTime(), 7200);
        EXPECT_EQ(back.DelayTime(), 45);
        EXPECT_EQ(back.InterrogationTime(), 15);
        EXPECT_EQ(back.PressureUnit(), 3);
        EXPECT_EQ(back.TrumpetCurveSetting()->Name(), "Mine");
        EXPECT_EQ(back.TrumpetCurveSetting()->TimeSpans(esfString).toString(), "2,4,8");
        EXPECT_EQ(back.TestGuideSettings()->Buttons(), tavra::TestGuideSettings::tgbAccept);
    }
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

TEST_F(FlowConfig, LoadOfAnotherElementFailsAndAnEmptyOneChangesOnlyTheGuideSettings) {
    CConfigFlow config;
    config.SetFlowRate(50);
    config.TestGuideSettings()->SetButtons(tavra::TestGuideSettings::tgbSkip);
    // The element's name is checked before any value is taken, and a wrong one raises an error
    // that the caller has to catch.
    EXPECT_EQ(HostErrorCode([&] { config.Load(Parse("<Config/>"), nullptr); }),
              MUtils::edeConfigWrongElement);
    // Set again so that the next check starts from a known choice of buttons, whatever the refused
    // load did.
    config.TestGuideSettings()->SetButtons(tavra::TestGuideSettings::tgbSkip);
    // Without child elements the flow rate stays at 50, but the guide settings do not keep their
    // old value: they return to all buttons.
    config.Load(Parse("<PlugInData/>"), nullptr);
    EXPECT_FLOAT_EQ(config.FlowRate(), 50.0f);
    EXPECT_EQ(config.TestGuideSettings()->Buttons(), tavra::TestGuideSettings::kAllButtons);
}

TEST_F(FlowConfig, CloneIsIndependentOfItsSource) {
    CConfigFlow config;
    config.SetFlowRate(25);
    config.SetPressureUnit(6);
    const auto clone = std::dynamic_pointer_cast<CConfigFlow>(config.Clone());
    // Clone hands back a more general pointer; a failed cast gives null and must end the test
    // before the pointer is used.
    ASSERT_TRUE(clone);
    EXPECT_FLOAT_EQ(clone->FlowRate(), 25.0f);
    EXPECT_EQ(clone->PressureUnit(), 6);
    // The trumpet curve setting and the guide settings are reached through pointers. If the clone
    // shared them instead of copying them, these two changes would show up in the source.
    clone->TrumpetCurveSetting()->SetName(QStringLiteral("Changed"));
    clone->TestGuideSettings()->SetButtons(0);
    EXPECT_EQ(config.TrumpetCurveSetting()->Name(), "Custom");
    EXPECT_EQ(config.TestGuideSettings()->Buttons(), tavra::TestGuideSettings::kAllButtons);
}

TEST_F(FlowConfig, PrintsOneSettingsTable) {
    CConfigFlow config;
    config.SetFlowRate(12.5f);
    // The back pressure is printed as a whole number, rounded: -35.6 becomes -36.
    config.SetBackPressure(-35.6f);
    config.SetPressureUnit(9);  // no unit name: printed without one
    RecordingReport report;
    config.PrintReport(&report);
    ASSERT_EQ(report.tables.size(), 1);
    const auto& table = report.tables[0];
    EXPECT_EQ(table.format, "<+560|<2240|<+1120|<+2240|<+1120|>+2280!|<+560;");
    EXPECT_EQ(table.heading, "|{\\i\\b Configuration:};");
    // Cells are divided by "|" and rows end with ";". Times given in seconds are printed as hours,
    // minutes and seconds, so 3600 becomes 01:00:00, and the flow rate gets two decimals.
    EXPECT_EQ(table.rows,
              "|      Pump flow rate:|12.50 ml/h|      Test time:|01:00:00;"
              "|      Back pressure:|-36 |      Delay time:|00:00:10;"
              "|||      Interrogation time (dT):|00:00:30;");
    EXPECT_EQ(table.style, 7);
    // The order counts: style, grid and heading repeat are set before the table is added.
    EXPECT_EQ(report.calls,
              QStringList({"SelectStyle(7)", "SetTableGrid(0)", "SetTableHeadingRepeat(1)", "AddTable"}));
    // The count equals the size only if every recorded module name is "Dravo".
    EXPECT_EQ(report.modules.count(QStringLiteral("Dravo")), report.modules.size());
    // Printing to no report must simply return.
    config.PrintReport(nullptr);
}

class OcclusionConfig : public HostFixture {};

TEST_F(OcclusionConfig, StartsWithDefaultsAndTheStoredUnit) {
    // Two differs from the fallback unit 1, so the check below proves that the preference was
    // read.
    StorePressureUnit(2);
    CConfigOcclusion config;
    EXPECT_FLOAT_EQ(config.FlowRate(), 100.0f);
    EXPECT_FALSE(config.ReversingPump());
    EXPECT_EQ(config.ReverseDelay(), 3);
    EXPECT_EQ(config.PressureUnit(), 2);
    // CConfigFlow would raise this value to 0.1. Here the limits apply only when a stored value is
    // loaded.
    config.SetFlowRate(-4);  // no range checks
    EXPECT_FLOAT_EQ(config.FlowRate(), -4.0f);
}

TEST_F(OcclusionConfig, RoundTripKeepsSettingsAndThePressureUnitWhateverTheLocale) {
    for (const QLocale& locale : StorageLocales()) {
        LocaleScope scope(locale);
        CConfigOcclusion config;
        config.SetFlowRate(2.25f);
        config.SetReversingPump(true);
        config.SetReverseDelay(5);
        config.SetPressureUnit(4);
        const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return config.Save(d); });
        QStringList children;
        // Writing each child as name=text fixes the order of the elements and the spelling "True"
        // along with the values. TestGuideSettings carries no text of its own, hence the empty
        // right side.
        for (const tavra::XmlElement& child : stored.element.ChildElements())
            children << child.Name() + QLatin1Char('=') + child.Text();
        EXPECT_EQ(children, QStringList({"FlowRate=2.25", "ReversingPump=True", "ReverseDelay=5",
                                         "PressureUnit=4", "TestGuideSettings="}));
        CConfigOcclusion back;
        back.Load(stored.element, nullptr);
        EXPECT_FLOAT_EQ(back.FlowRate(), 2.25f);
        EXPECT_TRUE(back.ReversingPump());
        EXPECT_EQ(back.ReverseDelay(), 5);
        EXPECT_EQ(back.PressureUnit(), 4);
    }
}

TEST_F(OcclusionConfig, FilesWithoutAUnitKeepThePreference) {
    // The constructor takes this unit over, and a load replaces it only when the file names one,
    // as the last case does with 8.
    StorePressureUnit(3);
    const struct {
        const char* xml;
        bool reversing;
        int unit;
    } cases[] = {
        {"<PlugInData><ReversingPump>True</ReversingPump></PlugInData>", true, 3},
        // The word is read whatever its case.
        {"<PlugInData><ReversingPump>true</ReversingPump></PlugInData>", true, 3},
        {"<PlugInData><ReversingPump>1</ReversingPump></PlugInData>", false, 3},
        {"<PlugInData><PressureUnit>8</PressureUnit></PlugInData>", false, 8},
    };
    for (const auto& c : cases) {
        CConfigOcclusion config;
        // Only the word "true" switches the reversing pump on; "1" reads as false and is not
        // recorded as an error.
        config.Load(Parse(c.xml), nullptr);
        EXPECT_EQ(config.ReversingPump(), c.reversing) << c.xml;
        EXPECT_EQ(config.PressureUnit(), c.unit) << c.xml;
    }
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
    CConfigOcclusion config;
    EXPECT_EQ(HostErrorCode([&] { config.Load(Parse("<ResultItem/>"), nullptr); }),
              MUtils::edeConfigWrongElement);
}

TEST_F(OcclusionConfig, LoadRefusesAStoredValueOutOfRangeAndKeepsWhatItHad) {
    // A unit other than the default shows below that a refused load keeps the unit the
    // configuration had and does not reset it to 1.
    StorePressureUnit(3);
    for (const char* child : {"<FlowRate>nan</FlowRate>", "<FlowRate>-5</FlowRate>", "<FlowRate>0</FlowRate>",
                              "<FlowRate>1000.5</FlowRate>", "<ReverseDelay>-1</ReverseDelay>",
                              "<ReverseDelay>1000</ReverseDelay>", "<PressureUnit>0</PressureUnit>",
                              "<PressureUnit>9</PressureUnit>"}) {
        tavra::host().errors().clear();
        CConfigOcclusion config;
        // The valid ReversingPump comes before the bad element, yet must not take effect. Values
        // may be applied only once all of them have passed their checks.
        const QByteArray xml =
            QByteArray("<PlugInData><ReversingPump>True</ReversingPump>") + child + "</PlugInData>";
        config.Load(Parse(xml.constData()), nullptr);
        const auto& records = tavra::host().errors().records();
        ASSERT_EQ(records.size(), 1) << child;
        EXPECT_EQ(records[0].code, MUtils::edeConfigOutOfRange) << child;
        EXPECT_FALSE(config.ReversingPump()) << child;
        EXPECT_FLOAT_EQ(config.FlowRate(), 100) << child;
        EXPECT_EQ(config.ReverseDelay(), 3) << child;
        EXPECT_EQ(config.PressureUnit(), 3) << child;
    }
    tavra::host().errors().clear();
}

TEST_F(OcclusionConfig, PrintsTheReverseDelayOnlyForAReversingPump) {
    for (const bool reversing : {false, true}) {
        CConfigOcclusion config;
        // Above the 1000 that a load accepts, but the setter keeps it and the report prints it as
        // held, with two decimals and no thousands separator.
        config.SetFlowRate(1234.5f);
        // Set in both passes, so the flag alone decides whether the row appears; 75 seconds print
        // as 00:01:15.
        config.SetReverseDelay(75);
        config.SetReversingPump(reversing);
        RecordingReport report;
        config.PrintReport(&report);
        ASSERT_EQ(report.tables.size(), 1);
        EXPECT_EQ(report.tables[0].format, "<+560|<2240|>+1120|>+5640!|<+560;");
        EXPECT_EQ(report.tables[0].heading, "|{\\i\\b Configuration:};");
        // For a pump that does not reverse the whole row is missing, not merely its value.
        EXPECT_EQ(report.tables[0].rows,
                  reversing ? "|      Pump flow rate:|1234.50 ml/h;|      Reversing pump delay:|00:01:15;"
                            : "|      Pump flow rate:|1234.50 ml/h;");
        EXPECT_EQ(report.calls,
                  QStringList({"SelectStyle(7)", "SetTableGrid(0)", "SetTableHeadingRepeat(1)", "AddTable"}));
    }
}
