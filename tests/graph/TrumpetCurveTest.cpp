/*
 * Checks the curve that shows how far the mean flow over windows of different lengths strays from
 * the set rate. Initialize takes the set rate, the sample interval in seconds and a setting, and
 * creates one window per span. Samples are then added in index order, those outside the curve's
 * range are passed over, and each full window updates its lowest and highest deviation in percent.
 * Windows are numbered from 1.
 */
#include "CTrumpetCurve.h"
#include "CTrumpetCurveSetting.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace dravo {
namespace {

using test::Setting;

// AddSample gets the whole series and the index of the newest sample. Later samples are already in
// the vector, so a result may depend only on those up to that index.
void Feed(CTrumpetCurve& curve, const std::vector<float>& samples, int from = 0) {
    for (int i = from; i < static_cast<int>(samples.size()); ++i)
        curve.AddSample(samples, i);
}

// The means of the three full windows are 10, 11 and 10, which against a rate of 10 give 0, 10 and
// 0 %. Until the third sample both extremes read -100, the same as for no flow at all.
TEST(TrumpetCurve, WorkedExampleOfOneThreeSampleWindow) {
    CTrumpetCurve curve;
    curve.Initialize(10, 1, Setting(etu_dT, "3"));
    const std::vector<float> samples{9, 11, 10, 12, 8};
    const auto& w = curve.Window(1);
    struct Step {
        float min, max;
    } after[] = {{-100, -100}, {-100, -100}, {0, 0}, {0, 10}, {0, 10}};
    for (int i = 0; i < 5; ++i) {
        curve.AddSample(samples, i);
        EXPECT_FLOAT_EQ(w.Min(), after[i].min) << "after sample " << i + 1;
        EXPECT_FLOAT_EQ(w.Max(), after[i].max) << "after sample " << i + 1;
    }
    EXPECT_EQ(w.Length(), 3);
    EXPECT_EQ(w.Count(), 3);
}

// With a window of one sample the mean is the sample itself: 3.1 against 3 is 3.333 %, kept as
// 3.33.
TEST(TrumpetCurve, PercentagesAreQuantisedToHundredths) {
    struct Case {
        float sample;
        float rate;
        float percent;
    } cases[] = {
        {10.00333f, 10, 0.03f},  // not 0.0333
        {10.05f, 10, 0.5f},     {3.1f, 3, 3.33f}, {9.99f, 10, -0.1f}, {0, 10, -100},
    };
    for (const auto& c : cases) {
        CTrumpetCurve curve;
        curve.Initialize(c.rate, 1, Setting(etu_dT, "1"));
        const std::vector<float> samples{c.sample};
        Feed(curve, samples);
        EXPECT_FLOAT_EQ(curve.Window(1).Min(), c.percent) << c.sample;
    }
}

TEST(TrumpetCurve, WindowsOfMinuteSpansKnowSecondsAndSamples) {
    CTrumpetCurve curve;
    curve.Initialize(10, 5, Setting(etu_Minutes, "2,5"));
    ASSERT_EQ(curve.WindowCount(), 2);
    // Length is in seconds and Count in samples: 2 minutes are 120 s, or 24 samples at 5 s.
    EXPECT_EQ(curve.Window(1).Length(), 120);
    EXPECT_EQ(curve.Window(1).Count(), 24);
    EXPECT_EQ(curve.LastWindowLength(), 300);
    EXPECT_THROW((void)curve.Window(3), std::out_of_range);
}

TEST(TrumpetCurve, WindowsTooLongForTheSamplesNeverFill) {
    CTrumpetCurve curve;
    curve.Initialize(10, 1, Setting(etu_dT, "2,10"));
    Feed(curve, std::vector<float>(9, 12.0f));
    EXPECT_FLOAT_EQ(curve.Window(1).Max(), 20);
    EXPECT_FLOAT_EQ(curve.Window(2).Min(), -100);
    EXPECT_FLOAT_EQ(curve.Window(2).Max(), -100);
}

TEST(TrumpetCurve, OnlySamplesInsideTheRangeFeedTheWindows) {
    CTrumpetCurve curve;
    curve.Initialize(10, 1, Setting(etu_dT, "3"));
    // Set before feeding, because the range is applied as samples arrive.
    ASSERT_EQ(curve.Range().Parse(etu_dT, QStringLiteral("5-20")), epsSuccess);
    std::vector<float> samples(30, 10.0f);
    for (int i : {0, 1, 2, 3, 20, 21, 29})
        samples[static_cast<std::size_t>(i)] = 1000;  // outside
    samples[6] = 13;                                  // inside: the first full window ends at index 4 + 3 - 1
    Feed(curve, samples);
    EXPECT_FLOAT_EQ(curve.Window(1).Min(), 0);
    // The highest mean is (10 + 10 + 13) / 3 = 11, so 10 %. Had index 3 been let in, one window
    // would average 340 and give 3300 %.
    EXPECT_FLOAT_EQ(curve.Window(1).Max(), 10);
}

// Windows of zero samples (a span shorter than dT, or "-5", which contains 0) and a set rate of 0
// have no percentage: the caller gets an exception, never a NaN or an infinity.
TEST(TrumpetCurve, WindowWithoutSamplesOrSetRateRaisesInsteadOfReturningNaN) {
    CTrumpetCurve shortSpan;
    // One minute at 90 s per sample is 60 / 90, which is 0 whole samples.
    shortSpan.Initialize(10, 90, Setting(etu_Minutes, "1"));
    EXPECT_EQ(shortSpan.Window(1).Count(), 0);
    EXPECT_THROW((void)shortSpan.Window(1).Min(), std::domain_error);

    CTrumpetCurve zeroSpan;
    // The text expands into 0, 1 and 2, so window 1 is the one without samples and window 3 spans
    // two.
    zeroSpan.Initialize(10, 1, Setting(etu_dT, "-2"));
    ASSERT_EQ(zeroSpan.WindowCount(), 3);
    EXPECT_THROW((void)zeroSpan.Window(1).Max(), std::domain_error);
    Feed(zeroSpan, std::vector<float>(5, 10.0f));  // and feeding it stays within the samples
    EXPECT_FLOAT_EQ(zeroSpan.Window(3).Max(), 0);

    CTrumpetCurve noRate;
    noRate.Initialize(0, 1, Setting(etu_dT, "1"));
    // The window is full here, so it is the zero rate alone that leaves the percentage undefined.
    Feed(noRate, std::vector<float>{5});
    EXPECT_THROW((void)noRate.Window(1).Min(), std::domain_error);
    EXPECT_THROW((void)noRate.Window(1).Max(), std::domain_error);
}

TEST(TrumpetCurve, ReinitialisingKeepsTheRangeAndEmptiesTheWindows) {
    CTrumpetCurve curve;
    curve.Initialize(10, 1, Setting(etu_dT, "2"));
    ASSERT_EQ(curve.Range().Parse(etu_dT, QStringLiteral("3-9")), epsSuccess);
    Feed(curve, std::vector<float>(10, 11.0f));
    curve.Initialize(10, 1, Setting(etu_dT, "4,5"));
    EXPECT_EQ(curve.Range().StartTime(), 3);
    EXPECT_EQ(curve.Range().EndTime(), 9);
    // The -100 shows that nothing of the earlier samples was carried over; they have to be fed
    // again after Initialize.
    EXPECT_FLOAT_EQ(curve.Window(1).Max(), -100);
    curve.Initialize(10, 1, nullptr);  // ends quietly, keeping the windows
    EXPECT_EQ(curve.WindowCount(), 2);
}

}  // namespace
}  // namespace dravo
