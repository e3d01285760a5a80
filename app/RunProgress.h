#pragma once

#include "CDravoResult.h"
#include "CliOutput.h"

#include <QString>

namespace tavra::app {

// What a running test prints: on a terminal one status line rewritten in place (phase, elapsed and
// remaining time, interval n of N, the last mean flow or pressure); elsewhere one line per interval,
// final or occlusion record; every record (the analyser's per-second lines too) with `verbose`, and
// always in JSON. Every value printed carries its unit.
class RunProgress {
public:
    struct Test {
        bool series = false;  // a series of tests (occlusions) rather than one flow test
        int testTime = 0;  // s (flow)
        int delay = 0;     // s (flow)
        int interval = 1;  // s (flow)
        int repeat = 1;    // occlusion tests in the series
        QString pressureUnit;
    };

    RunProgress(const CliOutput& out, const Test& test, bool verbose);
    void Record(const dravo::CDravoResult& record);
    // The test is being stopped (the status line says so until it has stopped).
    void Stopping() { stopping_ = true; }
    // Leaves the status line on the screen as it is.
    void Finish();

    // The human-readable line of an interval, final or occlusion record.
    [[nodiscard]] QString Line(const dravo::CDravoResult& record) const;

private:
    void showStatus();

    const CliOutput& out_;
    Test test_;
    bool verbose_;
    bool terminal_;
    bool stopping_ = false;
    int seconds_ = 0;    // analyser seconds since the start (one intermediate flow record each)
    int interval_ = 0;   // last interval reported
    int occlusion_ = 0;  // occlusion tests done
    double occlusionTime_ = 0;
    float mean_ = 0, pressure_ = 0;
    bool haveMean_ = false, havePressure_ = false;
    QString lastFinal_;
};

}  // namespace tavra::app
