#pragma once

namespace tavra::app {

// Tells from an occlusion's live pressure when the pump has raised its alarm: the line pressure has
// built up by a meaningful amount and then stopped rising for a while that scales with how fast it
// rose, so that a slow pump is waited for as long as it needs and a fast one is not kept waiting.
// Decided in mmHg whatever unit the analyser reports in; time is the analyser's own.
class AlarmWatch {
public:
    // Least build-up that counts as an occlusion (mmHg): a residual pressure sagging or noise never
    // reaches it.
    static constexpr double kMeaningfulRiseMmHg = 40.0;
    // A reading is a new high only when it beats the last one by this much (mmHg) at least.
    static constexpr double kNoiseMmHg = 2.0;
    // Bounds of the time the pressure must stay below a new high (s).
    static constexpr double kMinHoldSeconds = 5.0;
    static constexpr double kMaxHoldSeconds = 180.0;

    // mmHg per reading in a pressure unit (1 mmHg ... 8 PSI); 0 for an unknown code.
    static double MmHgPer(int unit);

    // A new occlusion begins.
    void Reset();
    // One live reading: analyser seconds since the occlusion began and the pressure as the analyser
    // labels it. True once the alarm is recognised (and from then on).
    bool Add(double seconds, double pressure, int unit);

    [[nodiscard]] bool Alarmed() const { return alarmed_; }
    // The build-up so far (mmHg), and the time a stall must last to count as the alarm (s).
    [[nodiscard]] double RiseMmHg() const { return started_ ? high_ - base_ : 0.0; }
    [[nodiscard]] double HoldSeconds() const;

private:
    [[nodiscard]] double margin() const;

    bool started_ = false;
    bool alarmed_ = false;
    double base_ = 0, baseTime_ = 0;  // lowest pressure, where the build-up starts
    double high_ = 0, highTime_ = 0;  // last meaningful new high
    double last_ = 0;
    double quantum_ = 0;  // smallest step between readings seen: the analyser's resolution
};

}  // namespace tavra::app
