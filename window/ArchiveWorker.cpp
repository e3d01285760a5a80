/*
 * Queues jobs from the window's side and runs them one at a time on a thread started in the
 * constructor. Ask wraps each job and puts it in Shared; the thread takes it out, runs it with the
 * archive and posts the returned function to the application object's thread. Shared is held by
 * both sides through a shared_ptr, so the thread can outlast the worker that started it.
 */
#include "ArchiveWorker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tavra::window {

namespace {
std::atomic<int> g_running{0};
}

struct ArchiveWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<QString, Job>> jobs;
    bool stop = false;
};

ArchiveWorker::ArchiveWorker(const archive::Location& location, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    ++g_running;
    // Captures copies and never this, because the worker may be destroyed while a job is still
    // running.
    QThread* thread = QThread::create([shared = shared_, location] {
        std::unique_ptr<archive::Archive> archive;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
                if (shared->stop) break;
                // Taken out under the lock but run after it is released, so a slow job does not
                // block Ask or the destructor.
                job = std::move(shared->jobs.front().second);
                shared->jobs.pop_front();
            }
            QString openError;
            if (!archive) {
                auto fresh = std::make_unique<archive::Archive>(location);
                // After a failed open archive stays null: this job gets the reason, and the next
                // one tries again.
                if (fresh->Open(&openError)) archive = std::move(fresh);
            }
            std::function<void()> answer = job(archive.get(), openError);
            // A connection that failed a question is opened afresh for the next one.
            QMetaObject::invokeMethod(qApp, std::move(answer), Qt::QueuedConnection);
        }
        archive.reset();  // on this thread, where its connection lives
        --g_running;
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

ArchiveWorker::~ArchiveWorker() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->jobs.clear();
    }
    shared_->wake.notify_all();
}

void ArchiveWorker::Ask(const QString& kind, Job job) {
    QPointer<ArchiveWorker> self(this);
    // The answer is dealt with here only while this worker is still there.
    Job guarded = [self, job = std::move(job)](archive::Archive* archive, const QString& openError) {
        std::function<void()> answer = job(archive, openError);
        return std::function<void()>([self, answer = std::move(answer)] {
            if (!self) return;
            --self->waiting_;
            if (answer) answer();
            // The answer may have destroyed the worker, so it is tested a second time.
            if (self) emit self->Answered();
        });
    };
    std::lock_guard lock(shared_->mutex);
    auto& jobs = shared_->jobs;
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->first != kind) continue;
        // Takes over the old one's place in the queue and its count: from an empty queue, asking
        // a, b, a leaves two entries and waiting_ at 2.
        it->second = std::move(guarded);  // the one it replaces is never answered
        shared_->wake.notify_all();
        return;
    }
    ++waiting_;
    jobs.emplace_back(kind, std::move(guarded));
    shared_->wake.notify_all();
}

int ArchiveWorker::Running() {
    return g_running.load();
}

}  // namespace tavra::window
