#include "Ask.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace tavra::archive {

namespace {

struct Question {
    std::atomic<bool> settled{false};
    Answer answer;  // written by the thread before it finishes, read after
    std::function<void(const Answer&)> done;

    void Settle(const Answer& a) {
        if (!settled.exchange(true)) done(a);
    }
};

}  // namespace

void AskRaw(const Location& location, QObject* context, std::function<void(Archive&, Answer&)> work,
            std::function<void(const Answer&)> done, int seconds) {
    auto question = std::make_shared<Question>();
    question->done = std::move(done);
    QThread* thread = QThread::create([question, location, work = std::move(work)]() mutable {
        Archive archive(location);
        Answer& answer = question->answer;
        if (!archive.Open(&answer.error)) {
            answer.failure = archive.LastFailure() == Failure::None ? Failure::Other : archive.LastFailure();
            return;
        }
        work(archive, answer);
        if (!answer.error.isEmpty() && answer.failure == Failure::None)
            answer.failure = archive.LastFailure() == Failure::None ? Failure::Other : archive.LastFailure();
    });
    thread->setObjectName(QStringLiteral("archive question"));
    // Both reach `context` only while it lives: Qt drops a queued call to an object gone.
    QObject::connect(thread, &QThread::finished, context, [question] { question->Settle(question->answer); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QTimer::singleShot(seconds * 1000, context, [question, seconds] {
        question->Settle({Failure::NoAnswer, Archive::NoAnswerText(seconds)});
    });
    thread->start();
}

}  // namespace tavra::archive
