#include "CliOutput.h"

#include "tavra/Host.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace tavra::app {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) {
    g_interrupted = 1;
}
}  // namespace

void CliOutput::emitEvent(const QJsonObject& event, const QString& text) const {
    if (json_) {
        std::fputs(QJsonDocument(event).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    } else {
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void CliOutput::error(const QString& text) {
    std::fputs(("tavra: " + text + "\n").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void CliOutput::routeMessages() const {
    const bool json = json_;
    host().messages().onMessage = [json, this](const MessageRecord& record) {
        std::fputs(("message: " + record.text + "\n").toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        if (json) emitEvent(QJsonObject{{"event", "message"}, {"text", record.text}}, QString());
    };
}

void InstallInterruptHandler() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

bool Interrupted() {
    return g_interrupted != 0;
}

bool WaitFor(double seconds, const std::function<bool()>& until) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Interrupted() || deadline.hasExpired() || (until && until())) loop.quit();
    });
    tick.start();
    if (!(until && until()) && !deadline.hasExpired()) loop.exec();
    return !Interrupted();
}

}  // namespace tavra::app
