#include "CObservationWindow.h"

#include "tavra/Platform.h"

#include <stdexcept>

namespace dravo {

void CObservationWindow::Setup(std::int32_t length, std::int32_t dT, float setRate) {
    // A negative count would make AddSample read beyond the samples.
    if (dT <= 0 || length < 0) throw std::domain_error("window needs a positive interval and length");
    length_ = length;
    setRate_ = setRate;
    count_ = length / dT;
    min_ = max_ = {};  // the percentages depend on count and set rate too
    Reset();
}

void CObservationWindow::Reset() {
    sum_ = 0;
    minSum_ = 0;
    maxSum_ = 0;
    gaps_ = 0;
    seen_ = false;
    gapsSeen_ = false;
}

void CObservationWindow::NoExtremes() {
    throw std::domain_error("window never held a full run of available samples");
}

// Two roundings to 4 decimals: first the deviation in ml/h (kept as a 32-bit float), then the
// relative error, so that the percentage has at most two decimals.
float CObservationWindow::PercentError(float sum) const {
    if (count_ == 0 || setRate_ == 0) throw std::domain_error("window without samples or set rate");
    const double r = setRate_;
    const float d = static_cast<float>(tavra::Round4(static_cast<double>(sum) / count_ - r));
    const double e = tavra::Round4(d / r);
    return static_cast<float>(e * 100);
}

}  // namespace dravo
