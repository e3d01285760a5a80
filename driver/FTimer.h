#pragma once

#include <QObject>
#include <QTimer>

namespace dravo {

// The reply time-out: a single-shot timer that raises TimeOut once per start.
class FTimer : public QObject {
    Q_OBJECT
public:
    explicit FTimer(QObject* parent = nullptr);

    [[nodiscard]] int TimeOut() const { return timeOut_; }
    void SetTimeOut(int milliseconds) { timeOut_ = milliseconds; }
    void StartTimer();
    void StopTimer();
    [[nodiscard]] bool IsRunning() const { return tmrTimer.isActive(); }

signals:
    void TimedOut();

private:
    QTimer tmrTimer;
    int timeOut_ = 900;
};

}  // namespace dravo
