#pragma once

#include <QStringList>
#include <optional>

#include "PumpModel.h"

namespace mtisim {

// An occlusion test on one channel. The analyser closes the line, the pump builds up pressure until
// it alarms and then holds it; opening the clamp releases a bolus and, once the pressure has fallen,
// the occlusion result is sent and the next occlusion builds up. Results carry maxima and means over
// the series since the last reset. Times are simulated seconds, pressures mmHg inside.
class OcclusionTest {
public:
    struct Params {
        double rate = 0.0;        // ml/h
        double alarmLimit = 0.0;  // in the analyser's pressure unit when the test started; 0 = none
        bool reversing = false;
        int reverseDelay = 0;  // s

        static std::optional<Params> parse(const QString& data);
    };

    explicit OcclusionTest(unsigned seed);

    PumpModel& pump() { return pump_; }
    void setPumpAlarmPressure(double mmHg) { pumpAlarmMmHg_ = mmHg; }

    // Starts a test, or the next occlusion of a running series.
    void start(const Params& params, double alarmLimitMmHg, double now);
    bool running() const { return running_; }
    double nextEventTime() const;
    QStringList advanceTo(double now, int unit);
    void openClamp(double now);
    void resetSeries();
    // The stop sequence: the pending intermediate line and the end marker; the test ends.
    QStringList stop(double now, int unit);

private:
    // Relieved: after a result the clamp stays open and the line pressure falls away until the next start.
    enum class Phase { BuildingUp, Alarmed, Releasing, Relieved };

    void beginOcclusion(double now, double startPressure);
    void updatePhase(double t);
    void recordInSeries();
    double pressureAt(double t) const;
    double holdPressure(double t) const;
    QString intermediateLine(double t, int unit);
    QString resultLine(int unit) const;

    PumpModel pump_;
    Params params_;
    double pumpAlarmMmHg_ = 500.0;
    double alarmLimitMmHg_ = 0.0;
    bool running_ = false;
    double tickOrigin_ = 0.0;
    int ticksDone_ = 0;

    // Current occlusion.
    Phase phase_ = Phase::BuildingUp;
    double occlusionStart_ = 0.0;
    double startPressure_ = 0.0;
    double slope_ = 0.0;  // mmHg/s while building up
    double threshold_ = 0.0;
    double alarmTime_ = 0.0;  // since the occlusion started
    double alarmPressure_ = 0.0;
    double clampTime_ = 0.0;
    double stopPressure_ = 0.0;
    double bolus_ = 0.0;

    // Series since the last reset.
    int count_ = 0;
    double maxAlarmPressure_ = 0.0, sumAlarmPressure_ = 0.0;
    double maxAlarmTime_ = 0.0, sumAlarmTime_ = 0.0;
    double maxBolus_ = 0.0, sumBolus_ = 0.0;
    double maxStopPressure_ = 0.0, sumStopPressure_ = 0.0;
};

}  // namespace mtisim
