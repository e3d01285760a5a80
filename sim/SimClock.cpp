/*
 * Computes simulated time as a straight line from the last anchor, with the scale as its slope.
 */
#include "SimClock.h"

#include <algorithm>
#include <cmath>

namespace mtisim {

SimClock::SimClock() {
    real_.start();
}

double SimClock::now() const {
    return anchorSim_ + (real_.nsecsElapsed() - anchorRealNs_) * 1e-9 * scale_;
}

void SimClock::setScale(double simSecondsPerRealSecond) {
    if (!(simSecondsPerRealSecond > 0.0)) return;
    // Must be read under the old scale, or simulated time would jump.
    anchorSim_ = now();
    anchorRealNs_ = real_.nsecsElapsed();
    scale_ = simSecondsPerRealSecond;
}

int SimClock::realMsUntil(double t) const {
    const double ms = (t - now()) / scale_ * 1000.0;
    // Rounds up so that a wait doesn't end before `t`.
    return static_cast<int>(std::clamp(std::ceil(ms), 0.0, 24.0 * 3600.0 * 1000.0));
}

}  // namespace mtisim
