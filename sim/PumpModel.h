#pragma once

#include <random>

namespace mtisim {

// A peristaltic pump as the analyser sees it: the delivered flow pulses once per roller stroke,
// wanders a little from second to second and on average is the set rate off by the pump's error.
class PumpModel {
public:
    explicit PumpModel(unsigned seed);

    void setRate(double mlPerHour) { rate_ = mlPerHour; }
    double rate() const { return rate_; }
    void setErrorPercent(double percent) { errorPercent_ = percent; }
    // Rate the pump really delivers on average, ml/h.
    double effectiveRate() const { return rate_ * (1.0 + errorPercent_ / 100.0); }

    // Volume (ml) delivered during [t, t + 1 s), including stroke pulsation and jitter.
    double deliverSecond(double t);
    // The analyser's reading of a volume: adds its measuring noise.
    double measure(double volumeMl);
    // Pressure ripple (mmHg) the strokes cause at the analyser's sensor at time t.
    double pressureRipple(double t) const;
    // Gaussian noise with the given standard deviation.
    double noise(double sd);

private:
    double strokePeriod() const;
    double pulsationIntegral(double t) const;

    std::mt19937 random_;
    double rate_ = 0.0;
    double errorPercent_ = 0.0;
};

}  // namespace mtisim
