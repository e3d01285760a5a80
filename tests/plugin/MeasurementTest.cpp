/*
 * Pins how CMeasurement turns its key, raw value, series average and preset into what is shown,
 * judged and stored. Flow and AlarmTime build the measurement under test, and MakeStandard wraps a
 * list of limits for it. GetLimitValue then returns the bound to display, while ValidateLimits
 * judges the value against that standard and returns 0 when it passes and 2 when it fails. The mvf
 * flags choose between a number and a text, add the unit, and switch a limit from its entered
 * figure to the bound worked out around the preset. The storage tests run on the host fixture and
 * send a measurement through Save, XML text and Load.
 */
#include "CMeasurement.h"
#include "PluginTestSupport.h"
#include "tavra/XmlElement.h"

#include <cmath>

using namespace dravo;
using namespace dravo::test;

namespace {

// The description stays "Mean flow" whatever the key, so tests must not tell these objects apart
// by it. Passing std::nullopt skips the setter, which leaves the value or preset unset rather than
// 0; the preset is 10 unless a test says otherwise.
std::shared_ptr<CMeasurement> Flow(const char* key, std::optional<float> value,
                                   std::optional<float> preset = 10.0f) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QString::fromLatin1(key), QStringLiteral("20100::Mean flow"), QStringLiteral("ml/h"), 1);
    m->SetValueFormat(QStringLiteral("# ##0.00"));
    if (value) m->SetValue(*value);
    if (preset) m->SetPresetValue(*preset);
    return m;
}

// The raw value of 1 would print as 00:00:01, so a test that expects the average fails at once if
// the raw value leaks through.
std::shared_ptr<CMeasurement> AlarmTime(float average) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QStringLiteral("ALTI"), QStringLiteral("20121::Alarm time"), QStringLiteral("hh:mm:ss"), 4);
    m->SetValue(1.0f);  // the last test's own time; the host sees the average
    m->SetAverageValue(average);
    return m;
}

}  // namespace

// The smallest and largest instant flow have no limit key of their own: both look up INFR. What
// differs is the side each displays, lower for MIFR and upper for MAFR, whereas MEFR uses its own
// key.
TEST(MeasurementKeys, InstantFlowLimitCoversBothExtremesButEachShowsOneSide) {
    EXPECT_EQ(Flow("MIFR", 1)->LimitKey(), "INFR");
    EXPECT_EQ(Flow("MAFR", 1)->LimitKey(), "INFR");
    EXPECT_EQ(Flow("MEFR", 1)->LimitKey(), "MEFR");
    EXPECT_FALSE(Flow("MAFR", 1)->SupportsLimit(tavra::lkLower));
    EXPECT_TRUE(Flow("MAFR", 1)->SupportsLimit(tavra::lkUpper));
    EXPECT_FALSE(Flow("MIFR", 1)->SupportsLimit(tavra::lkUpper));
    EXPECT_TRUE(Flow("MIFR", 1)->SupportsLimit(tavra::lkLower));
    EXPECT_TRUE(Flow("MEFR", 1)->SupportsLimit(tavra::lkUpper));
}

// For ALPR, Value() returns the average of 305 and not the raw 300; code that needs the raw figure
// has to call RawValue(). MEFR has no average here and returns its own value. An unset preset
// comes back as an invalid variant, so it can be told from a preset of 0.
TEST(MeasurementValues, OcclusionKeysReportTheSeriesAverage) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QStringLiteral("ALPR"), QStringLiteral("20120::Alarm pressure"), QStringLiteral("mmHg"), 1);
    m->SetValue(300.0f);
    m->SetAverageValue(305.0f);
    EXPECT_FLOAT_EQ(m->Value().toFloat(), 305.0f);
    EXPECT_FLOAT_EQ(Flow("MEFR", 10.5f)->Value().toFloat(), 10.5f);
    EXPECT_FALSE(Flow("MEFR", 1, std::nullopt)->PresetValue().isValid());
    EXPECT_FLOAT_EQ(Flow("MEFR", 1, 2.5f)->PresetValue().toFloat(), 2.5f);
}

// The error is (value - preset) / preset * 100, rounded to two decimals: 10.123456 against 10 is
// 1.23456 %, hence 1.23. A missing preset and a preset of 0 both give 0 instead of an infinity or
// NaN.
TEST(MeasurementErrorPercent, RoundsToTwoDecimalsAndNeverDividesByZero) {
    const struct {
        std::optional<float> value;
        std::optional<float> preset;
        float percent;
    } cases[] = {
        {10.5f, 10.0f, 5.0f},        {10.123456f, 10.0f, 1.23f}, {7.5f, 10.0f, -25.0f},
        {10.5f, std::nullopt, 0.0f}, {10.5f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const float percent = Flow("MEFR", c.value, c.preset)->ErrorPercent();
        // In the failure message -1 stands for a value or preset that was not set.
        EXPECT_FLOAT_EQ(percent, c.percent)
            << (c.value ? *c.value : -1) << " / " << (c.preset ? *c.preset : -1);
        EXPECT_TRUE(std::isfinite(percent));
    }
}

// Ties go to the even second: 74.5 becomes 74 (00:01:14) and 75.5 becomes 76 (00:01:16). Rounding
// halves up would turn the first into 00:01:15, and cutting off would turn the second into
// 00:01:15.
TEST(MeasurementResultValue, AlarmTimeShowsWholeSecondsRoundedHalfToEven) {
    const struct {
        float average;
        std::uint8_t flags;
        const char* text;
    } cases[] = {
        {74.5f, tavra::mvfText, "00:01:14"},
        {75.5f, tavra::mvfText, "00:01:16"},
        {75.4f, tavra::mvfText | tavra::mvfUnit, "00:01:15 hh:mm:ss"},
        {3600.0f, tavra::mvfText, "01:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlarmTime(c.average)->GetResultValue(c.flags).toString(), c.text) << c.average;
    // Without the text flag the average comes back as a number, with its half second intact.
    EXPECT_FLOAT_EQ(AlarmTime(74.5f)->GetResultValue(0).toFloat(), 74.5f);
}

// The format groups thousands with a space and keeps two decimals. An unset value gives an empty
// text even when the unit is asked for, so no lone "ml/h" appears.
TEST(MeasurementResultValue, NumbersUseTheFormatAndAnEmptyValueGivesAnEmptyText) {
    EXPECT_EQ(Flow("MEFR", 1234.5f)->GetResultValue(tavra::mvfText).toString(), "1 234.50");
    EXPECT_EQ(Flow("MEFR", 12.5f)->GetResultValue(tavra::mvfText | tavra::mvfUnit).toString(), "12.50 ml/h");
    const auto empty = Flow("MEFR", std::nullopt);
    EXPECT_EQ(empty->GetResultValue(tavra::mvfText).toString(), "");
    EXPECT_EQ(empty->GetResultValue(tavra::mvfText | tavra::mvfUnit).toString(), "");
    EXPECT_FLOAT_EQ(empty->GetResultValue(0).toFloat(), 0.0f);
}

// In the formula X is the preset and Y the entered limit: with a preset of 10, limits of 2 and -2
// give 12 and 8. Without a preset X counts as 0, so the bounds are 2 and -2 themselves.
TEST(MeasurementLimits, RelativeLimitsAreComputedAroundThePresetOrZero) {
    const auto standard = MakeStandard({MakeLimit("MEFR", 2.0f, -2.0f, "X+Y")});
    const struct {
        std::optional<float> preset;
        float upper, lower;
    } cases[] = {{10.0f, 12.0f, 8.0f}, {std::nullopt, 2.0f, -2.0f}};
    for (const auto& c : cases) {
        const auto m = Flow("MEFR", 0, c.preset);
        EXPECT_FLOAT_EQ(m->GetLimitValue(standard, tavra::lkUpper, tavra::mvfRelative).toFloat(), c.upper);
        EXPECT_FLOAT_EQ(m->GetLimitValue(standard, tavra::lkLower, tavra::mvfRelative).toFloat(), c.lower);
        // Without the relative flag the entered value itself.
        EXPECT_FLOAT_EQ(m->GetLimitValue(standard, tavra::lkUpper, 0).toFloat(), 2.0f);
    }
    // Without a preset a value of 2.5 is outside "0 + 2".
    EXPECT_EQ(Flow("MEFR", 2.5f, std::nullopt)->ValidateLimits(standard), 2);
    // A value equal to the bound still passes.
    EXPECT_EQ(Flow("MEFR", 2.0f, std::nullopt)->ValidateLimits(standard), 0);
}

// Of the two MEFR entries the smaller upper bound (12 of 15 and 12) and the larger lower bound (8
// of 5 and 8) win, whatever their order. The OERR entry between them must not take part, and a
// standard with no entry for the key gives an invalid variant.
TEST(MeasurementLimits, TwoLimitsOfOneKeyShowTheNarrowerBounds) {
    const auto standard = MakeStandard(
        {MakeLimit("MEFR", 15.0f, 5.0f), MakeLimit("OERR", 1.0f, 0.5f), MakeLimit("MEFR", 12.0f, 8.0f)});
    const auto m = Flow("MEFR", 10);
    EXPECT_FLOAT_EQ(m->GetLimitValue(standard, tavra::lkUpper, 0).toFloat(), 12.0f);
    EXPECT_FLOAT_EQ(m->GetLimitValue(standard, tavra::lkLower, 0).toFloat(), 8.0f);
    EXPECT_FALSE(
        m->GetLimitValue(MakeStandard({MakeLimit("CVOL", 1.0f, 0.0f)}), tavra::lkUpper, 0).isValid());
    // A kind without a value set is not a bound.
    EXPECT_FALSE(
        m->GetLimitValue(MakeStandard({MakeLimit("MEFR", 1.0f, std::nullopt)}), tavra::lkLower, 0).isValid());
}

// With a preset of 10 and 25 % the bounds are 12.5 and 7.5. Judging uses both sides for both keys:
// a minimum of 13 fails on the upper bound although MIFR never displays it. Don't use
// SupportsLimit to decide what ValidateLimits checks.
TEST(MeasurementLimits, InstantFlowLimitJudgesBothExtremesButShowsOneSideEach) {
    const auto standard = MakeStandard({MakeLimit("INFR", 25.0f, -25.0f, "X+(X*Y%)")});
    const struct {
        const char* key;
        float value;
        int status;
    } cases[] = {
        {"MIFR", 13.0f, 2}, {"MIFR", 12.5f, 0}, {"MAFR", 7.0f, 2}, {"MAFR", 7.5f, 0}, {"MIFR", 7.4f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Flow(c.key, c.value)->ValidateLimits(standard), c.status) << c.key << " " << c.value;

    const auto min = Flow("MIFR", 9);
    const auto max = Flow("MAFR", 11);
    EXPECT_FALSE(min->GetLimitValue(standard, tavra::lkUpper, tavra::mvfRelative).isValid());
    EXPECT_FLOAT_EQ(min->GetLimitValue(standard, tavra::lkLower, tavra::mvfRelative).toFloat(), 7.5f);
    EXPECT_FLOAT_EQ(max->GetLimitValue(standard, tavra::lkUpper, tavra::mvfRelative).toFloat(), 12.5f);
    EXPECT_FALSE(max->GetLimitValue(standard, tavra::lkLower, tavra::mvfRelative).isValid());
}

TEST(MeasurementLimits, AValueOnABoundPassesInSinglePrecision) {
    // 10 + 10 * 3.4 % is 10.3400000954 in double precision and 10.34f in single: the value 10.34f
    // lies above the double bound but on the single one.
    const auto standard = MakeStandard({MakeLimit("MEFR", 3.4f, -3.4f, "X+(X*Y%)")});
    const float onUpper = 10.34f;
    const float onLower = 9.66f;
    // std::nextafter moves to the adjacent float, the smallest step there is, so a comparison with
    // a tolerance would let those two rows pass and break the test.
    const struct {
        float value;
        int status;
    } cases[] = {
        {onUpper, 0}, {std::nextafter(onUpper, 100.0f), 2}, {onLower, 0}, {std::nextafter(onLower, 0.0f), 2},
        {10.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Flow("MEFR", c.value)->ValidateLimits(standard), c.status) << c.value;
    // A plain value limit: exactly on the bound passes too.
    EXPECT_EQ(Flow("MEFR", 11.0f)->ValidateLimits(MakeStandard({MakeLimit("MEFR", 11.0f, std::nullopt)})), 0);
    EXPECT_EQ(Flow("MEFR", 11.5f)->ValidateLimits(MakeStandard({MakeLimit("MEFR", 11.0f, std::nullopt)})), 2);
    // A standard that holds no entry for this key does not judge the value, so even 99 gives 0.
    EXPECT_EQ(Flow("MEFR", 99.0f)->ValidateLimits(MakeStandard({MakeLimit("CVOL", 1.0f, 0.0f)})), 0);
}

// The entered 25 is a percentage here, so printing it with "ml/h" would mislead; the unit follows
// once the bound is a flow, 10 + 25 % = 12.50 ml/h. A limit on an alarm time is printed as a time,
// like the value.
TEST(MeasurementLimits, LimitTextCarriesTheUnitOnlyWhenComputedAroundThePreset) {
    const auto standard = MakeStandard({MakeLimit("MEFR", 25.0f, -25.0f, "X+(X*Y%)")});
    const auto m = Flow("MEFR", 10);
    EXPECT_EQ(m->GetLimitValue(standard, tavra::lkUpper, tavra::mvfText | tavra::mvfUnit).toString(),
              "25.00");
    EXPECT_EQ(m->GetLimitValue(standard, tavra::lkUpper, tavra::mvfText | tavra::mvfUnit | tavra::mvfRelative)
                  .toString(),
              "12.50 ml/h");
    EXPECT_EQ(AlarmTime(1)
                  ->GetLimitValue(MakeStandard({MakeLimit("ALTI", 3600.0f, std::nullopt)}), tavra::lkUpper,
                                  tavra::mvfText)
                  .toString(),
              "01:00:00");
}

class MeasurementStorage : public HostFixture {};

TEST_F(MeasurementStorage, RoundTripKeepsEveryFieldWhateverTheLocale) {
    for (const QLocale& locale : StorageLocales()) {
        LocaleScope scope(locale);
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(QStringLiteral("ALPR"), QStringLiteral("20120::Alarm pressure"), QStringLiteral("kPa"),
                      1);
        m->SetValueFormat(QStringLiteral("# ##0.00"));
        m->SetValue(300.25f);
        m->SetMaxValue(310.5f);
        m->SetAverageValue(0.6f);
        m->SetPresetValue(12.75f);
        m->SetStatus(2);
        m->SetStatusText(QStringLiteral("failed"));

        const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return m->Save(d); });
        ASSERT_FALSE(stored.element.isNull());
        EXPECT_TRUE(stored.xml.contains("<MaxValue>310.5</MaxValue>")) << stored.xml.constData();
        EXPECT_TRUE(stored.xml.contains("<AverageValue>0.6</AverageValue>")) << stored.xml.constData();
        EXPECT_TRUE(stored.xml.contains("<PresetValue>12.75</PresetValue>")) << stored.xml.constData();
        EXPECT_TRUE(stored.xml.contains("<Description>20120::Alarm pressure</Description>"));

        CMeasurement back;
        back.Load(stored.element, nullptr);
        EXPECT_EQ(back.Key(), "ALPR");
        EXPECT_EQ(back.DescriptionRef(), "20120::Alarm pressure");
        // RawValue() is read because Value() would return the average for this key, and a lost raw
        // value would go unnoticed.
        EXPECT_FLOAT_EQ(back.RawValue().toFloat(), 300.25f);
        EXPECT_FLOAT_EQ(back.MaxValue().toFloat(), 310.5f);
        EXPECT_FLOAT_EQ(back.AverageValue().toFloat(), 0.6f);
        EXPECT_TRUE(back.HasPreset());
        EXPECT_FLOAT_EQ(back.Preset(), 12.75f);
        EXPECT_EQ(back.ValueType(), 1);
        EXPECT_EQ(back.ValueFormat(), "# ##0.00");
        EXPECT_EQ(back.Unit(), "kPa");
        EXPECT_EQ(back.Status(), 2);
        EXPECT_EQ(back.StatusText(), "failed");
    }
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

TEST_F(MeasurementStorage, EmptyFieldsAreLeftOutAndStayEmpty) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QStringLiteral("CVOL"), QStringLiteral("20103::Cumulative volume"), QString(), 1);
    const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return m->Save(d); });
    ASSERT_FALSE(stored.element.isNull());
    // The names are searched without the closing bracket so that an element with attributes, such
    // as a Value with a Type, is found too.
    for (const char* absent :
         {"<Value", "<MaxValue", "<AverageValue", "<PresetValue", "<Unit", "<ValueFormat"})
        EXPECT_FALSE(stored.xml.contains(absent)) << absent;
    CMeasurement back;
    back.Load(stored.element, nullptr);
    EXPECT_FALSE(back.RawValue().isValid());
    EXPECT_FALSE(back.MaxValue().isValid());
    EXPECT_FALSE(back.HasPreset());
    EXPECT_FALSE(back.PresetValue().isValid());
}

// A missing key, an empty key, a wrong element name and a null element all end in the same error
// code.
TEST_F(MeasurementStorage, AnElementWithoutKeyOrOfAnotherNameIsRefused) {
    for (const char* xml : {"<Measurement><Unit>ml</Unit></Measurement>", "<Measurement Key=\"\"/>",
                            "<Measure Key=\"MEFR\"/>"}) {
        CMeasurement m;
        EXPECT_EQ(HostErrorCode([&] { m.Load(Parse(xml), nullptr); }), MUtils::edeMeasurementWrong) << xml;
    }
    CMeasurement m;
    EXPECT_EQ(HostErrorCode([&] { m.Load(tavra::XmlElement(), nullptr); }), MUtils::edeMeasurementWrong);
}

// A value equal to the limit its certificate prints passes, and one a digit beyond it fails,
// whatever the set rate and percentage: the bound is computed from the decimals as written
// (90.4 ml/h - 5 % is 85.88, not the 85.8800014 of the single-precision rate) and compared at the
// value's precision.
TEST(MeasurementLimits, AValueOnItsPrintedLimitPassesWhateverTheSetRate) {
    // Eight percentages, 9999 rates from 0.1 to 999.9 and two sides make 159984 judgements.
    // Failures are collected and reported once, with the first five as examples, instead of one
    // message each.
    const float percentages[] = {1.0f, 2.0f, 2.5f, 3.0f, 5.0f, 7.5f, 10.0f, 25.0f};
    int judged = 0;
    QStringList wrong;
    for (const float p : percentages) {
        const auto standard = MakeStandard({MakeLimit("MEFR", p, -p, "X+(X*Y%)")});
        for (int tenths = 1; tenths <= 9999; ++tenths) {
            const float rate = QString::number(tenths / 10.0, 'f', 1).toFloat();
            for (const int kind : {tavra::lkUpper, tavra::lkLower}) {
                const QString printed =
                    Flow("MEFR", std::nullopt, rate)
                        ->GetLimitValue(standard, kind, tavra::mvfRelative | tavra::mvfText)
                        .toString();
                // The grouping space has to go before parsing: 999 + 25 % prints as "1 248.75",
                // which toFloat() would reject and return as 0.
                const float on = QString(printed).remove(QLatin1Char(' ')).toFloat();
                // The neighbour is rounded through text again, which gives the float nearest to
                // the next two-decimal number. For a printed lower limit of 85.88 that is 85.87.
                const float beyond =
                    QString::number(on + (kind == tavra::lkUpper ? 0.01 : -0.01), 'f', 2).toFloat();
                ++judged;
                if (Flow("MEFR", on, rate)->ValidateLimits(standard) != 0 ||
                    Flow("MEFR", beyond, rate)->ValidateLimits(standard) != 2)
                    wrong << QStringLiteral("%1 ml/h %2 %3 %: limit %4")
                                 .arg(rate)
                                 .arg(kind == tavra::lkUpper ? '+' : '-')
                                 .arg(p)
                                 .arg(printed);
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << judged << ", e.g. "
                                 << wrong.mid(0, 5).join(", ").toStdString();
}
