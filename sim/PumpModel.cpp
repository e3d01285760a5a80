#include "PumpModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mtisim {

namespace {

constexpr double kStrokeVolumeMl = 0.05;  // volume moved per roller stroke
constexpr double kFirstHarmonic = 0.30;   // relative amplitude of the stroke pulsation
constexpr double kSecondHarmonic = 0.10;
constexpr double kJitter = 0.015;         // second-to-second variation of the delivered flow
constexpr double kReadingNoise = 0.004;   // analyser's relative reading noise
constexpr double kReadingFloorMl = 2e-6;  // analyser's absolute reading noise per second
constexpr double kRippleMmHg = 2.0;

}  // namespace

PumpModel::PumpModel(unsigned seed) : random_(seed) {}

double PumpModel::strokePeriod() const {
    const double mlPerSecond = std::max(effectiveRate(), 1e-6) / 3600.0;
    return kStrokeVolumeMl / mlPerSecond;
}

// Integral over [0, t] of 1 + a·sin(ωt) + b·cos(2ωt): the pulsation averages out over whole strokes.
double PumpModel::pulsationIntegral(double t) const {
    const double w = 2.0 * std::numbers::pi / strokePeriod();
    return t + kFirstHarmonic / w * (1.0 - std::cos(w * t)) +
           kSecondHarmonic / (2.0 * w) * std::sin(2.0 * w * t);
}

double PumpModel::deliverSecond(double t) {
    const double mean = effectiveRate() / 3600.0;
    const double shape = pulsationIntegral(t + 1.0) - pulsationIntegral(t);
    return std::max(0.0, mean * shape * (1.0 + noise(kJitter)));
}

double PumpModel::measure(double volumeMl) {
    return std::max(0.0, volumeMl * (1.0 + noise(kReadingNoise)) + noise(kReadingFloorMl));
}

double PumpModel::pressureRipple(double t) const {
    return kRippleMmHg * std::sin(2.0 * std::numbers::pi * t / strokePeriod());
}

double PumpModel::noise(double sd) {
    std::normal_distribution<double> dist(0.0, sd);
    return dist(random_);
}

}  // namespace mtisim
