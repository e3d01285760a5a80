#pragma once

#include <QStringList>
#include <optional>

#include "PumpModel.h"

namespace mtisim {

// A flow (volumetric) test on one channel: nothing is measured during the delay, then once per
// second an intermediate line, every interrogation time an interval line and at the end of the test
// time the final line. Times are simulated seconds.
class FlowTest {
public:
    struct Params {
        double rate = 0.0;          // ml/h
        double backPressure = 0.0;  // in the analyser's pressure unit when the test started
        int interrogation = 1;      // s
        int testTime = 0;           // s
        int delay = 0;              // s

        static std::optional<Params> parse(const QString& data);
    };

    explicit FlowTest(unsigned seed);

    PumpModel& pump() { return pump_; }
    // The first `seconds` seconds of measuring give no instant flow reading (sent as 9999).
    void setUnavailableSeconds(int seconds) { unavailableSeconds_ = seconds; }

    void start(const Params& params, double backPressureMmHg, double now);
    bool running() const { return running_; }
    // When the next line is due, or infinity when none is.
    double nextEventTime() const;
    // Every line due up to `now`, pressures in unit `unit`.
    QStringList advanceTo(double now, int unit);
    // The stop sequence: the pending intermediate line and the final line; the test ends.
    QStringList stop(int unit);

private:
    void measureNextSecond();
    QString flowText(double flow, bool available) const;
    QString intermediateLine(int unit) const;
    QString finalLine(int unit) const;
    QString resultLine(QLatin1StringView code, int number, double maxFlow, double minFlow, double meanFlow,
                       bool any, int unit) const;
    QString pressureText(int unit) const;

    PumpModel pump_;
    Params params_;
    int unavailableSeconds_ = 0;
    bool running_ = false;
    double startTime_ = 0.0;
    double backPressureMmHg_ = 0.0;
    int secondsDone_ = 0;
    double pressureMmHg_ = 0.0;

    // Since measuring began.
    double volume_ = 0.0;
    double lastReading_ = 0.0;
    bool lastAvailable_ = false;
    double max_ = 0.0;
    double min_ = 0.0;
    bool anyReading_ = false;
    int intervalsSent_ = 0;

    // Current interval.
    double intervalVolume_ = 0.0;
    double intervalMax_ = 0.0;
    double intervalMin_ = 0.0;
    bool intervalAnyReading_ = false;
};

}  // namespace mtisim
