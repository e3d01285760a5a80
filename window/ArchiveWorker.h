#pragma once

#include "Archive.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavra::window {

// Asks the archive off the window's thread, so that a server that is slow, away or never answers
// cannot hold the window up. A thread of its own with its own connection (a connection belongs to
// the thread that opened it), opened at the first question and again after it failed. Of each kind
// of question one waits at a time: a newer one replaces it, as a search does while the technician
// types. Answers come on the window's thread, and only while the worker is still there.
class ArchiveWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker's thread with the open archive, or with none and the reason; returns what
    // is to be done with the answer on the window's thread.
    using Job = std::function<std::function<void()>(archive::Archive* archive, const QString& openError)>;

    explicit ArchiveWorker(const archive::Location& location, QObject* parent = nullptr);
    // Does not wait: a question the archive has not answered yet ends on its own, unheard.
    ~ArchiveWorker() override;
    ArchiveWorker(const ArchiveWorker&) = delete;
    ArchiveWorker& operator=(const ArchiveWorker&) = delete;

    void Ask(const QString& kind, Job job);
    // Questions asked and not answered yet.
    [[nodiscard]] int Waiting() const { return waiting_; }
    // Workers' threads still running in this process, answered or not.
    static int Running();

signals:
    // Every answer, after it was dealt with.
    void Answered();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    int waiting_ = 0;
};

}  // namespace tavra::window
