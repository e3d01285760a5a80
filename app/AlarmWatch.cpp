#include "AlarmWatch.h"

#include "tavra/PressureUnit.h"

#include <algorithm>
#include <cmath>

namespace tavra::app {

double AlarmWatch::MmHgPer(int unit) {
    return MmHgPerUnit(unit).value_or(0.0);
}

void AlarmWatch::Reset() {
    *this = AlarmWatch();
}

double AlarmWatch::margin() const {
    return std::max({kNoiseMmHg, 1.5 * quantum_, 0.01 * (high_ - base_)});
}

double AlarmWatch::HoldSeconds() const {
    const double rose = high_ - base_;
    const double took = highTime_ - baseTime_;
    if (rose <= 0 || took <= 0) return kMinHoldSeconds;
    // Three times as long as the pump needed to climb one margin at its own pace.
    const double rate = rose / took;
    return std::clamp(3.0 * margin() / rate, kMinHoldSeconds, kMaxHoldSeconds);
}

bool AlarmWatch::Add(double seconds, double pressure, int unit) {
    if (alarmed_) return true;
    const double per = MmHgPer(unit);
    if (per <= 0 || !std::isfinite(pressure) || !std::isfinite(seconds)) return false;
    const double p = pressure * per;
    if (!started_) {
        started_ = true;
        base_ = high_ = last_ = p;
        baseTime_ = highTime_ = seconds;
        return false;
    }
    const double step = std::fabs(p - last_);
    if (step > 0 && (quantum_ == 0 || step < quantum_)) quantum_ = step;
    last_ = p;
    if (p < base_ && high_ - base_ < kMeaningfulRiseMmHg) {
        // Still falling from what the last occlusion left (or not yet rising): the build-up starts
        // from the lowest pressure.
        base_ = high_ = p;
        baseTime_ = highTime_ = seconds;
        return false;
    }
    if (p > high_ + margin()) {
        high_ = p;
        highTime_ = seconds;
        return false;
    }
    alarmed_ = high_ - base_ >= kMeaningfulRiseMmHg && seconds - highTime_ >= HoldSeconds();
    return alarmed_;
}

}  // namespace tavra::app
