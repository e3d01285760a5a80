/*
 * Simulates a flow test one second at a time and produces the lines an analyser would send. start
 * clears the counters, then advanceTo catches up with the given time, measuring each due second
 * and adding its lines, until the test time is reached or stop ends it early. Two sets of sums run
 * side by side, one for the whole test and one for the current interval. Pressures are kept in
 * mmHg and converted to the caller's unit when a line is written.
 */
#include "FlowTest.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "Number.h"
#include "PressureUnit.h"
#include "Wire.h"

namespace mtisim {

namespace {

constexpr int kFlowDecimals = 3;
constexpr int kVolumeDecimals = 4;
constexpr double kPressureNoiseMmHg = 0.3;

}  // namespace

// The sign of the pressure is required, and I, T and D take whole numbers: "F100P-20I60T300D10"
// gives rate 100, back pressure -20, interrogation 60, test time 300 and delay 10.
std::optional<FlowTest::Params> FlowTest::Params::parse(const QString& data) {
    static const QRegularExpression re(
        QStringLiteral(R"(^F(\d+(?:\.\d*)?)P([+-])(\d+(?:\.\d*)?)I(\d+)T(\d+)D(\d+)$)"));
    const auto m = re.match(data);
    if (!m.hasMatch()) return std::nullopt;
    Params p;
    p.rate = m.captured(1).toDouble();
    p.backPressure = m.captured(3).toDouble() * (m.captured(2) == u'-' ? -1.0 : 1.0);
    p.interrogation = m.captured(4).toInt();
    p.testTime = m.captured(5).toInt();
    p.delay = m.captured(6).toInt();
    // advanceTo divides by the interrogation time, so it must not be 0. toInt yields 0 for a
    // number too large for int, so such an interrogation or test time is refused here as well.
    if (p.interrogation < 1 || p.testTime < 1) return std::nullopt;
    return p;
}

FlowTest::FlowTest(unsigned seed) : pump_(seed) {}

// The back pressure comes separately in mmHg because the one in params is in the analyser's unit.
// The setting for unavailable seconds survives a restart.
void FlowTest::start(const Params& params, double backPressureMmHg, double now) {
    params_ = params;
    pump_.setRate(params.rate);
    backPressureMmHg_ = backPressureMmHg;
    pressureMmHg_ = backPressureMmHg;
    startTime_ = now;
    secondsDone_ = 0;
    volume_ = 0.0;
    lastReading_ = 0.0;
    lastAvailable_ = false;
    max_ = min_ = 0.0;
    anyReading_ = false;
    intervalsSent_ = 0;
    intervalVolume_ = intervalMax_ = intervalMin_ = 0.0;
    intervalAnyReading_ = false;
    running_ = true;
}

// A test started at 10 has its first line due at 11. Infinity makes the loop in advanceTo end when
// no test runs.
double FlowTest::nextEventTime() const {
    return running_ ? startTime_ + secondsDone_ + 1 : std::numeric_limits<double>::infinity();
}

void FlowTest::measureNextSecond() {
    const double t = secondsDone_;  // pump time of the second being measured
    ++secondsDone_;
    pressureMmHg_ = backPressureMmHg_ + pump_.pressureRipple(t + 1.0) + pump_.noise(kPressureNoiseMmHg);
    // With a delay of 5, the first five seconds move the pressure alone and the sixth is the first
    // one measured.
    const int measured = secondsDone_ - params_.delay;
    if (measured <= 0) return;

    const double volume = pump_.measure(pump_.deliverSecond(t));
    // From the volume of one second to a rate per hour: 0.01 ml gives 36 ml/h.
    const double reading = volume * 3600.0;
    lastAvailable_ = measured > unavailableSeconds_;
    lastReading_ = reading;
    volume_ += volume;
    intervalVolume_ += volume;
    // The volume above counts even while no reading is available; the extremes do not. The first
    // available reading seeds both, as a minimum started at 0 would never rise.
    if (lastAvailable_) {
        intervalMax_ = intervalAnyReading_ ? std::max(intervalMax_, reading) : reading;
        intervalMin_ = intervalAnyReading_ ? std::min(intervalMin_, reading) : reading;
        intervalAnyReading_ = true;
        max_ = anyReading_ ? std::max(max_, reading) : reading;
        min_ = anyReading_ ? std::min(min_, reading) : reading;
        anyReading_ = true;
    }
}

QStringList FlowTest::advanceTo(double now, int unit) {
    QStringList lines;
    // A jump of several seconds yields the lines of every second passed, in order: intermediate,
    // then interval, then final.
    while (running_ && nextEventTime() <= now) {
        measureNextSecond();
        lines << intermediateLine(unit);
        const int measured = secondsDone_ - params_.delay;
        // An unfinished interval gets no line of its own. With 60 s intervals and a 90 s test, the
        // last 30 s count in the final line alone.
        if (measured > 0 && measured % params_.interrogation == 0) {
            ++intervalsSent_;
            lines << resultLine(wire::kFlowInterval, intervalsSent_, intervalMax_, intervalMin_,
                                intervalVolume_ * 3600.0 / params_.interrogation, intervalAnyReading_, unit);
            intervalVolume_ = intervalMax_ = intervalMin_ = 0.0;
            intervalAnyReading_ = false;
        }
        if (measured >= params_.testTime) {
            running_ = false;
            lines << finalLine(unit);
        }
    }
    return lines;
}

// Measures no further second: both lines describe the state after the last one. Without a running
// test the list is empty.
QStringList FlowTest::stop(int unit) {
    QStringList lines;
    if (!running_) return lines;
    running_ = false;
    lines << intermediateLine(unit) << finalLine(unit);
    return lines;
}

QString FlowTest::finalLine(int unit) const {
    // A stop during the delay leaves nothing measured, and clamping to 0 avoids a negative count
    // and a division by 0.
    const int measured = std::max(0, secondsDone_ - params_.delay);
    return resultLine(wire::kFlowFinal, intervalsSent_, max_, min_,
                      measured > 0 ? volume_ * 3600.0 / measured : 0.0, anyReading_, unit);
}

QString FlowTest::flowText(double flow, bool available) const {
    return available ? Number::fixed(flow, kFlowDecimals)
                     : QString::number(static_cast<int>(wire::kUnavailable));
}

QString FlowTest::pressureText(int unit) const {
    return PressureUnit::format(pressureMmHg_, unit);
}

QString FlowTest::intermediateLine(int unit) const {
    const int measured = secondsDone_ - params_.delay;
    const double mean = measured > 0 ? volume_ * 3600.0 / measured : 0.0;
    // During the delay a mean of 0 is sent as a real value; the unavailable mark covers just the
    // first seconds of measuring.
    const bool available = measured <= 0 || measured > unavailableSeconds_;
    return wire::kFlowIntermediate + QStringLiteral("F") + flowText(mean, available) + QStringLiteral("V") +
           Number::fixed(volume_, kVolumeDecimals) + QStringLiteral("P") + pressureText(unit);
}

// The extremes and the mean belong to the interval or to the whole test, as the caller passes
// them, but V is the volume since measuring began in both kinds of line.
QString FlowTest::resultLine(QLatin1StringView code, int number, double maxFlow, double minFlow,
                             double meanFlow, bool any, int unit) const {
    const bool measured = secondsDone_ > params_.delay;
    return code + QStringLiteral("N") + QString::number(number) + QStringLiteral("F") +
           flowText(lastReading_, measured && lastAvailable_) + QStringLiteral("FX") +
           flowText(maxFlow, any) + QStringLiteral("FN") + flowText(minFlow, any) + QStringLiteral("FA") +
           flowText(meanFlow, measured) + QStringLiteral("V") + Number::fixed(volume_, kVolumeDecimals) +
           QStringLiteral("P") + pressureText(unit);
}

}  // namespace mtisim
