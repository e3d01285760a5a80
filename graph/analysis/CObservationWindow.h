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
    [[nodiscard]] float Min() const { return Cached(minSum_, min_); }
    [[nodiscard]] float Max() const { return Cached(maxSum_, max_); }
    [[nodiscard]] std::int32_t Length() const { return length_; }
    [[nodiscard]] std::int32_t Count() const { return count_; }

    void Setup(std::int32_t length, std::int32_t dT, float setRate);
    void Reset();

    // The caller feeds every index from `start` upwards once and in order.
    void AddSample(std::span<const float> samples, std::int32_t index, std::int32_t start) {
        Feed(samples.data(), samples[static_cast<std::size_t>(index)], index, start);
    }
    // AddSample with the new sample already read (the curve reads it once for all its windows).
    void Feed(const float* samples, float value, std::int32_t index, std::int32_t start) {
        float sum = sum_ + value;
        const std::int32_t filledAt = start + count_ - 1;
        if (index > filledAt) {
            sum -= samples[index - count_];
            minSum_ = sum < minSum_ ? sum : minSum_;
            maxSum_ = sum > maxSum_ ? sum : maxSum_;
        } else if (index == filledAt) {
            minSum_ = maxSum_ = sum;
        }
        sum_ = sum;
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
        if (!cache.valid || cache.sum != sum) {
            cache.value = PercentError(sum);
            cache.sum = sum;
            cache.valid = true;
        }
        return cache.value;
    }
    [[nodiscard]] float PercentError(float sum) const;

    std::int32_t length_ = 0;
    std::int32_t count_ = 0;
    float setRate_ = 0;
    float sum_ = 0;
    float minSum_ = 0;
    float maxSum_ = 0;
    mutable Percentage min_;
    mutable Percentage max_;
};

}  // namespace dravo
