#pragma once

#include "CObservationWindow.h"
#include "CTrumpetCurveRange.h"
#include "TrumpetTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dravo {

class CTrumpetCurveSetting;

// The observation windows of one trumpet-curve setting, fed one sample at a time, and the
// analysis range that decides which samples count.
class CTrumpetCurve {
public:
    [[nodiscard]] std::int32_t WindowCount() const { return static_cast<std::int32_t>(windows_.size()); }
    // Window i, 1 <= i <= WindowCount.
    // Inline: a live graph asks for every window after each sample.
    [[nodiscard]] const CObservationWindow& Window(std::int32_t i) const {
        if (i < 1 || i > WindowCount()) NoSuchWindow();
        return windows_[static_cast<std::size_t>(i - 1)];
    }
    [[nodiscard]] std::int32_t LastWindowLength() const { return lastWindowLength_; }
    [[nodiscard]] const std::shared_ptr<CTrumpetCurveSetting>& Setting() const { return setting_; }
    [[nodiscard]] CTrumpetCurveRange& Range() { return range_; }
    [[nodiscard]] const CTrumpetCurveRange& Range() const { return range_; }
    [[nodiscard]] std::int16_t dT() const { return dT_; }
    // What the windows were built to average, taken from the setting when they were built: the
    // setting may be edited afterwards, and the windows hold what they were fed.
    [[nodiscard]] ETCSource Source() const { return source_; }

    // Builds the windows anew; the range is kept. Ends quietly at the first failure.
    void Initialize(float setRate, std::int16_t dT, std::shared_ptr<CTrumpetCurveSetting> setting);
    void AddSample(std::span<const float> samples, std::int32_t index) {
        if (!range_.IsApplicable(index, dT_)) return;
        const std::int32_t start = range_.IsEmpty() ? 0 : range_.StartDT(dT_);
        const float value = samples[static_cast<std::size_t>(index)];
        gapsFed_ = gapsFed_ || value != value;
        if (!gapsFed_) [[likely]] {
            for (CObservationWindow& w : windows_)
                w.FeedAvailable(samples.data(), value, index, start);
        } else {
            for (CObservationWindow& w : windows_)
                w.Feed(samples.data(), value, index, start);
        }
    }
    void Reset();

private:
    [[noreturn]] static void NoSuchWindow();

    std::vector<CObservationWindow> windows_;
    std::shared_ptr<CTrumpetCurveSetting> setting_;
    std::int32_t lastWindowLength_ = 0;
    CTrumpetCurveRange range_;
    std::int16_t dT_ = 0;
    ETCSource source_ = etsInstantFlow;
    bool gapsFed_ = false;  // an unavailable sample was fed since the windows were last emptied
};

}  // namespace dravo
