/*
 * Feeds analyser record lines through Record and ApplyRecord into a CResultFlow and checks what
 * they leave in its five measurements, its sample series and its log of received lines. The
 * interval number in a line steers this: a higher number adds a sample, with gaps for numbers
 * skipped, a final record repeating the last number updates values alone, and a lower number is
 * ignored. ResetResult or Prepare comes before the records, because it sets the rate that errors
 * and limits refer to. Later tests take the filled result on to evaluation, saving and loading,
 * and the printed report.
 */
#include "CConfigFlow.h"
#include "CDynamicArray.h"
#include "CLimitData.h"
#include "CResultFlow.h"
#include "CTrumpetCurveSetting.h"
#include "PluginTestSupport.h"
#include "tavra/XmlElement.h"

#include <QDateTime>

using namespace dravo;
using namespace dravo::test;

namespace {

// Returns -1 when the key is not found, while a measurement without a value reads as 0. Tests that
// care whether something was measured at all therefore check RawValue().isValid() instead.
float ValueOf(const CResultFlow& result, const char* key) {
    const auto m = FindMeasurement(result.Measurements(), QLatin1String(key));
    return m ? m->RawValue().toFloat() : -1;
}

// A result as the flow test element prepares it: measurements around the rate, an empty curve.
void Prepare(CResultFlow& result, float rate) {
    // The reset comes first and leaves an empty series; Initialize then gives that series its rate
    // and its interval of 30 s, on which the delivered flows depend. Tests that don't look at the
    // curve call ResetResult alone.
    result.ResetResult(rate);
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->Parse(QStringLiteral("1-2"));
    result.FlowData()->Initialize(rate, 30, 3600, setting);
}

// A flow test element with limit data (one standard of the default limits) and a result.
struct FlowElement {
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
    std::shared_ptr<CResultFlow> result = std::make_shared<CResultFlow>();
    std::shared_ptr<tavra::ILimitStandard> standard;

    // The element, its limits and its result are tied together as evaluation expects to find them,
    // and the limits get their owner before the standard is created. The result is reset to a rate
    // of 10, so the values in the tests below read as deviations from 10.
    FlowElement() {
        element->testID = MUtils::kFlowTest;
        element->config = std::make_shared<CConfigFlow>();
        element->limits = limits;
        element->result = result;
        limits->SetOwner(element);
        standard = limits->CreateStandard(QStringLiteral("Default"), QString());
        result->ResetResult(10);
    }
};

}  // namespace

class FlowResult : public HostFixture {};

// The line's fields map as follows: FN to MIFR, FX to MAFR, FA to MEFR and V to CVOL, while F
// becomes the sample. OERR is worked out from the mean and the rate: (10.5 - 10) / 10 is 5 %.
TEST_F(FlowResult, IntervalAndFinalRecordsFillTheMeasurementsAndAddOneSample) {
    CResultFlow result;
    Prepare(result, 10);
    result.ApplyRecord(Record("FRN1F10.2FX11FN9.5FA10.5V0.25P12"));
    EXPECT_FLOAT_EQ(ValueOf(result, "MIFR"), 9.5f);
    EXPECT_FLOAT_EQ(ValueOf(result, "MAFR"), 11.0f);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.5f);
    EXPECT_FLOAT_EQ(ValueOf(result, "CVOL"), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(result, "OERR"), 5.0f);
    ASSERT_EQ(result.FlowData()->Count(), 1);
    EXPECT_FLOAT_EQ(result.FlowData()->Samples()[0], 10.2f);
    EXPECT_FLOAT_EQ(result.FlowData()->OverallPctError(), 5.0f);

    result.ApplyRecord(Record("FTF10.1V0.3P12"));  // intermediate values go to the live panel only
    // A record of another kind, even one that carries a number and a volume, must leave the flow
    // series and the measurements alone.
    result.ApplyRecord(Record("ORN1P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22"));
    EXPECT_EQ(result.FlowData()->Count(), 1);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.5f);

    // This line has a digit before its record code and must still be recognised. It is a final
    // record with a new number, so it adds a sample, and the error becomes (9.9 - 10) / 10 = -1 %.
    result.ApplyRecord(Record("1FFN2F9.8FX11FN9.4FA9.9V0.5P12"));
    EXPECT_EQ(result.FlowData()->Count(), 2);
    EXPECT_FLOAT_EQ(ValueOf(result, "MIFR"), 9.4f);
    EXPECT_FLOAT_EQ(ValueOf(result, "OERR"), -1.0f);
}

// Whether a final record adds a sample depends on its number alone. Number 2 was already sampled,
// so the count stays at 2 while the mean moves from 10.1 to 10.0; number 3 is new and makes it 3.
TEST_F(FlowResult, AFinalRecordRepeatingTheLastIntervalAddsNoSecondSample) {
    CResultFlow result;
    Prepare(result, 10);
    result.ApplyRecord(Record("FRN1F10.2FX11FN9.5FA10.5V0.25P12"));
    result.ApplyRecord(Record("FRN2F9.8FX11FN9.4FA10.1V0.5P12"));
    result.ApplyRecord(Record("FFN2F9.8FX11FN9.4FA10.0V0.5P12"));  // the summary of the same interval
    EXPECT_EQ(result.FlowData()->Count(), 2);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.0f);                // the final values are still taken
    result.ApplyRecord(Record("FFN3F9.9FX11FN9.4FA10.0V0.75P12"));  // a final record of its own interval
    EXPECT_EQ(result.FlowData()->Count(), 3);
}

// Each sample keeps the cumulative volume of its record, also where the instant flow was not
// measured, so that a curve from delivered volume can be computed from them.
TEST_F(FlowResult, EverySampleKeepsTheCumulativeVolumeOfItsRecord) {
    CResultFlow result;
    Prepare(result, 30);
    result.ApplyRecord(Record("FRN1F29FX31FN29FA30V0.25P12"));
    result.ApplyRecord(Record("FRN2F9999FX9999FN9999FA9999V0.5P12"));
    result.ApplyRecord(Record("FFN2F31FX31FN29FA30V0.5P12"));  // the same interval again: no sample
    result.ApplyRecord(Record("FRN3F31FX31FN29FA30V0.8P12"));
    const auto data = result.FlowData();
    ASSERT_EQ(data->Count(), 3);
    EXPECT_EQ(data->VolumeCount(), 3);
    // The delivered flow is the volume gained over the interval scaled to an hour, that is times
    // 120 for 30 s: (0.5 - 0.25) * 120 = 30 and (0.8 - 0.5) * 120 = 36. The second row works
    // although that record had no measured flow, because its volume was kept.
    const struct {
        float volume, delivered;  // ml, and ml/h over the 30 s of each interval
    } expected[] = {{0.25f, 30}, {0.5f, 30}, {0.8f, 36}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(data->Volumes()[i], expected[i].volume) << i;
        // A tolerance is needed because 0.8 has no exact binary form, so the difference of two
        // stored volumes is slightly off.
        EXPECT_NEAR(data->DeliveredFlows()[i], expected[i].delivered, 1e-4) << i;
    }
}

// An interval the analyser could not measure keeps its place in the samples, as unavailable, not
// as a flow of 0; what the analyser computed itself is taken as it comes.
TEST_F(FlowResult, AnUnavailableIntervalIsKeptAsAGapNotAsZeroFlow) {
    CResultFlow result;
    Prepare(result, 10);
    result.ApplyRecord(Record("FRN1F9999FX9999FN9999FA9999V0P12"));
    result.ApplyRecord(Record("FRN2F10.2FX11FN9.5FA10.1V0.25P12"));
    ASSERT_EQ(result.FlowData()->Count(), 2);
    // IsUnavailable is the way to recognise a gap; code that reads a sample as a number without
    // asking first would take the marker for a flow.
    EXPECT_TRUE(CDynamicArray::IsUnavailable(result.FlowData()->Samples()[0]));
    EXPECT_FLOAT_EQ(result.FlowData()->Samples()[1], 10.2f);
    EXPECT_EQ(result.FlowData()->UnavailableCount(), 1);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.1f);
}

// Nothing is invented at a stop: the closing record of a test stopped before its first interval
// (numbered 0, all 9999), zeros sent after the end, and a record going back in number add no value
// and no sample; a 9999 is never a measured 0, for the mean, the minimum or the maximum.
TEST_F(FlowResult, ALostIntervalIsAGapAndLaterSamplesKeepTheirOwnTimes) {
    // Interval 4 never arrives. When number 5 follows number 3, a gap is put in place 4, which
    // keeps the sample at index i belonging to interval i + 1; without it the later samples would
    // move 30 s forward on the curve. The final record repeats number 6 and adds nothing.
    CResultFlow result;
    Prepare(result, 10);
    for (const char* line :
         {"FRN1F10.1FX11FN9FA10V0.1P12", "FRN2F10.2FX11FN9FA10V0.2P12", "FRN3F10.3FX11FN9FA10V0.3P12",
          "FRN5F10.5FX11FN9FA10V0.5P12", "FRN6F10.6FX11FN9FA10V0.6P12", "FFN6F10.6FX11FN9FA10V0.6P12"})
        result.ApplyRecord(Record(line));
    // Shared by the original and the reloaded result. An ASSERT inside a lambda leaves just the
    // lambda, so the test goes on after a wrong count. The 0 at index 3 of the expected list is a
    // filler that is not compared.
    const auto checkSamples = [](const CResultFlow& r) {
        const auto data = r.FlowData();
        ASSERT_EQ(data->Count(), 6);
        const float expected[] = {10.1f, 10.2f, 10.3f, 0, 10.5f, 10.6f};
        for (int i = 0; i < 6; ++i) {
            if (i == 3) {
                EXPECT_TRUE(CDynamicArray::IsUnavailable(data->Samples()[3]));
            } else {
                EXPECT_FLOAT_EQ(data->Samples()[static_cast<std::size_t>(i)], expected[i]) << i;
            }
        }
        EXPECT_EQ(data->UnavailableCount(), 1);
        EXPECT_EQ(r.MissingIntervals(), QList<int>({4}));
    };
    checkSamples(result);

    RecordingReport report;
    result.PrintReport(&report, nullptr);
    EXPECT_TRUE(report.calls.contains("AddParagraph(1 interval missing: 4)"))
        << report.calls.join('\n').toStdString();

    // The gap and what it stands for survive saving.
    const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return result.Save(d); });
    // The loading result is prepared like the original, so the gap and the list of missing
    // intervals have to come from the stored element.
    CResultFlow back;
    Prepare(back, 10);
    back.Load(stored.element, nullptr);
    checkSamples(back);

    // Lost ones at the start and several at once are named each.
    CResultFlow late;
    // The first record already has number 2, so interval 1 is a gap; the jump from 2 to 5 adds 3
    // and 4. Two samples and three gaps make the count of 5.
    Prepare(late, 10);
    late.ApplyRecord(Record("FRN2F10FX11FN9FA10V0.2P12"));
    late.ApplyRecord(Record("FRN5F10FX11FN9FA10V0.5P12"));
    EXPECT_EQ(late.FlowData()->Count(), 5);
    EXPECT_EQ(late.MissingIntervalsText(), "3 intervals missing: 1, 3, 4");
    // The text is put together at each call in the host's current language, with its own singular
    // and plural. The language belongs to the host and not to this result, so it is set back
    // afterwards.
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(late.MissingIntervalsText(), "3 Intervalle fehlen: 1, 3, 4");
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

TEST_F(FlowResult, RecordsThatMeasuredNothingAddNoValueAndNoSample) {
    CResultFlow stoppedEarly;
    Prepare(stoppedEarly, 10);
    // Number 0 with 9999 throughout means no interval was completed. Even the volume of 0 in this
    // line must not be stored as a measured value, which is why CVOL is among the keys checked
    // below.
    stoppedEarly.ApplyRecord(Record("FFN0F9999FX9999FN9999FA9999V0P0"));
    EXPECT_EQ(stoppedEarly.FlowData()->Count(), 0);
    for (const char* key : {"MEFR", "MIFR", "MAFR", "CVOL", "OERR"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(FindMeasurement(stoppedEarly.Measurements(), QLatin1String(key))->RawValue().isValid());
    }

    CResultFlow result;
    Prepare(result, 10);
    result.ApplyRecord(Record("FRN1F10.2FX11FN9.5FA10.1V0.25P12"));
    // The interval takes its place in the series as a gap, but the 9999 figures must not overwrite
    // the values of interval 1, or the maximum would become 9999.
    result.ApplyRecord(Record("FRN2F9999FX9999FN9999FA9999V0.3P12"));  // unavailable: a gap, values kept
    EXPECT_FLOAT_EQ(ValueOf(result, "MIFR"), 9.5f);
    EXPECT_FLOAT_EQ(ValueOf(result, "MAFR"), 11.0f);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.1f);
    EXPECT_FLOAT_EQ(ValueOf(result, "OERR"), 1.0f);
    result.ApplyRecord(Record("FRN3F10.0FX11FN9.5FA10.0V0.4P12"));
    result.ApplyRecord(Record("FRN2F10.0FX11FN9.5FA10.0V0.4P12"));  // back in number: stale
    result.ApplyRecord(Record("FFN3F10.0FX11FN9.5FA10.0V0.4P12"));
    result.ApplyRecord(Record("FFN0F0FX0FN0FA0V0P0"));  // zeros after the end
    // The three places are interval 1, the gap of interval 2 and interval 3. The stale, repeated
    // and zero records added none, and the zeros did not pull the minimum or the volume down to 0.
    EXPECT_EQ(result.FlowData()->Count(), 3);
    EXPECT_EQ(result.FlowData()->UnavailableCount(), 1);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.0f);
    EXPECT_FLOAT_EQ(ValueOf(result, "MIFR"), 9.5f);
    EXPECT_FLOAT_EQ(ValueOf(result, "CVOL"), 0.4f);
}

// A second reset has to drop the samples and values of the first run and move the presets to the
// new rate.
TEST_F(FlowResult, ResetStartsAnEmptySeriesAroundTheNewRate) {
    CResultFlow result;
    result.ResetResult(10);
    result.ApplyRecord(Record("FRN1F10.2FX11FN9.5FA10.5V0.25P12"));
    result.ResetResult(20);
    EXPECT_EQ(result.FlowData()->Count(), 0);
    ASSERT_EQ(result.MeasurementCount(), 5);
    const char* keys[] = {"MEFR", "MIFR", "MAFR", "CVOL", "OERR"};
    for (int i = 0; i < 5; ++i) {
        // Positions count from 1, so 5 is the last one and 6 gives null, as does a key the result
        // does not hold. The order of the keys is fixed and the report prints its rows in it.
        const auto m = std::dynamic_pointer_cast<CMeasurement>(result.Measurement(i + 1));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Key(), keys[i]);
        EXPECT_FALSE(m->RawValue().isValid());
        // The three flows are compared with the rate and carry it as preset; the volume and the
        // overall error have nothing to be compared with.
        EXPECT_EQ(m->HasPreset(), i < 3) << keys[i];
        if (i < 3) {
            EXPECT_FLOAT_EQ(m->Preset(), 20.0f);
        }
    }
    EXPECT_FALSE(result.Measurement(QStringLiteral("TENO")));
    EXPECT_FALSE(result.Measurement(6));
    EXPECT_EQ(result.Measurement(QStringLiteral("CVOL"))->Unit(), "ml");
}

// The final status is 1 for passed, 2 for failed, 3 for aborted and 0 when there was nothing to
// judge against. An abort takes precedence: the mean of 10.6 fails in the second row, yet in the
// third its own status stays 0.
TEST_F(FlowResult, FinishEvaluationSetsTheFinalStatus) {
    const struct {
        const char* name;
        const char* line;
        bool aborted;
        bool withLimits;
        int status;
        int meanStatus;
    } cases[] = {
        {"passed", "FFN1F10FX10.2FN9.9FA10.1V1P0", false, true, 1, 1},  // each measurement marked by its rows
        {"failed", "FFN1F10FX10.2FN9.9FA10.6V1P0", false, true, 2, 2},
        {"aborted", "FFN1F10FX10.2FN9.9FA10.6V1P0", true, true, 3, 0},
        // Judged against nothing is not passed.
        {"no standard", "FFN1F10FX10.2FN9.9FA10.6V1P0", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        FlowElement e;
        if (!c.withLimits) e.element->limits = nullptr;
        e.result->ApplyRecord(Record(c.line));
        e.result->FinishEvaluation(e.element.get(), c.withLimits ? e.standard : nullptr, c.aborted);
        EXPECT_EQ(e.result->Status(), c.status) << c.name;
        EXPECT_EQ(e.result->Measurement(QStringLiteral("MEFR"))->Status(), c.meanStatus) << c.name;
    }
    // Without an element there is nothing to evaluate, and the status set before must stay as it
    // was.
    FlowElement e;
    e.result->SetStatus(7);
    e.result->FinishEvaluation(nullptr, e.standard, false);
    EXPECT_EQ(e.result->Status(), 7);
}

// Each evaluation judges the current values afresh. A maximum of 13 fails the whole result
// although the mean passes; after the next record brings it to 12, both return to 1, so an earlier
// failure does not stick.
TEST_F(FlowResult, EvaluationWhileRunningMarksEveryMeasurement) {
    FlowElement e;
    e.result->ApplyRecord(Record("FRN1F10FX13FN9.9FA10.1V1P0"));  // max instant flow 30 % high
    e.result->EvaluateAgainst(e.limits, e.standard);
    EXPECT_EQ(e.result->Status(), 2);
    EXPECT_EQ(e.result->Measurement(QStringLiteral("MAFR"))->Status(), 2);
    EXPECT_EQ(e.result->Measurement(QStringLiteral("MEFR"))->Status(), 1);
    e.result->ApplyRecord(Record("FRN2F10FX12FN9.9FA10.1V1P0"));
    e.result->EvaluateAgainst(e.limits, e.standard);
    EXPECT_EQ(e.result->Status(), 1);
    EXPECT_EQ(e.result->Measurement(QStringLiteral("MAFR"))->Status(), 1);
}

TEST_F(FlowResult, RoundTripKeepsStatusCommentAnalyserMeasurementsAndSamples) {
    for (const QLocale& locale : StorageLocales()) {
        LocaleScope scope(locale);
        CResultFlow result;
        Prepare(result, 10);
        result.ApplyRecord(Record("FRN1F10.25FX11FN9.5FA10.5V0.25P12"));
        result.ApplyRecord(Record("FRN2F9.75FX11FN9.5FA10.125V0.5P12"));
        result.SetStatus(2);
        result.SetMTIID(3);
        result.SetComment(QStringLiteral("Pump 7, line A"));
        const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return result.Save(d); });
        ASSERT_FALSE(stored.element.isNull());
        EXPECT_EQ(stored.element.GetAttribute(QStringLiteral("MTI")), "3");
        EXPECT_FALSE(stored.xml.contains("10,5")) << stored.xml.constData();

        CResultFlow back;
        Prepare(back, 10);
        back.Load(stored.element, nullptr);
        EXPECT_EQ(back.Status(), 2);
        EXPECT_EQ(back.MTIID(), 3);
        EXPECT_EQ(back.Comment(), "Pump 7, line A");
        // The result had five measurements before loading, so a count of five shows that Load
        // replaces them instead of adding to them.
        ASSERT_EQ(back.MeasurementCount(), 5);
        EXPECT_FLOAT_EQ(ValueOf(back, "MEFR"), 10.125f);
        // 1.25 is (10.125 - 10) / 10 in percent. It is checked here as a measurement and below on
        // the series, which keeps its own copy.
        EXPECT_FLOAT_EQ(ValueOf(back, "OERR"), 1.25f);
        EXPECT_FLOAT_EQ(FindMeasurement(back.Measurements(), QStringLiteral("MAFR"))->Preset(), 10.0f);
        EXPECT_EQ(back.FlowData()->Count(), 2);
        EXPECT_FLOAT_EQ(back.FlowData()->Samples()[1], 9.75f);
        EXPECT_FLOAT_EQ(back.FlowData()->OverallPctError(), 1.25f);
    }
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

// An analyser id of 0 means unknown. It is left out on saving, and a missing attribute loads as 0
// again. An element with another name than ResultItem is refused with an error code.
TEST_F(FlowResult, AResultOfAnUnknownAnalyserHasNoAnalyserAttribute) {
    CResultFlow result;
    result.ResetResult(10);
    const Stored stored = StoreAndReread([&](tavra::XmlDocument& d) { return result.Save(d); });
    EXPECT_FALSE(stored.element.HasAttribute(QStringLiteral("MTI")));
    CResultFlow back;
    back.Load(stored.element, nullptr);
    EXPECT_EQ(back.MTIID(), 0);
    EXPECT_EQ(HostErrorCode([&] { back.Load(Parse("<Result/>"), nullptr); }), MUtils::edeResultWrongElement);
}

// One bad measurement must not cost the user the whole result. The first MEFR wins, so 10.5 stays
// and 99 is dropped; the one without a key is skipped. Each of the two leaves a warning in the log
// passed in and a record with the host, and the comment after them is still read.
TEST_F(FlowResult, ADuplicateOrKeylessMeasurementIsSkippedAndTheRestLoads) {
    const auto log = std::make_shared<tavra::HostLog>();
    CResultFlow result;
    result.ResetResult(10);
    result.Load(Parse("<ResultItem MTI=\"2\">"
                      "<Measurement Key=\"MEFR\"><Value Type=\"1\">10.5</Value></Measurement>"
                      "<Measurement Key=\"MEFR\"><Value Type=\"1\">99</Value></Measurement>"
                      "<Measurement><Value Type=\"1\">1</Value></Measurement>"
                      "<Measurement Key=\"CVOL\"><Value Type=\"1\">0.5</Value></Measurement>"
                      "<Comment>after</Comment></ResultItem>"),
                log);
    ASSERT_EQ(result.MeasurementCount(), 2);
    EXPECT_FLOAT_EQ(ValueOf(result, "MEFR"), 10.5f);
    EXPECT_FLOAT_EQ(ValueOf(result, "CVOL"), 0.5f);
    EXPECT_EQ(result.Comment(), "after");
    EXPECT_EQ(result.MTIID(), 2);
    EXPECT_EQ(log->Count(tavra::HostLog::Warning), 2);
    EXPECT_EQ(tavra::host().errors().records().size(), 2);
}

// A comment is enough by itself, even with no samples. Without one it takes a status of 1 or 2 and
// at least two samples: one sample is no curve, and results with status 0 or 3 were not judged.
TEST_F(FlowResult, HasDialogWithACommentOrAJudgedCurve) {
    const struct {
        int status;
        int samples;
        const char* comment;
        bool expected;
    } cases[] = {{1, 1, "", false}, {1, 2, "", true},  {2, 2, "", true},
                 {0, 5, "", false}, {3, 5, "", false}, {0, 0, "x", true}};
    for (const auto& c : cases) {
        CResultFlow result;
        result.ResetResult(10);
        // Numbering starts at 1 and rises by one, so each record adds exactly one sample and no
        // gaps.
        for (int i = 1; i <= c.samples; ++i)
            result.ApplyRecord(
                Record(QStringLiteral("FRN%1F10FX10FN10FA10V1P0").arg(i).toLatin1().constData()));
        result.SetStatus(c.status);
        result.SetComment(QLatin1String(c.comment));
        EXPECT_EQ(result.HasDialog(), c.expected) << c.status << " " << c.samples << " " << c.comment;
    }
}

TEST_F(FlowResult, PrintsOneRowPerMeasurementWithTheErrorOfThePresetOnes) {
    CResultFlow result;
    result.ResetResult(10);
    result.ApplyRecord(Record("FRN1F10.2FX1234.5FN9.5FA10.5V0.25P12"));
    RecordingReport report;
    report.options = tavra::roPrintGraphs;
    result.PrintReport(&report, nullptr);
    ASSERT_EQ(report.tables.size(), 1);
    const auto& table = report.tables[0];
    EXPECT_EQ(table.style, 10);
    // Three columns share what the fixed ones leave: 560 + 2240 + 560 = 3360, and the remaining
    // 7201 divided by 3 is cut to 2400. Changing a fixed width shifts all three.
    EXPECT_EQ(table.format, "<+560|<2240|>+2400|^+2400|<+!2400|<+560;");  // (10561 - 3360) / 3
    EXPECT_EQ(table.heading, "|{\\i\\b Result:}|{\\i\\b Value}|{\\i\\b Error %};");
    // Rows with a preset show their deviation, such as (1234.5 - 10) / 10 = 12 245.0 %. The volume
    // has no preset and leaves that cell empty, and the overall error is itself a percentage, so
    // it stands in the value column.
    EXPECT_EQ(Rows(table.rows), QStringList({
                                    "|      Mean flow|10.50 ml/h|5.0 %",
                                    "|      Min instant flow|9.50 ml/h|-5.0 %",
                                    "|      Max instant flow|1 234.50 ml/h|12 245.0 %",
                                    "|      Cumulative volume|0.250 ml|",
                                    "|      Overall percentage error|5.0 %|",
                                }));
    // The whole list is compared, so an additional call to the report, or the same calls in
    // another order, fails the test. Graphs are requested, but this result with its single sample
    // prints the table alone.
    EXPECT_EQ(report.calls,
              QStringList({"SelectStyle(10)", "SetTableGrid(0)", "SetTableHeadingRepeat(1)", "AddTable"}));
    EXPECT_EQ(report.modules.count(QStringLiteral("Dravo")), report.modules.size());
}

// An unset value must print as an empty cell, since "0.00 ml/h" would look like a measured zero.
// The rows themselves stay, so the table keeps its shape.
TEST_F(FlowResult, UnmeasuredValuesPrintAsEmptyCellsAndAnAbortedResultNotAtAll) {
    CResultFlow result;
    result.ResetResult(10);
    RecordingReport report;
    result.PrintReport(&report, nullptr);
    ASSERT_EQ(report.tables.size(), 1);
    EXPECT_EQ(Rows(report.tables[0].rows),
              QStringList({"|      Mean flow||", "|      Min instant flow||", "|      Max instant flow||",
                           "|      Cumulative volume||", "|      Overall percentage error||"}));

    result.ApplyRecord(Record("FRN1F10.2FX11FN9.5FA10.5V0.25P12"));
    // Status 3 suppresses the report although the measurements now hold values.
    result.SetStatus(3);
    RecordingReport aborted;
    result.PrintReport(&aborted, nullptr);
    EXPECT_TRUE(aborted.calls.isEmpty());

    // A result that was never reset has no measurements to list, so not even an empty table is
    // started.
    CResultFlow never;
    RecordingReport nothing;
    never.PrintReport(&nothing, nullptr);
    EXPECT_TRUE(nothing.calls.isEmpty());
}

// Every interval and final line is kept as it came, with when it came, through a save and a load;
// a line the file could not hold (a control character) is kept with its code; a file of an older
// version, without records, loads with none.
TEST_F(FlowResult, EveryRecordIsKeptAsReceivedThroughASaveAndALoad) {
    CResultFlow result;
    Prepare(result, 100);
    // The third line repeats number 2 and the fourth has a malformed mean, "100F". Both must still
    // be logged, because the log keeps lines as received, whether or not they add a sample.
    const struct {
        const char* line;
        const char* received;
    } sent[] = {
        {"1FRN1F99.5FX101FN98FA99.9V0.8325P1.2", "2027-03-28T01:59:59.500+01:00"},
        {"1FRN2F100.5FX102FN99FA100.1V1.6675P1.1", "2027-03-28T03:00:09.750+02:00"},  // across the change
        {"1FRN2F100.5FX102FN99FA100.1V1.6675P1\x01", "2027-03-28T03:00:10+02:00"},
        {"1FFN2F100.5FX102FN98FA100FV1.6675P1.1", "2027-03-28T03:00:10.250+02:00"},
    };
    for (const auto& s : sent) {
        CDravoResult record = Record(s.line);
        record.SetReceived(QLatin1String(s.received));
        result.ApplyRecord(record);
    }
    const Stored xml = StoreAndReread([&](tavra::XmlDocument& d) { return result.Save(d); });
    CResultFlow back;
    Prepare(back, 100);
    back.Load(xml.element, nullptr);
    // The same checks run on the original and the reloaded result. The control character is thus
    // already replaced by the text \x01 when the record is added, not first on saving, and both
    // logs read alike.
    for (const CResultFlow* r : {&result, &back}) {
        const QList<ReceivedRecord> kept = r->Records().Records();
        ASSERT_EQ(kept.size(), 4);
        EXPECT_EQ(kept[0].line, QLatin1String(sent[0].line));
        EXPECT_EQ(kept[2].line, QStringLiteral("1FRN2F100.5FX102FN99FA100.1V1.6675P1\\x01"));
        EXPECT_EQ(kept[3].line, QLatin1String(sent[3].line));
        // The same instants, each with the offset of the first.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QDateTime::fromString(kept[i].received, Qt::ISODateWithMs),
                      QDateTime::fromString(QLatin1String(sent[i].received), Qt::ISODateWithMs))
                << kept[i].received.toStdString();
    }
    // A first record without a time (as a stop may hand it over) leaves the later ones theirs.
    CRecordLog log;
    // An empty first time has no offset to offer the later records, so the second one must still
    // come back as the same instant.
    log.Add(QStringLiteral("FRN1F1FX1FN1FA1V0.1P0"), QString());
    log.Add(QStringLiteral("FRN2F1FX1FN1FA1V0.2P0"), QStringLiteral("2027-03-28T03:00:09.750+02:00"));
    ASSERT_EQ(log.Records().size(), 2);
    EXPECT_TRUE(log.Records()[0].received.isEmpty());
    EXPECT_EQ(QDateTime::fromString(log.Records()[1].received, Qt::ISODateWithMs),
              QDateTime::fromString(QStringLiteral("2027-03-28T03:00:09.750+02:00"), Qt::ISODateWithMs));

    CResultFlow older;
    Prepare(older, 100);
    older.Load(Parse("<ResultItem><Status>1</Status></ResultItem>"), nullptr);
    EXPECT_EQ(older.Records().Count(), 0);
}
