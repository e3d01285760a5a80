// Result streams of running tests: flow intervals, occlusion series and the stop sequences.
#include <gtest/gtest.h>

#include <algorithm>

#include "Layout.h"
#include "SimRig.h"

using mtisim::Model;
using mtisim::test::fields;
using mtisim::test::hasCode;
using mtisim::test::kFlowIntermediateMarkers;
using mtisim::test::kFlowResultMarkers;
using mtisim::test::kOcclusionIntermediateMarkers;
using mtisim::test::kOcclusionResultMarkers;
using mtisim::test::SimRig;

namespace {

// Indexes into the values fields() returns for a flow result line, so the order must stay that of
// kFlowResultMarkers.
enum Flow { kN, kInstant, kMax, kMin, kMean, kVolume, kPressure };
enum FlowIntermediate { kIntMean, kIntVolume, kIntPressure };
// Indexes into an occlusion result. After the number come four quantities, each as value, maximum
// and mean, and the tests rely on this by reading i + 1 and i + 2. For example kBolus is 7, its
// maximum 8 and its mean 9.
enum Occl {
    kNo,
    kAlarmP,
    kAlarmPMax,
    kAlarmPMean,
    kAlarmT,
    kAlarmTMax,
    kAlarmTMean,
    kBolus,
    kBolusMax,
    kBolusMean,
    kStopP,
    kStopPMax,
    kStopPMean
};

// Builds a predicate for linesUntil that accepts a line beginning with `code`, so a final line
// with values after its code also ends the reading. The code is captured by value because callers
// pass temporaries.
auto endsWith(const QString& code) {
    return [code](const QString& line) { return line == code || line.startsWith(code); };
}

TEST(SimStreams, FlowTestSendsEverySecondEveryIntervalAndTheFinalLine) {
    struct Case {
        Model model;
        QString prefix;
        int unit;
        const char* command;  // without the channel digit
        double rate;
        double backPressure;
        double pressureTolerance;
    };
    // Both commands ask for two-second intervals over ten seconds after a delay of two seconds.
    // The counts checked below follow from these numbers and have to change with them.
    const Case cases[] = {
        {Model::Dravo, "", 1, "SFF0120.00P-0000050.00I002T000010D000002", 120.0, -50.0, 4.0},
        {Model::Mirel, "1", 4, "SFF0060.00P+0000010.00I002T000010D000002", 60.0, 10.0, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SimRig rig(c.model, 50.0);
        ASSERT_TRUE(rig.ok());
        rig.sim.setPressureUnit(c.unit);
        ASSERT_EQ(rig.client.ask(c.prefix + c.command), c.prefix + "FS");
        const QStringList lines = rig.client.linesUntil(endsWith(c.prefix + "FF"));
        ASSERT_FALSE(lines.isEmpty());
        // linesUntil also returns on a time-out, with whatever had arrived by then, so the last
        // line has to be checked before the rest is used.
        ASSERT_TRUE(hasCode(lines.last(), c.prefix, "FF")) << lines.join('|').toStdString();

        int intermediates = 0;
        QList<QList<double>> intervals;
        double lastVolume = 0.0;
        for (const QString& line : lines.mid(0, lines.size() - 1)) {
            if (auto ft = fields(line, c.prefix + "FT", kFlowIntermediateMarkers)) {
                if (++intermediates <= 2) {  // the delay: nothing measured yet
                    EXPECT_EQ((*ft)[kIntMean], 0.0);
                    EXPECT_EQ((*ft)[kIntVolume], 0.0);
                }
                // The delivered volume may stand still but not fall. lastVolume then serves the
                // interval check below: a result line must carry the same volume as the
                // intermediate line before it, which fixes their order on the wire.
                EXPECT_GE((*ft)[kIntVolume], lastVolume);
                EXPECT_NEAR((*ft)[kIntPressure], c.backPressure, c.pressureTolerance);
                lastVolume = (*ft)[kIntVolume];
            } else if (auto fr = fields(line, c.prefix + "FR", kFlowResultMarkers)) {
                intervals << *fr;
                // The line was appended just before, so the list size is the number it must carry:
                // 1 for the first interval, with no gaps or repeats.
                EXPECT_EQ((*fr)[kN], intervals.size());
                EXPECT_LE((*fr)[kMin], (*fr)[kMean] + 0.001);
                EXPECT_LE((*fr)[kMean], (*fr)[kMax] + 0.001);
                EXPECT_GE((*fr)[kInstant], (*fr)[kMin]);
                EXPECT_LE((*fr)[kInstant], (*fr)[kMax]);
                EXPECT_EQ((*fr)[kVolume], lastVolume);
            } else {
                ADD_FAILURE() << "unexpected line " << line.toStdString();
            }
        }
        // Two lines from the delay and one for each of the ten measured seconds. Ten seconds in
        // steps of two give the five intervals.
        EXPECT_EQ(intermediates, 2 + 10);
        ASSERT_EQ(intervals.size(), 5);

        const auto ff = fields(lines.last(), c.prefix + "FF", kFlowResultMarkers);
        ASSERT_TRUE(ff) << lines.last().toStdString();
        EXPECT_EQ((*ff)[kN], 5);
        EXPECT_EQ((*ff)[kVolume], intervals.last()[kVolume]);
        EXPECT_NEAR((*ff)[kMean], c.rate, 0.1 * c.rate);
        // The mean must agree with the volume delivered in ten seconds, scaled to an hour: at 120
        // ml/h about 0.333 ml is delivered, and 0.333 * 360 is 120. This is held to 1 % of the
        // rate, while the set rate itself may be missed by 10 %.
        EXPECT_NEAR((*ff)[kMean], (*ff)[kVolume] * 3600.0 / 10.0, 0.01 * c.rate);
        // The start values lie outside any flow expected here, so the first interval replaces
        // both. The final line must repeat the extremes of the interval lines exactly.
        double maxFlow = 0.0, minFlow = 1e9;
        for (const auto& fr : intervals) {
            maxFlow = std::max(maxFlow, fr[kMax]);
            minFlow = std::min(minFlow, fr[kMin]);
        }
        EXPECT_EQ((*ff)[kMax], maxFlow);
        EXPECT_EQ((*ff)[kMin], minFlow);

        // An empty prefix stands for the single channel, index 0.
        EXPECT_FALSE(rig.sim.testRunning(c.prefix.isEmpty() ? 0 : c.prefix.toInt()));
        EXPECT_TRUE(rig.client.ask("GS").startsWith("ST 0"));
        // Stopping a test that already ended gets its final line again.
        EXPECT_EQ(rig.client.ask(c.prefix + "EF"), lines.last());
    }
}

TEST(SimStreams, PumpDeliversTheSetRateOffByItsError) {
    struct Case {
        double errorPercent;
        double expectedMean;
    };
    // The expected mean is 100 * (1 + error / 100). The 1.5 % tolerance is far smaller than the
    // errors set, so a pump that ignored its error would fail: 110 may be off by 1.65 only.
    for (const Case c : {Case{0.0, 100.0}, Case{10.0, 110.0}, Case{-20.0, 80.0}}) {
        SimRig rig(Model::Dravo, 3000.0);
        ASSERT_TRUE(rig.ok());
        rig.sim.setPumpErrorPercent(c.errorPercent);
        ASSERT_EQ(rig.client.ask("SFF0100.00P+0000000.00I060T000360D000000"), "FS");
        const QStringList lines = rig.client.linesUntil(endsWith("FF"));
        ASSERT_FALSE(lines.isEmpty());
        const auto ff = fields(lines.last(), "FF", kFlowResultMarkers);
        ASSERT_TRUE(ff) << lines.last().toStdString();
        EXPECT_NEAR((*ff)[kMean], c.expectedMean, 0.015 * c.expectedMean) << c.errorPercent;
        EXPECT_GT((*ff)[kMax], (*ff)[kMin]);  // the pump pulses
    }
}

TEST(SimStreams, UnmeasurableInstantFlowIsSentAs9999) {
    SimRig rig(Model::Dravo, 50.0);
    ASSERT_TRUE(rig.ok());
    // Three seconds cover the whole first two-second interval but only half of the second. The
    // first must therefore report 9999, while the second still has one measured second to take its
    // values from.
    rig.sim.setUnavailableFlowSeconds(3);
    ASSERT_EQ(rig.client.ask("SFF0100.00P+0000000.00I002T000004D000000"), "FS");
    const QStringList lines = rig.client.linesUntil(endsWith("FF"));
    QList<QList<double>> intervals;
    for (const QString& line : lines)
        if (auto fr = fields(line, "FR", kFlowResultMarkers)) intervals << *fr;
    ASSERT_EQ(intervals.size(), 2);
    for (int i : {kInstant, kMax, kMin})
        EXPECT_EQ(intervals[0][i], 9999.0) << i;
    for (int i : {kInstant, kMax, kMin, kMean})
        EXPECT_LT(intervals[1][i], 9999.0) << i;
    // ask() has already taken the FS reply, so the first line left is the intermediate line of the
    // first second.
    const auto first = fields(lines.first(), "FT", kFlowIntermediateMarkers);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[kIntMean], 9999.0);
}

TEST(SimStreams, StopCommandEndsTheTestWithItsStopSequence) {
    struct Case {
        Model model;
        QString start;
        QString stop;
        QString pending;  // the intermediate line sent just before the end
        QString end;
    };
    // The flow tests are set to 3600 seconds so that they cannot end by themselves before the stop
    // command. A stopped flow test ends with a full result line, a stopped occlusion test with a
    // bare "--".
    const Case cases[] = {
        {Model::Dravo, "SFF0100.00P+0000000.00I001T003600D000000", "EF", "FT", "FF"},
        {Model::Mirel, "1SFF0100.00P+0000000.00I003T003600D000000", "1EF", "1FT", "1FF"},
        {Model::Dravo, "SOF0100.00P+0000000.00R0", "EO", "OT", "--"},
        {Model::Mirel, "0SOF0100.00P+0000000.00R1D3", "0EO", "0OT", "0--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        SimRig rig(c.model, 20.0);
        ASSERT_TRUE(rig.ok());
        rig.client.sendLine(c.start);
        // Waiting for one intermediate line makes sure the test is running before it is stopped.
        ASSERT_FALSE(rig.client.linesUntil(endsWith(c.pending)).isEmpty());
        rig.client.sendLine(c.stop);
        const QStringList lines =
            rig.client.linesUntil([&](const QString& l) { return l.startsWith(c.end); });
        // The check of the line before the end reads index size - 2, which needs two lines.
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.last().startsWith(c.end)) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(c.pending)) << lines.join('|').toStdString();
        if (c.end.endsWith("FF")) {
            EXPECT_TRUE(fields(lines.last(), c.end, kFlowResultMarkers)) << lines.last().toStdString();
        } else {
            EXPECT_EQ(lines.last(), c.end);
        }
        // Nothing follows the end of the sequence: the next line is the status reply.
        EXPECT_TRUE(rig.client.ask("GS").startsWith("ST 0")) << c.stop.toStdString();
        EXPECT_FALSE(rig.sim.testRunning(0));
        EXPECT_FALSE(rig.sim.testRunning(1));
    }
}

// Sends CO once the pump holds its alarm pressure and returns the occlusion result that follows.
QList<double> occlude(SimRig& rig, QStringList* seen = nullptr) {
    // 250 lies a little below the alarm pressure of 300 that the calling test sets. Value 1 of an
    // intermediate line is the pressure. Lines of another layout give no fields and are passed
    // over.
    const QStringList building = rig.client.linesUntil([](const QString& l) {
        const auto ot = fields(l, "0OT", kOcclusionIntermediateMarkers);
        return ot && (*ot)[1] > 250.0;
    });
    if (seen) *seen << building;
    rig.client.sendLine("0CO");
    // Intermediate lines may still arrive ahead of the echo, so taking just the next line as the
    // answer would be wrong. Lines read here are not added to `seen`.
    const QStringList opened = rig.client.linesUntil([](const QString& l) { return l == "0CO"; });
    // Every failure returns an empty list, which callers catch by asserting 13 values.
    if (opened.isEmpty() || opened.last() != "0CO") return {};
    const QStringList releasing = rig.client.linesUntil(endsWith("0OR"));
    if (seen) *seen << releasing;
    if (releasing.isEmpty()) return {};
    // A result line that does not fit the layout also ends up as an empty list.
    return fields(releasing.last(), "0OR", kOcclusionResultMarkers).value_or(QList<double>());
}

TEST(SimStreams, OcclusionResultsCarryMaximaAndMeansOfTheSeriesUntilReset) {
    SimRig rig(Model::Mirel, 20.0);
    ASSERT_TRUE(rig.ok());
    // Set before the start, so the whole series runs against the same alarm pressure.
    rig.sim.setOcclusionAlarmPressure(300.0);
    ASSERT_EQ(rig.client.ask("0SOF0600.00P+0000000.00R0"), "0OS");

    QStringList seen;
    const QList<double> first = occlude(rig, &seen);
    ASSERT_EQ(first.size(), 13);
    EXPECT_EQ(first[kNo], 1);
    EXPECT_NEAR(first[kAlarmP], 300.0, 30.0);
    EXPECT_GT(first[kAlarmT], 0.5);
    EXPECT_LT(first[kAlarmT], 3.0);  // 600 ml/h fills the line quickly
    EXPECT_GT(first[kBolus], 0.0);
    // The pressure at the stop may lie a little under the alarm pressure but not above it: with an
    // alarm at 300 it must be over 240 and at most 300.
    EXPECT_LE(first[kStopP], first[kAlarmP]);
    EXPECT_GT(first[kStopP], 0.8 * first[kAlarmP]);
    // Each of these is the first of a value, maximum and mean triple. With one test in the series
    // all three must be equal.
    for (int i : {kAlarmP, kAlarmT, kBolus, kStopP}) {
        EXPECT_EQ(first[i + 1], first[i]) << i;  // maximum of one
        EXPECT_EQ(first[i + 2], first[i]) << i;  // mean of one
    }
    // Elapsed time counts whole seconds; the pressure falls once the clamp is open.
    const auto beforeResult = fields(seen[seen.size() - 2], "0OT", kOcclusionIntermediateMarkers);
    ASSERT_TRUE(beforeResult);
    // `seen` ends with the result line, so the entry before it is the last pressure sent ahead of
    // the result.
    EXPECT_LT((*beforeResult)[1], first[kStopP] / 2);

    // The clamp stays open after the result: the line stays relieved until the next start.
    const QStringList relieved = rig.client.linesUntil([](const QString& l) { return l.startsWith("0OT"); });
    ASSERT_FALSE(relieved.isEmpty());
    // Each pass reads one further intermediate line, so the pressure is watched over several
    // seconds and a line that builds up again is noticed.
    for (int i = 0; i < 5; ++i) {
        const QStringList next = rig.client.linesUntil([](const QString& l) { return l.startsWith("0OT"); });
        ASSERT_FALSE(next.isEmpty());
        const auto ot = fields(next.last(), "0OT", kOcclusionIntermediateMarkers);
        ASSERT_TRUE(ot);
        EXPECT_LT((*ot)[1], 0.1 * first[kStopP]);
    }

    // The next test of the series is started as the element starts it.
    const auto startNext = [&rig] {
        // The first test is still sending intermediate lines, so the reply is searched for among
        // them. On a time-out the last line is not "0OS" and the result is false.
        rig.client.sendLine("0SOF0600.00P+0000000.00R0");
        const QStringList started = rig.client.linesUntil([](const QString& l) { return l == "0OS"; });
        return !started.isEmpty() && started.last() == "0OS";
    };
    // Emptied so that seen.first() is the first line after the restart.
    seen.clear();
    ASSERT_TRUE(startNext());
    const QList<double> second = occlude(rig, &seen);
    ASSERT_EQ(second.size(), 13);
    const auto restarted = fields(seen.first(), "0OT", kOcclusionIntermediateMarkers);
    ASSERT_TRUE(restarted);
    EXPECT_EQ((*restarted)[0], 1);  // the next occlusion starts its own clock
    EXPECT_EQ(second[kNo], 2);
    // The series now holds two tests, so alarms at 300 and 310 would have to give a maximum of 310
    // and a mean of 305. The tolerances allow for the rounding of the values on the wire.
    for (int i : {kAlarmP, kAlarmT, kBolus, kStopP}) {
        EXPECT_NEAR(second[i + 1], std::max(first[i], second[i]), 0.0011) << i;
        EXPECT_NEAR(second[i + 2], (first[i] + second[i]) / 2, 0.06) << i;
    }

    // Resets the series. Without it the next result would be number 3 and its maximum could still
    // come from an earlier test.
    rig.client.sendLine("0NO");
    const QStringList reset = rig.client.linesUntil([](const QString& l) { return l == "0NO"; });
    ASSERT_FALSE(reset.isEmpty());
    ASSERT_EQ(reset.last(), "0NO");
    ASSERT_TRUE(startNext());
    const QList<double> third = occlude(rig);
    ASSERT_EQ(third.size(), 13);
    EXPECT_EQ(third[kNo], 1);
    EXPECT_EQ(third[kAlarmPMax], third[kAlarmP]);

    rig.client.sendLine("0EO");
    const QStringList end = rig.client.linesUntil([](const QString& l) { return l == "0--"; });
    ASSERT_FALSE(end.isEmpty());
    EXPECT_EQ(end.last(), "0--");
}

TEST(SimStreams, BothChannelsOfTheTwoChannelModelRunTestsAtOnce) {
    SimRig rig(Model::Mirel, 20.0);
    ASSERT_TRUE(rig.ok());
    // The flow test lasts four seconds and the occlusion test has no set end, so once "0FF"
    // arrives channel 1 must still be running.
    ASSERT_EQ(rig.client.ask("0SFF0100.00P+0000000.00I001T000004D000000"), "0FS");
    // Channel 0 is already sending, so the next line need not be the reply. "1OS" is looked for
    // among the collected lines instead.
    rig.client.sendLine("1SOF0200.00P+0000000.00R0");
    const QStringList lines = rig.client.linesUntil(endsWith("0FF"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains("1OS"));
    int flow = 0, occlusion = 0;
    // Every line must belong to one of the two tests. "0F" covers the intermediate, interval and
    // final lines of channel 0, so anything else apart from "1OS" is a failure, including a line
    // garbled by the other channel.
    for (const QString& line : lines) {
        if (line.startsWith("0F"))
            ++flow;
        else if (line.startsWith("1OT"))
            ++occlusion;
        else
            EXPECT_EQ(line, "1OS");
    }
    // Lower bounds only, as the number of lines depends on how the two tests overlap.
    EXPECT_GE(flow, 4);
    EXPECT_GE(occlusion, 2);
    EXPECT_TRUE(rig.sim.testRunning(1));
    EXPECT_FALSE(rig.sim.testRunning(0));
    rig.client.sendLine("GS");
    // Channel 1 keeps sending, so its lines are skipped until the status arrives.
    const QStringList status = rig.client.linesUntil([](const QString& l) { return l.startsWith("ST"); });
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last(), "ST 0 3");
}

}  // namespace
