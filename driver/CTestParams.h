#pragma once

#include <QString>

namespace dravo {

// Parameters of one test start and the command text that starts the test.
class CTestParams {
public:
    [[nodiscard]] int TestID() const { return testId_; }
    [[nodiscard]] int InterrogationTime() const { return interrogationTime_; }
    [[nodiscard]] int TestTime() const { return testTime_; }
    [[nodiscard]] int DelayTime() const { return delayTime_; }
    [[nodiscard]] float AlarmLimit() const { return alarmLimit_; }
    [[nodiscard]] float FlowRate() const { return flowRate_; }
    [[nodiscard]] float BackPressure() const { return backPressure_; }
    [[nodiscard]] float ReversingPump() const { return reversingPump_ ? -1.0f : 0.0f; }
    [[nodiscard]] float ReverseDelay() const { return static_cast<float>(reverseDelay_); }

    void SetFlowTestParams(float flowRate, float backPressure, int interrogationTime, int testTime,
                           int delayTime);
    void SetOcclTestParams(float flowRate, float alarmLimit, bool reversingPump = false,
                           int reverseDelay = -1);

    // The start command (SF... or SO...), without channel digit and terminator; empty when no
    // test kind was set.
    [[nodiscard]] QString ToString() const;

    // A number padded to `width` integer digits and cut (not rounded) to `decimals` places,
    // starting from the shortest decimal text of the single-precision value.
    static QString FormatNumber(float value, int width, int decimals);

private:
    int testId_ = 0;
    int interrogationTime_ = 0;
    int testTime_ = 0;
    int delayTime_ = 0;
    float alarmLimit_ = 0;
    float flowRate_ = 0;
    float backPressure_ = 0;
    bool reversingPump_ = false;
    int reverseDelay_ = 0;
};

}  // namespace dravo
