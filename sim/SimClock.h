#pragma once

#include <QElapsedTimer>

namespace mtisim {

// Simulated time in seconds: runs `scale` times as fast as real time; changing the scale keeps
// the simulated time continuous.
class SimClock {
public:
    SimClock();

    double now() const;
    double scale() const { return scale_; }
    void setScale(double simSecondsPerRealSecond);
    // Real milliseconds until simulated time `t` (0 when it has passed).
    int realMsUntil(double t) const;

private:
    QElapsedTimer real_;
    double anchorSim_ = 0.0;
    qint64 anchorRealNs_ = 0;
    double scale_ = 1.0;
};

}  // namespace mtisim
