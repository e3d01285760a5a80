/*
 * Turns the analyser's records into what the user reads during a test. Record is the entry point:
 * it first updates the counters and last values, then prints the record or its one-line form, and
 * finally redraws the status line from that same state. Progress is counted in records received,
 * not read from a clock, so each record has to be passed in once and in order. Stopping changes
 * only the wording of the status line.
 */
#include "RunProgress.h"

#include "RecordOutput.h"

#include "tavra/Platform.h"

#include <algorithm>
#include <cmath>

namespace tavra::app {

namespace {

QString Hms(double seconds) {
    // Rounds before splitting, so the parts always agree: 3725.4 becomes 3725 and prints 01:02:05.
    // Negative times print as 00:00:00, and hours above 99 simply take more digits.
    const long long s = std::llround(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Number(float value) {
    return ValueToText(value);
}

}  // namespace

RunProgress::RunProgress(const CliOutput& out, const Test& test, bool verbose)
    : out_(out), test_(test), verbose_(verbose), terminal_(!out.json() && CliOutput::terminal()) {
    // The interval is a divisor in Line and showStatus, so zero or less must not get through.
    if (test_.interval < 1) test_.interval = 1;
}

QString RunProgress::Line(const dravo::CDravoResult& r) const {
    const QVector<float> v = r.Values();
    const QString unit = test_.pressureUnit;
    switch (r.ResultType()) {
        case dravo::ertFlow:
        case dravo::ertFlow_Final: {
            // One size check covers all the reads below, so it must name an index at least as high
            // as any of them. A shorter record leaves the switch and gives an empty line.
            if (v.size() <= dravo::eriFLOW_PRESSURE) break;
            // Whole intervals only: 100 s at 30 s gives 3. A test shorter than one interval still
            // counts as 1.
            const int intervals = std::max(1, test_.testTime / test_.interval);
            const QString head = r.ResultType() == dravo::ertFlow_Final
                                     ? QStringLiteral("final result")
                                     : QStringLiteral("interval %1 of %2")
                                           .arg(static_cast<int>(v[dravo::eriFLOW_INTERVALNO]))
                                           .arg(intervals);
            return QStringLiteral(
                       "%1: instant %2 ml/h, mean %3 ml/h, min %4 ml/h, max %5 ml/h, volume %6 ml, "
                       "pressure %7 %8")
                .arg(head, Number(v[dravo::eriFLOW_INSTANTFLOW]), Number(v[dravo::eriFLOW_MEANFLOW]),
                     Number(v[dravo::eriFLOW_MINFLOW]), Number(v[dravo::eriFLOW_MAXFLOW]),
                     Number(v[dravo::eriFLOW_CUMULATIVEVOL]), Number(v[dravo::eriFLOW_PRESSURE]), unit);
        }
        case dravo::ertOccl:
            if (v.size() <= dravo::eriOCCL_STOPPRESSURE_MEAN) break;
            // Place %3 appears twice on purpose, as both pressures share the unit.
            return QStringLiteral(
                       "occlusion test %1: alarm pressure %2 %3 after %4, bolus %5 ml, stop pressure %6 %3")
                .arg(static_cast<int>(v[dravo::eriOCCL_TESTNO]))
                .arg(Number(v[dravo::eriOCCL_ALARMPRESSURE_ACTUAL]), unit,
                     Hms(v[dravo::eriOCCL_ALARMTIME_ACTUAL]), Number(v[dravo::eriOCCL_BOLUS_ACTUAL]),
                     Number(v[dravo::eriOCCL_STOPPRESSURE_ACTUAL]));
        default:
            break;
    }
    return {};
}

void RunProgress::Record(const dravo::CDravoResult& r) {
    const QVector<float> v = r.Values();
    switch (r.ResultType()) {
        case dravo::ertFlow_Intermediate:
            // Counts even a record too short to hold a mean, because the elapsed time depends on
            // the number of records.
            ++seconds_;
            if (v.size() > dravo::eriFLOW_INT_PRESSURE) {
                mean_ = v[dravo::eriFLOW_INT_MEANFLOW];
                // Until this is set the status line leaves the mean out, rather than showing the
                // initial 0 as a measurement.
                haveMean_ = true;
            }
            break;
        case dravo::ertFlow:
            if (!v.isEmpty()) interval_ = static_cast<int>(v[dravo::eriFLOW_INTERVALNO]);
            if (v.size() > dravo::eriFLOW_MEANFLOW) {
                mean_ = v[dravo::eriFLOW_MEANFLOW];
                haveMean_ = true;
            }
            break;
        case dravo::ertOccl_Intermediate:
            if (v.size() > dravo::eriOCCL_INT_PRESSURE) {
                occlusionTime_ = v[dravo::eriOCCL_INT_TIME];
                pressure_ = v[dravo::eriOCCL_INT_PRESSURE];
                havePressure_ = true;
            }
            break;
        case dravo::ertOccl:
            ++occlusion_;
            break;
        default:
            break;
    }
    const bool intermediate =
        r.ResultType() == dravo::ertFlow_Intermediate || r.ResultType() == dravo::ertOccl_Intermediate;
    if (out_.json() || verbose_) {
        // Covers the per-second records as well, and bypasses the check for a repeated final
        // record below.
        PrintRecord(out_, r);
    } else if (!intermediate) {
        const QString line = Line(r);
        // Told to stop a test that has just ended, the analyser sends its final record again: a
        // reader is told it once.
        const bool repeated = r.ResultType() == dravo::ertFlow_Final && line == lastFinal_;
        // Must follow the comparison, or every final record would look repeated. Only the text is
        // compared, so a final record with other values is still printed.
        if (r.ResultType() == dravo::ertFlow_Final) lastFinal_ = line;
        if (!line.isEmpty() && !repeated) out_.emitEvent({}, line);
    }
    // Verbose output already prints each record, so no status line is drawn between them.
    if (terminal_ && !verbose_) showStatus();
}

void RunProgress::showStatus() {
    QString text;
    if (test_.series) {
        // Shows the test in progress, one more than those done. After the last of 4 it stays at 4
        // instead of showing 5.
        const int current = std::min(occlusion_ + 1, test_.repeat);
        text = QStringLiteral("%1 occlusion test %2 of %3: %4")
                   .arg(stopping_ ? QStringLiteral("stopping,") : QStringLiteral("occluding,"))
                   .arg(current)
                   .arg(test_.repeat)
                   .arg(Hms(occlusionTime_));
        if (havePressure_)
            text += QStringLiteral(", pressure %1 %2").arg(Number(pressure_), test_.pressureUnit);
    } else {
        // With a delay of 60 s and a test of 600 s the total is 660: at second 90 the phase is
        // measuring and 570 s remain. If records keep coming past the total, Hms holds the
        // remaining time at zero.
        const int total = test_.delay + test_.testTime;
        const QString phase = stopping_                ? QStringLiteral("stopping")
                              : seconds_ < test_.delay ? QStringLiteral("delay")
                                                       : QStringLiteral("measuring");
        text = QStringLiteral("%1: elapsed %2, remaining %3, interval %4 of %5")
                   .arg(phase, Hms(seconds_), Hms(total - seconds_))
                   .arg(interval_)
                   .arg(std::max(1, test_.testTime / test_.interval));
        if (haveMean_) text += QStringLiteral(", mean flow %1 ml/h").arg(Number(mean_));
    }
    out_.progress(text);
}

void RunProgress::Finish() {
    out_.endProgress();
}

}  // namespace tavra::app
