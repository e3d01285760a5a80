/*
 * Reads the time-out at every start, so a changed value applies from the next StartTimer; starting
 * again while running restarts the wait.
 */
#include "FTimer.h"

namespace dravo {

FTimer::FTimer(QObject* parent) : QObject(parent) {
    tmrTimer.setSingleShot(true);
    tmrTimer.setTimerType(Qt::PreciseTimer);
    connect(&tmrTimer, &QTimer::timeout, this, [this] {
        tmrTimer.stop();
        emit TimedOut();
    });
}

void FTimer::StartTimer() {
    tmrTimer.setInterval(timeOut_);
    tmrTimer.start();
}

void FTimer::StopTimer() {
    tmrTimer.stop();
}

}  // namespace dravo
