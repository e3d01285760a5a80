/*
 * Models an occlusion as pressure over time, with a closed formula for each phase instead of small
 * integration steps. start() begins the build-up, updatePhase() turns it into an alarm at the
 * threshold, and openClamp() starts the release. advanceTo() emits a reading for each whole second
 * since the start and adds the result once the release has lasted long enough. Pressures stay in
 * mmHg until printed, and the series figures outlive start() and stop() until resetSeries().
 */
#include "OcclusionTest.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Number.h"
#include "PressureUnit.h"
#include "Wire.h"

namespace mtisim {

namespace {

constexpr double kComplianceMlPerMmHg = 0.0008;  // pump set and analyser line together
constexpr double kAlarmScatter = 0.02;  // the pump's alarm point varies from one occlusion to the next
constexpr double kHoldCreep = 0.03;     // the held pressure sags this much as the tubing creeps
constexpr double kHoldCreepSeconds = 20.0;
constexpr double kReversedFraction = 0.25;  // a reversing pump takes the pressure down to this fraction
constexpr double kReverseSeconds = 1.0;
constexpr double kReleaseSeconds = 0.6;  // time constant of the pressure falling through the open clamp
constexpr double kReleaseDuration = 2.0;
constexpr double kOcclusionNoiseMmHg = 0.5;
constexpr double kBolusNoise = 0.03;
constexpr int kTimeDecimals = 1;
constexpr int kBolusDecimals = 3;

}  // namespace

// "F100P-50R1D5" gives rate 100, limit -50 and a reversal after 5 seconds. The sign is required,
// and a negative delay counts as 0.
std::optional<OcclusionTest::Params> OcclusionTest::Params::parse(const QString& data) {
    static const QRegularExpression re(
        QStringLiteral(R"(^F(\d+(?:\.\d*)?)P([+-])(\d+(?:\.\d*)?)R([01])(?:D(-?\d+))?$)"));
    const auto m = re.match(data);
    if (!m.hasMatch()) return std::nullopt;
    Params p;
    p.rate = m.captured(1).toDouble();
    p.alarmLimit = m.captured(3).toDouble() * (m.captured(2) == u'-' ? -1.0 : 1.0);
    p.reversing = m.captured(4) == u'1';
    const bool hasDelay = m.capturedLength(5) > 0;
    if (hasDelay != p.reversing) return std::nullopt;  // the delay goes with a reversing pump only
    p.reverseDelay = hasDelay ? std::max(0, m.captured(5).toInt()) : 0;
    return p;
}

OcclusionTest::OcclusionTest(unsigned seed) : pump_(seed) {}

void OcclusionTest::start(const Params& params, double alarmLimitMmHg, double now) {
    params_ = params;
    pump_.setRate(params.rate);
    alarmLimitMmHg_ = alarmLimitMmHg;
    // Read before beginOcclusion() overwrites the phase and times it depends on. A restart while
    // running continues from the remaining pressure.
    const double residual = running_ ? pressureAt(now) : 0.0;
    running_ = true;
    tickOrigin_ = now;
    ticksDone_ = 0;
    beginOcclusion(now, residual);
}

void OcclusionTest::beginOcclusion(double now, double startPressure) {
    phase_ = Phase::BuildingUp;
    occlusionStart_ = now;
    startPressure_ = startPressure;
    // Flow divided by compliance gives the pressure rise: 100 ml/h is 0.0278 ml/s, or about 34.7
    // mmHg per second. A negative rate counts as no flow.
    slope_ = std::max(pump_.effectiveRate(), 0.0) / 3600.0 / kComplianceMlPerMmHg;
    threshold_ = pumpAlarmMmHg_ * (1.0 + pump_.noise(kAlarmScatter));
    if (alarmLimitMmHg_ > 0.0) threshold_ = std::min(threshold_, alarmLimitMmHg_);
    // Keeps the time to the alarm from going negative. With a limit of 300 and a remaining
    // pressure of 350 the threshold becomes 350 and the alarm comes at once.
    threshold_ = std::max(threshold_, startPressure);
    alarmTime_ = alarmPressure_ = stopPressure_ = bolus_ = 0.0;
}

void OcclusionTest::updatePhase(double t) {
    if (phase_ != Phase::BuildingUp || slope_ <= 0.0) return;
    const double alarmAt = (threshold_ - startPressure_) / slope_;
    if (t - occlusionStart_ < alarmAt) return;
    phase_ = Phase::Alarmed;
    alarmTime_ = alarmAt;
    alarmPressure_ = threshold_;
}

// Both factors start at 1, so the curve has no jump. An alarm at 500 sags towards 485, and a
// reversing pump then takes it towards a quarter of that, about 121.
double OcclusionTest::holdPressure(double t) const {
    const double held = t - occlusionStart_ - alarmTime_;
    double p = alarmPressure_ * (1.0 - kHoldCreep + kHoldCreep * std::exp(-held / kHoldCreepSeconds));
    const double reversed = held - params_.reverseDelay;
    if (params_.reversing && reversed > 0.0)
        p *= kReversedFraction + (1.0 - kReversedFraction) * std::exp(-reversed / kReverseSeconds);
    return p;
}

// Evaluates the current phase without switching it, which is why intermediateLine() and
// openClamp() call updatePhase() first.
double OcclusionTest::pressureAt(double t) const {
    switch (phase_) {
        case Phase::BuildingUp:
            return startPressure_ + slope_ * (t - occlusionStart_);
        case Phase::Alarmed:
            return holdPressure(t);
        case Phase::Releasing:
        case Phase::Relieved:
            return stopPressure_ * std::exp(-(t - clampTime_) / kReleaseSeconds);
    }
    return 0.0;
}

double OcclusionTest::nextEventTime() const {
    // Counted from the origin, so rounding errors do not add up from tick to tick.
    return running_ ? tickOrigin_ + ticksDone_ + 1 : std::numeric_limits<double>::infinity();
}

QStringList OcclusionTest::advanceTo(double now, int unit) {
    QStringList lines;
    while (running_ && nextEventTime() <= now) {
        ++ticksDone_;
        const double t = tickOrigin_ + ticksDone_;
        lines << intermediateLine(t, unit);
        // Needs a whole tick: a clamp opened 7.3 s after the start gives its result at 10 s,
        // behind that second's reading.
        if (phase_ == Phase::Releasing && t - clampTime_ >= kReleaseDuration) {
            recordInSeries();
            lines << resultLine(unit);
            // The clamp stays open: nothing builds up again before the next start.
            phase_ = Phase::Relieved;
        }
    }
    return lines;
}

void OcclusionTest::openClamp(double now) {
    // A second opening must not restart the release or replace the stop pressure.
    if (!running_ || phase_ == Phase::Releasing || phase_ == Phase::Relieved) return;
    updatePhase(now);
    if (phase_ == Phase::BuildingUp) {
        // Opened before the pump alarmed: the occlusion ends at whatever it reached.
        alarmTime_ = now - occlusionStart_;
        alarmPressure_ = pressureAt(now);
    }
    // Has to be read before the phase changes, because the release formula starts from
    // stopPressure_ itself.
    stopPressure_ = pressureAt(now);
    // The volume stored in the tubing: 500 mmHg times 0.0008 is 0.4 ml before noise.
    bolus_ = std::max(0.0, kComplianceMlPerMmHg * stopPressure_ * (1.0 + pump_.noise(kBolusNoise)));
    phase_ = Phase::Releasing;
    clampTime_ = now;
}

// Counted when the result goes out, so a reset while the clamp is open starts the series with it.
void OcclusionTest::recordInSeries() {
    ++count_;
    // The first result of a series is taken as it is instead of being compared with an older
    // maximum.
    maxAlarmPressure_ = count_ == 1 ? alarmPressure_ : std::max(maxAlarmPressure_, alarmPressure_);
    maxAlarmTime_ = count_ == 1 ? alarmTime_ : std::max(maxAlarmTime_, alarmTime_);
    maxBolus_ = count_ == 1 ? bolus_ : std::max(maxBolus_, bolus_);
    maxStopPressure_ = count_ == 1 ? stopPressure_ : std::max(maxStopPressure_, stopPressure_);
    sumAlarmPressure_ += alarmPressure_;
    sumAlarmTime_ += alarmTime_;
    sumBolus_ += bolus_;
    sumStopPressure_ += stopPressure_;
}

// Leaves the current occlusion running; its result then counts as number 1.
void OcclusionTest::resetSeries() {
    count_ = 0;
    maxAlarmPressure_ = sumAlarmPressure_ = maxAlarmTime_ = sumAlarmTime_ = 0.0;
    maxBolus_ = sumBolus_ = maxStopPressure_ = sumStopPressure_ = 0.0;
}

// An occlusion stopped before its release is complete yields a last reading but no result, and
// does not enter the series.
QStringList OcclusionTest::stop(double now, int unit) {
    QStringList lines;
    if (!running_) return lines;
    lines << intermediateLine(now, unit) << QString(wire::kOcclusionEnd);
    running_ = false;
    return lines;
}

QString OcclusionTest::intermediateLine(double t, int unit) {
    updatePhase(t);
    const double p = std::max(0.0, pressureAt(t) + pump_.noise(kOcclusionNoiseMmHg));
    // The small addition keeps a whole second stored as 6.9999999999 from being printed as 6.
    const int elapsed = static_cast<int>(std::floor(t - occlusionStart_ + 1e-9));
    return wire::kOcclusionIntermediate + QStringLiteral("T") + QString::number(elapsed) +
           QStringLiteral("P") + PressureUnit::format(p, unit);
}

QString OcclusionTest::resultLine(int unit) const {
    // Avoids dividing by zero for an empty series. The caller records the occlusion first, so the
    // averages include it.
    const double n = std::max(count_, 1);
    auto pressure = [unit](double mmHg) { return PressureUnit::format(mmHg, unit); };
    auto seconds = [](double s) { return Number::fixed(s, kTimeDecimals); };
    auto ml = [](double v) { return Number::fixed(v, kBolusDecimals); };
    return wire::kOcclusionResult + QStringLiteral("N") + QString::number(count_) + QStringLiteral("P") +
           pressure(alarmPressure_) + QStringLiteral("PX") + pressure(maxAlarmPressure_) +
           QStringLiteral("PA") + pressure(sumAlarmPressure_ / n) + QStringLiteral("T") +
           seconds(alarmTime_) + QStringLiteral("TX") + seconds(maxAlarmTime_) + QStringLiteral("TA") +
           seconds(sumAlarmTime_ / n) + QStringLiteral("V") + ml(bolus_) + QStringLiteral("VX") +
           ml(maxBolus_) + QStringLiteral("VA") + ml(sumBolus_ / n) + QStringLiteral("PS") +
           pressure(stopPressure_) + QStringLiteral("PSX") + pressure(maxStopPressure_) +
           QStringLiteral("PSA") + pressure(sumStopPressure_ / n);
}

}  // namespace mtisim
