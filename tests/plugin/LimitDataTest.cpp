/*
 * Exercises CLimitData against fake test elements: which limits a new standard starts with, how a
 * dialog event changes the pressure unit, and how standards are stored, cloned, judged and
 * printed. Each test builds an Element, which links a configuration chosen by test kind with a
 * limit object and makes the element its owner. The owner link comes first because creating a
 * standard depends on it. Expected limits are compared row by row, and the host's error records
 * show whether a failure was reported.
 */
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CLimitData.h"
#include "CResultFlow.h"
#include "MLimitUtils.h"
#include "PluginTestSupport.h"
#include "tavra/TestObjects.h"

using namespace dravo;
using namespace dravo::test;

namespace {

// Members are initialised in the order declared, so both objects exist before the constructor body
// links them.
struct Element {
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();

    // A test ID of neither kind leaves the configuration null, which the test with ID 300 uses.
    explicit Element(int testID) {
        element->testID = testID;
        if (testID == MUtils::kFlowTest) element->config = std::make_shared<CConfigFlow>();
        if (testID == MUtils::kOcclusionTest) element->config = std::make_shared<CConfigOcclusion>();
        element->limits = limits;
        // Without this owner CreateStandard returns null and records an error.
        limits->SetOwner(element);
    }
    [[nodiscard]] std::shared_ptr<CConfigOcclusion> occlusion() const {
        return std::dynamic_pointer_cast<CConfigOcclusion>(element->config);
    }
};

// An empty upper or lower means that side must be disabled, which is different from a limit of 0.
struct LimitRow {
    const char* key;
    const char* unit;
    std::optional<float> upper, lower;
    const char* formula;
};

// A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
// The count is compared first, so that indexing the rows below stays in range.
void ExpectLimits(const std::shared_ptr<tavra::ILimitStandard>& standard, const std::vector<LimitRow>& rows) {
    ASSERT_TRUE(standard);
    ASSERT_EQ(standard->LimitCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < standard->LimitCount(); ++i) {
        // Limits are numbered from 1 while the expected rows start at 0.
        const auto limit = standard->Limit(i + 1);
        const LimitRow& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(limit->Key(), row.key);
        EXPECT_EQ(limit->Unit(), row.unit) << row.key;
        EXPECT_EQ(limit->Formula(), row.formula) << row.key;
        EXPECT_EQ(limit->Enabled(tavra::lkUpper), row.upper.has_value()) << row.key;
        EXPECT_EQ(limit->Enabled(tavra::lkLower), row.lower.has_value()) << row.key;
        if (row.upper) {
            EXPECT_FLOAT_EQ(limit->Value(tavra::lkUpper), *row.upper) << row.key;
        }
        if (row.lower) {
            EXPECT_FLOAT_EQ(limit->Value(tavra::lkLower), *row.lower) << row.key;
        }
    }
}

}  // namespace

class LimitData : public HostFixture {};

TEST_F(LimitData, NewStandardsStartWithTheDefaultLimitsOfTheTestKind) {
    Element flow(MUtils::kFlowTest);
    const auto standard = flow.limits->CreateStandard(QStringLiteral("IEC"), QStringLiteral("flow"));
    // With the formula X+(X*Y%) and a preset of 10, the MEFR limits 5 and -5 stand for the bounds
    // 10.5 and 9.5.
    ExpectLimits(standard,
                 {{"MEFR", "ml/h", 5.0f, -5.0f, "X+(X*Y%)"}, {"INFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"}});
    EXPECT_EQ(standard->Name(), "IEC");
    ASSERT_TRUE(flow.limits->Standards());
    EXPECT_EQ(flow.limits->Standards()->Count(), 1);

    Element occlusion(MUtils::kOcclusionTest);
    // Set before the standard is created, because the ALPR limit is expected to carry the
    // configured unit. Number 4 is the fourth name in PressureUnitList, kPa.
    occlusion.occlusion()->SetPressureUnit(4);
    ExpectLimits(occlusion.limits->CreateStandard(QStringLiteral("A"), QString()),
                 {{"ALPR", "kPa", std::nullopt, std::nullopt, ""},
                  {"ALTI", "hh:mm:ss", 3600.0f, std::nullopt, ""},
                  {"BOLU", "ml", std::nullopt, std::nullopt, ""}});

    // An unknown test kind still gets a standard, but one with no limits, and that does not count
    // as an error.
    Element other(300);
    ExpectLimits(other.limits->CreateStandard(QStringLiteral("B"), QString()), {});
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

// A refused creation leaves no trace in the object: Standards() stays null instead of becoming an
// empty list. The refusal is reported once to the host under the class name.
TEST_F(LimitData, ANewStandardNeedsAnOwner) {
    CLimitData limits;
    EXPECT_FALSE(limits.CreateStandard(QStringLiteral("A"), QString()));
    EXPECT_FALSE(limits.Standards());
    ASSERT_EQ(tavra::host().errors().records().size(), 1);
    EXPECT_EQ(tavra::host().errors().records()[0].className, "CLimitData");
}

// The unit changes only if event, key, unit name and test kind all fit. The rows expecting 1 each
// break one of these conditions, 1 being the unit a new configuration starts with.
TEST_F(LimitData, AlarmPressureUnitChosenInTheDialogBecomesTheTestsUnit) {
    const struct {
        int testID;
        const char* event;
        const char* key;
        const char* unit;
        int expected;
    } cases[] = {
        {MUtils::kOcclusionTest, "Change", "ALPR", "kPa", 4},
        {MUtils::kOcclusionTest, "Change", "ALPR", "inH2O", 7},
        {MUtils::kOcclusionTest, "Change", "ALPR", "bar", 1},  // not a unit: nothing changes
        {MUtils::kOcclusionTest, "Change", "ALPR", "", 1},
        {MUtils::kOcclusionTest, "Change", "BOLU", "kPa", 1},
        {MUtils::kOcclusionTest, "Click", "ALPR", "kPa", 1},
        {MUtils::kFlowTest, "Change", "ALPR", "kPa", 1},
    };
    for (const auto& c : cases) {
        Element e(c.testID);
        const auto limit = MakeLimit(c.key, std::nullopt, std::nullopt, "", c.unit);
        // MakeLimit returns the interface pointer, so the variant holds a shared_ptr to ILimit,
        // not to the concrete Limit.
        e.limits->ControlEvent(QLatin1String(c.event), {QVariant::fromValue(limit)});
        const int unit = c.testID == MUtils::kOcclusionTest
                             ? e.occlusion()->PressureUnit()
                             : std::dynamic_pointer_cast<CConfigFlow>(e.element->config)->PressureUnit();
        EXPECT_EQ(unit, c.expected) << c.testID << " " << c.event << " " << c.key << " " << c.unit;
    }
    Element e(MUtils::kOcclusionTest);
    // An argument list that is empty, or that holds a number where the limit belongs, must be
    // ignored without changing the unit.
    e.limits->ControlEvent(QStringLiteral("Change"), {});
    e.limits->ControlEvent(QStringLiteral("Change"), {QVariant(5)});
    EXPECT_EQ(e.occlusion()->PressureUnit(), 1);
    e.limits->Unload();
}

TEST_F(LimitData, SaveLoadAndCloneKeepTheStandards) {
    Element flow(MUtils::kFlowTest);
    tavra::XmlDocument document;
    // With no standards there is nothing to store, so Save returns a null element.
    EXPECT_TRUE(flow.limits->Save(document).isNull());

    flow.limits->CreateStandard(QStringLiteral("First"), QString());
    flow.limits->CreateStandard(QStringLiteral("Second"), QString());
    // Two standards show that number and order survive, since the second must come back as
    // Item(2).
    const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return flow.limits->Save(d); });
    ASSERT_FALSE(stored.element.isNull());
    EXPECT_EQ(stored.element.Name(), "ExpectedResult");

    Element back(MUtils::kFlowTest);
    back.limits->Load(stored.element, nullptr);
    ASSERT_TRUE(back.limits->Standards());
    ASSERT_EQ(back.limits->Standards()->Count(), 2);
    EXPECT_EQ(back.limits->Standards()->Item(2)->Name(), "Second");
    EXPECT_EQ(back.limits->Standards()->Item(1)->LimitCount(), 2);

    const auto clone = std::dynamic_pointer_cast<CLimitData>(back.limits->Clone());
    ASSERT_TRUE(clone && clone->Standards());
    // A clone starts without an owner, so it needs SetOwner before CreateStandard can work on it.
    EXPECT_FALSE(clone->Owner());
    // Removing from the clone must leave the source at two standards, which shows that each has
    // its own list.
    clone->Standards()->Remove(1);
    EXPECT_EQ(back.limits->Standards()->Count(), 2);

    const auto none = CLimitData().Clone();
    EXPECT_FALSE(none->Standards());
}

// Loading replaces what was there: an ExpectedResult element without standards drops standard "A"
// and leaves null, not an empty list.
TEST_F(LimitData, LoadingNoStandardLeavesNoneAndAnotherElementIsRefused) {
    Element flow(MUtils::kFlowTest);
    flow.limits->CreateStandard(QStringLiteral("A"), QString());
    flow.limits->Load(Parse("<ExpectedResult/>"), nullptr);
    EXPECT_FALSE(flow.limits->Standards());
    EXPECT_EQ(HostErrorCode([&] { flow.limits->Load(Parse("<Standards/>"), nullptr); }),
              MUtils::edeLimitsWrongElement);
}

TEST_F(LimitData, FailedStandardsAreAskedOfTheStandards) {
    Element flow(MUtils::kFlowTest);
    auto result = std::make_shared<CResultFlow>();
    result->ResetResult(10);
    const auto mean = FindMeasurement(result->Measurements(), QStringLiteral("MEFR"));
    EXPECT_FALSE(flow.limits->FindFailedStandards(mean, nullptr));  // no standards yet
    const auto standard = flow.limits->CreateStandard(QStringLiteral("A"), QString());
    // The default MEFR limit is 5 % around 10, so 10.5 lies on the bound and passes, while 10.6
    // fails and the given standard itself comes back.
    mean->SetValue(10.5f);
    EXPECT_FALSE(flow.limits->FindFailedStandards(mean, standard));
    mean->SetValue(10.6f);
    EXPECT_EQ(flow.limits->FindFailedStandards(mean, standard), standard);
}

TEST_F(LimitData, LimitTableCarriesTheResultsMeasurementsOrNothingBeforeARun) {
    RecordingReport report;
    Element flow(MUtils::kFlowTest);
    tavra::VariantTable table = MLimitUtils::BuildLimitTable(&report, flow.element.get());
    // The table has three rows for a flow test too, although only two are filled. Unlike standards
    // and limits, its cells are counted from 0.
    ASSERT_EQ(table.Rows(), 3);
    ASSERT_EQ(table.Columns(), 4);
    EXPECT_EQ(table.At(0, 0).toString(), "MEFR");
    EXPECT_EQ(table.At(1, 0).toString(), "INFR");
    EXPECT_EQ(table.At(1, 1).toString(), "Instant flow");
    EXPECT_EQ(table.At(1, 2).toString(), "# ##0.00");
    // Column 3 holds the measurement, which exists only once the element has a result.
    EXPECT_FALSE(table.At(0, 3).isValid());
    EXPECT_FALSE(table.At(2, 0).isValid());

    auto result = std::make_shared<CResultFlow>();
    result->ResetResult(10);
    flow.element->result = result;
    table = MLimitUtils::BuildLimitTable(&report, flow.element.get());
    const auto measurement = table.At(1, 3).value<std::shared_ptr<tavra::IMeasurement>>();
    ASSERT_TRUE(measurement);
    // The INFR limit covers both MIFR and MAFR, but a row has room for one measurement, and MIFR
    // is the one used.
    EXPECT_EQ(measurement->Key(), "MIFR");

    Element occlusion(MUtils::kOcclusionTest);
    table = MLimitUtils::BuildLimitTable(&report, occlusion.element.get());
    EXPECT_EQ(table.At(1, 0).toString(), "ALTI");
    EXPECT_EQ(table.At(1, 2).toString(), "# ##0");
    EXPECT_EQ(table.At(2, 1).toString(), "Bolus");

    // The order matters as well as the names, because a unit's number is its position in this list
    // counted from 1.
    EXPECT_EQ(MLimitUtils::PressureUnitList(), "mmHg;cmH2O;mBar;kPa;kg/cm2;inHg;inH2O;PSI");
}

TEST_F(LimitData, LimitsOfATestThatNeverRanStillPrint) {
    Element flow(MUtils::kFlowTest);
    RecordingReport report;
    // With no standards the null setup is accepted and no table is written.
    flow.limits->PrintReport(&report, nullptr);
    EXPECT_TRUE(report.tables.isEmpty());  // no standards: nothing

    flow.limits->CreateStandard(QStringLiteral("A"), QString());
    tavra::TestSetup setup;
    flow.limits->PrintReport(&report, &setup);
    // The element has no result here, yet a standard alone is enough to print its limits.
    EXPECT_FALSE(report.tables.isEmpty());
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}
