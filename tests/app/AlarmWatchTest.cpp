// When an unattended occlusion test decides that the pump has alarmed: from the live pressure as the
// analyser reports it, in any unit, for fast and slow pumps.
#include "AlarmWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using tavra::app::AlarmWatch;

namespace {

// The analyser's resolution per unit (decimals) and mmHg per unit, restated here.
struct Unit {
    int code;
    int decimals;
    double mmHg;
};
constexpr Unit kMmHg{1, 1, 1.0}, kKPa{4, 2, 7.50062}, kKgCm2{5, 4, 735.559}, kPsi{8, 3, 51.7149};

struct Trace {
    const char* name;
    double riseMmHgPerSecond;
    double alarmMmHg;  // 0: the pump never alarms
    Unit unit;
    double residualMmHg;  // left over from an earlier occlusion, falling at the start
};

// Feeds one reading per analyser second: residual falling away, the build-up, then the pump's alarm
// (the pressure held and sagging slowly). Returns the second at which the watch recognised the
// alarm, or -1; `alarmAt` is when the pump really alarmed.
double Feed(const Trace& t, double seconds, double* alarmAt) {
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 0.5);
    AlarmWatch watch;
    const double base = 5.0;
    *alarmAt = t.alarmMmHg > 0 ? (t.alarmMmHg - base) / t.riseMmHgPerSecond : -1;
    for (int s = 0; s <= seconds; ++s) {
        double p = base + t.riseMmHgPerSecond * s;
        if (*alarmAt >= 0 && s >= *alarmAt)
            p = t.alarmMmHg * (0.97 + 0.03 * std::exp(-(s - *alarmAt) / 20.0));
        p += t.residualMmHg * std::exp(-s / 1.5);
        p = std::max(0.0, p + noise(random));
        const double scale = std::pow(10.0, t.unit.decimals);
        const double reading = std::round(p / t.unit.mmHg * scale) / scale;
        if (watch.Add(s, reading, t.unit.code)) return s;
    }
    return -1;
}

TEST(AlarmWatch, TheAlarmIsRecognisedAfterThePumpAlarmedNeverBeforeInAnyUnit) {
    const Trace traces[] = {
        {"25 ml/h in mmHg", 8.7, 500, kMmHg, 0},
        {"5 ml/h in PSI", 1.74, 500, kPsi, 0},
        {"1 ml/h in kPa", 0.35, 500, kKPa, 0},
        {"25 ml/h in kg/cm2", 8.7, 500, kKgCm2, 0},
        {"1 ml/h in kg/cm2", 0.35, 500, kKgCm2, 0},
        {"low alarm limit", 8.7, 80, kMmHg, 0},
        {"after an earlier occlusion", 8.7, 500, kMmHg, 300},
        {"slow, after an earlier occlusion", 0.35, 300, kKPa, 300},
    };
    for (const Trace& t : traces) {
        SCOPED_TRACE(t.name);
        double alarmAt = 0;
        const double seen = Feed(t, 7200, &alarmAt);
        ASSERT_GE(seen, alarmAt);
        // Recognised within a bounded time, however slow the pump.
        EXPECT_LE(seen, alarmAt + AlarmWatch::kMaxHoldSeconds + 2);
    }
}

TEST(AlarmWatch, PressureThatNeverBuildsUpIsNoAlarm) {
    const Trace traces[] = {
        {"no occlusion: noise only", 0.0, 0, kMmHg, 0},
        {"only the last occlusion's pressure falling away", 0.0, 0, kKPa, 450},
        {"a pump that never stops pushing", 2.0, 0, kPsi, 0},
    };
    for (const Trace& t : traces) {
        SCOPED_TRACE(t.name);
        double alarmAt = 0;
        EXPECT_EQ(Feed(t, 3600, &alarmAt), -1);
    }
}

TEST(AlarmWatch, UnknownUnitsAndBrokenReadingsDecideNothing) {
    AlarmWatch watch;
    for (int s = 0; s < 100; ++s)
        EXPECT_FALSE(watch.Add(s, s < 50 ? s * 10.0 : 500.0, 0));
    for (int s = 0; s < 100; ++s)
        EXPECT_FALSE(watch.Add(s, std::nan(""), 1));
}

}  // namespace
