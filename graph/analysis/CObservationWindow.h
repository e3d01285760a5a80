#pragma once

#include <cstdint>
#include <span>

namespace dravo {

// One observation window of a trumpet curve: a running 32-bit sum over its last `Count` samples
// and the smallest and largest full-window sums seen.
class CObservationWindow {
public:
    // Smallest and largest window mean as percentage error of the set rate, to 0.01 %. A window
    // with no samples per window or a set rate of 0 has no percentage: std::domain_error.
    // A window that met unavailable samples and never held a full run without one has no
    // extremes: std::domain_error. (Before it is first filled, a window without gaps reads as a
    // sum of 0, as it always has; callers look at HasExtremes or the count first.)
    [[nodiscard]] float Min() const { return Cached(minSum_, min_); }
    [[nodiscard]] float Max() const { return Cached(maxSum_, max_); }
    // At least one position of the window held only available samples.
    [[nodiscard]] bool HasExtremes() const { return seen_; }
    [[nodiscard]] std::int32_t Length() const { return length_; }
    [[nodiscard]] std::int32_t Count() const { return count_; }

    void Setup(std::int32_t length, std::int32_t dT, float setRate);
    void Reset();

    // The caller feeds every index from `start` upwards once and in order.
    void AddSample(std::span<const float> samples, std::int32_t index, std::int32_t start) {
        Feed(samples.data(), samples[static_cast<std::size_t>(index)], index, start);
    }
    // Feed for a stream without unavailable samples so far: the hot path of a live graph.
    void FeedAvailable(const float* samples, float value, std::int32_t index, std::int32_t start) {
        float sum = sum_ + value;
        const std::int32_t filledAt = start + count_ - 1;
        if (index > filledAt) {
            sum -= samples[index - count_];
            minSum_ = sum < minSum_ ? sum : minSum_;
            maxSum_ = sum > maxSum_ ? sum : maxSum_;
        } else if (index == filledAt) {
            minSum_ = maxSum_ = sum;
            seen_ = true;
        }
        sum_ = sum;
    }
    // AddSample with the new sample already read (the curve reads it once for all its windows).
    // An unavailable sample (NaN: the analyser could not measure) adds nothing to the sum, and a
    // position of the window that holds one is no measurement of the flow: it sets no extreme.
    void Feed(const float* samples, float value, std::int32_t index, std::int32_t start) {
        if (count_ <= 0) return;  // never fills
        if (value == value) [[likely]] {
            sum_ += value;
        } else {
            ++gaps_;
            gapsSeen_ = true;
        }
        const std::int32_t filledAt = start + count_ - 1;
        if (index < filledAt) return;
        if (index > filledAt) {
            const float leaving = samples[index - count_];
            if (leaving == leaving) [[likely]] {
                sum_ -= leaving;
            } else {
                --gaps_;
            }
        }
        if (gaps_ != 0) return;
        if (seen_) [[likely]] {
            minSum_ = sum_ < minSum_ ? sum_ : minSum_;
            maxSum_ = sum_ > maxSum_ ? sum_ : maxSum_;
        } else {
            minSum_ = maxSum_ = sum_;
            seen_ = true;
        }
    }

private:
    // A live graph asks for every window's percentages after each sample, while the extremes
    // change seldom: the last answer is kept with the sum it was computed from.
    struct Percentage {
        float sum = 0;
        float value = 0;
        bool valid = false;
    };
    [[nodiscard]] float Cached(float sum, Percentage& cache) const {
        if (!seen_ && gapsSeen_) NoExtremes();
        if (!cache.valid || cache.sum != sum) {
            cache.value = PercentError(sum);
            cache.sum = sum;
            cache.valid = true;
        }
        return cache.value;
    }
    [[nodiscard]] float PercentError(float sum) const;
    [[noreturn]] static void NoExtremes();

    std::int32_t length_ = 0;
    std::int32_t count_ = 0;
    float setRate_ = 0;
    float sum_ = 0;
    float minSum_ = 0;
    float maxSum_ = 0;
    std::int32_t gaps_ = 0;  // unavailable samples in the window's current position
    bool seen_ = false;
    bool gapsSeen_ = false;
    mutable Percentage min_;
    mutable Percentage max_;
};

}  // namespace dravo
