#include "Ask.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// The questions' threads still running. The program waits for them before it ends (each ends
// within the archive's deadline), so that none is still inside the database driver while the
// program takes its parts down.
struct Running {
    std::mutex m;
    std::condition_variable cv;
    int threads = 0;
    bool waitsAtExit = false;

    static Running& Instance() {
        static Running* running = new Running;  // never destroyed: a thread may outlive the statics
        return *running;
    }
    void Started() {
        std::lock_guard lock(m);
        ++threads;
        if (!waitsAtExit && QCoreApplication::instance()) {
            waitsAtExit = true;
            qAddPostRoutine([] { Instance().WaitAll((Archive::kDeadlineSeconds + 1) * 1000); });
        }
    }
    void Ended() {
        std::lock_guard lock(m);
        --threads;
        cv.notify_all();
    }
    void WaitAll(int ms) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return threads == 0; });
    }
};

struct EndsRunning {
    ~EndsRunning() { Running::Instance().Ended(); }
};

}  // namespace

void AskRaw(const Location& location, QObject* context, std::function<void(Archive&, Answer&)> work,
            std::function<void(const Answer&)> done, int seconds) {
    auto question = std::make_shared<Question>();
    question->done = std::move(done);
    Running::Instance().Started();
    QThread* thread = QThread::create([question, location, work = std::move(work)]() mutable {
        const EndsRunning ends;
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
