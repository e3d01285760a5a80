// The recorder: every save's record goes into the queue first, and one thread of the process takes
// the queue into the archive with its own connection. Nothing the archive does (a locked table, a
// server that never answers, one that is away) reaches the thread that saved.
#include "Archive.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace tavra::archive {

namespace {

// An archive found away is asked again after this long, not at every save.
constexpr int kRetryAfterSeconds = 15;
// The lock file and the files renamed to ".damaged" lie in the same folder but do not match, so
// they never count as waiting records.
const QString kPattern = QStringLiteral("*.json");

// Sorted by name, which for names made by Enqueue is the order of the saves. A folder that does
// not exist yet gives an empty list.
QStringList Waiting(const QString& folder) {
    return QDir(folder).entryList({kPattern}, QDir::Files, QDir::Name);
}

bool Enqueue(const DocumentRecord& record, const QString& folder, QString* error) {
    // Named so that the names sort as the saves were made, within this process too.
    static std::atomic<int> sequence{0};
    // Zero padding makes text order equal number order: the third record of a process, at
    // 1700000000000 ms, starts with "1700000000000-000003-". The counter separates saves within
    // one millisecond and goes back to 0 after 999999; the random tail keeps the files of two
    // processes apart.
    const QString file = folder + QStringLiteral("/%1-%2-%3.json")
                                      .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                                      .arg(++sequence % 1000000, 6, 10, QLatin1Char('0'))
                                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // The folder comes first; when it cannot be made, nothing is written and `error` tells why.
    return MakeFolder(folder, error, FileAccess::Private) &&
           WriteWhole(file, QJsonDocument(record.ToJson()).toJson(QJsonDocument::Compact), error,
                      FileAccess::Private);
}

// What the user is told while records wait, by the cause. Made on the caller's thread (it reads
// the language). `error` says the cause; `detail` is the server's or the file's own words.
QString AwayMessage(const QString& where, Failure failure, const QString& error, const QString& detail,
                    const QString& folder) {
    // clang-format off
    switch (failure) {
        case Failure::Unreachable:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2500::The archive %%1 cannot be reached (%%2). The document is saved; its record waits in %%3 and goes in when the archive is back."), {where, detail.isEmpty() ? error : detail, folder});
        case Failure::NoAnswer:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2553::The document is saved; %%2 (%%1). Its record waits in %%3 and goes in later."), {where, error, folder});
        default:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2554::The document is saved, but the archive %%1 did not take its record: %%2. The record waits in %%3 and goes in once that is mended."), {where, error, folder});
    }
    // clang-format on
}

// What the user is told of queued records that could not be read: they are kept aside, under their
// own names, and what waited behind them went on.
QString SetAsideMessage(const QString& folder, const QStringList& names) {
    // clang-format off
    return GetText(
        QStringLiteral("Tavra"),
        QStringLiteral(
            "W2501::Damaged records set aside in %%1: %%2. The other waiting records went into the archive."),
        {folder, names.join(QStringLiteral(", "))});
    // clang-format on
}

// One queue folder paired with the archive it goes into. Two targets with the same Key are treated
// as one, so Submit does not list a pair twice.
struct Target {
    Location location;
    QString folder;
    QDateTime retryAt;  // invalid: now
    [[nodiscard]] QString Key() const { return location.Describe() + QLatin1Char('\n') + folder; }
};

struct Drained {
    enum { Empty, Away, OtherProcess, OutOfTime } how = Empty;
    QString error, detail;
    Failure failure = Failure::Other;
    QStringList setAside;  // damaged records, renamed to NAME.damaged
};

class Worker {
public:
    static Worker& Instance() {
        // Never destroyed: a thread still inside a statement at the end must not find it gone.
        static Worker* worker = new Worker;
        return *worker;
    }

    // `now` ends the pause of a target that is already listed. A plain save leaves it, so while an
    // archive is away new records wait for the next retry. A target not yet listed is due at once.
    void Submit(const Location& location, const QString& folder, bool now, QObject* context,
                Recorder::Later later) {
        std::lock_guard lock(m_);
        // Replay passes no context, which keeps the listener of an earlier save in place.
        if (context) {
            context_ = context;
            later_ = std::move(later);
        }
        Target target{location, folder, {}};
        bool known = false;
        for (Target& t : targets_) {
            if (t.Key() != target.Key()) continue;
            known = true;
            if (now) t.retryAt = {};
        }
        if (!known) targets_ << target;
        // After such a Finish stop_ and closing_ are still set. Unless they are cleared here, a
        // new thread would end at once and MayStart would refuse its work.
        if (thread_ && thread_->isFinished()) {
            // Stopped by a Finish that could not wait for its last statement.
            delete thread_;
            thread_ = nullptr;
            stop_ = false;
            closing_.reset();
        }
        if (!thread_) {
            thread_ = QThread::create([this] { Run(); });
            thread_->setObjectName(QStringLiteral("archive"));
            thread_->start();
            // Registered once per process, however often the thread is started again, and only
            // when there is an application whose end can run it.
            if (QCoreApplication::instance() && !postRoutine_) {
                postRoutine_ = true;
                qAddPostRoutine([] { Worker::Instance().Finish(Archive::kTimeoutSeconds * 1000, nullptr); });
            }
        }
        cv_.notify_all();
    }

    bool WaitIdle(int ms) {
        std::unique_lock lock(m_);
        // The result of the wait is not used: what counts is the state found afterwards, whether
        // the thread became idle or the time ran out.
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IdleLocked(); });
        if (busy_) return false;
        // A target pausing before its retry counts as idle although its records still wait, so the
        // folders themselves decide the answer.
        for (const Target& t : targets_)
            if (!Waiting(t.folder).isEmpty()) return false;
        return true;
    }

    Recorder::Result Finish(int ms, bool* stopped) {
        std::unique_lock lock(m_);
        if (stopped) *stopped = true;
        if (!thread_) return {};
        const QDeadlineTimer deadline(ms);
        closing_ = deadline;
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IdleLocked(); });
        stop_ = true;
        cv_.notify_all();
        QThread* thread = thread_;
        lock.unlock();
        // The thread starts nothing it could not end in time: it ends within a statement's time-out.
        const bool joined = thread->wait(QDeadlineTimer(deadline.remainingTime() + 1000));
        lock.lock();
        if (joined) {
            delete thread_;
            thread_ = nullptr;
            stop_ = false;
            closing_.reset();
        }
        if (stopped) *stopped = joined;
        int waiting = 0;
        QString where, folder;
        for (const Target& t : targets_) {
            const auto files = Waiting(t.folder).size();
            if (files > 0 && folder.isEmpty()) {
                where = t.location.Describe();
                folder = t.folder;
            }
            waiting += static_cast<int>(files);
        }
        // Every record left behind is said, whatever kept it: the archive away, or a statement
        // still without an answer when the program ends.
        const bool tell = waiting > 0 && !told_;
        const Failure failure = away_ ? awayFailure_ : Failure::NoAnswer;
        const QString error = away_ ? awayError_ : Archive::NoAnswerText((ms + 999) / 1000);
        const QString detail = away_ ? awayDetail_ : QString();
        told_ = told_ || tell;
        if (joined) {
            // A new start: whatever is away then is news again.
            targets_.clear();
            told_ = away_ = outOfTime_ = false;
        }
        const auto setAside = std::exchange(setAside_, {});
        lock.unlock();
        const Recorder::Outcome outcome =
            waiting > 0 ? Recorder::Outcome::Queued : Recorder::Outcome::Recorded;
        QStringList said;
        if (tell) said << AwayMessage(where, failure, error, detail, folder);
        for (auto it = setAside.cbegin(); it != setAside.cend(); ++it)
            said << SetAsideMessage(it.key(), it.value());
        return {outcome, said.join(QLatin1Char('\n'))};
    }

private:
    Worker() = default;

    // The caller holds m_. Idle means that nothing is due now, not that nothing waits: a target
    // found away at 12:00:00 is idle until 12:00:15.
    bool IdleLocked() const {
        if (busy_) return false;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const Target& t : targets_)
            if (!t.retryAt.isValid() || t.retryAt <= now) return false;
        return true;
    }

    // Whether an operation that may take a whole time-out can still start.
    bool MayStart() {
        std::lock_guard lock(m_);
        // While Finish waits, a step starts only if a whole time-out still fits. With Finish(8000)
        // and a time-out of 5 s, steps start during the first 3 seconds or so; with 5000 ms none
        // does.
        return !stop_ && (!closing_ || closing_->remainingTime() > Archive::kTimeoutSeconds * 1000);
    }

    void Run() {
        std::unique_ptr<Archive> archive;
        QString archiveKey;
        for (;;) {
            Target target;
            {
                std::unique_lock lock(m_);
                for (;;) {
                    if (stop_) {
                        lock.unlock();
                        archive.reset();  // its connection belongs to this thread
                        return;
                    }
                    const QDateTime now = QDateTime::currentDateTimeUtc();
                    QDateTime next;
                    bool found = false;
                    for (const Target& t : targets_) {
                        if (!t.retryAt.isValid() || t.retryAt <= now) {
                            target = t;
                            found = true;
                            break;
                        }
                        if (!next.isValid() || t.retryAt < next) next = t.retryAt;
                    }
                    if (found) break;
                    if (next.isValid()) {
                        cv_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(next))));
                    } else {
                        cv_.wait(lock);
                    }
                }
                busy_ = true;
            }
            const Drained drained = Drain(target, archive, archiveKey);
            std::unique_lock lock(m_);
            busy_ = false;
            if (!drained.setAside.isEmpty()) {
                if (later_ && context_) {
                    QMetaObject::invokeMethod(
                        context_.data(),
                        [later = later_, folder = target.folder, names = drained.setAside] {
                            later({Recorder::Outcome::Failed, SetAsideMessage(folder, names)});
                        },
                        Qt::QueuedConnection);
                } else {
                    setAside_[target.folder] << drained.setAside;
                }
            }
            for (qsizetype i = 0; i < targets_.size(); ++i) {
                Target& t = targets_[i];
                if (t.Key() != target.Key()) continue;
                switch (drained.how) {
                    case Drained::Empty:
                        targets_.removeAt(i);
                        if (away_) told_ = false;  // back: the next time it is away is news again
                        away_ = outOfTime_ = false;
                        break;
                    case Drained::OtherProcess:
                        t.retryAt = QDateTime::currentDateTimeUtc().addSecs(1);
                        break;
                    case Drained::OutOfTime:
                        outOfTime_ = true;
                        t.retryAt = QDateTime::currentDateTimeUtc().addSecs(kRetryAfterSeconds);
                        break;
                    case Drained::Away:
                        t.retryAt = QDateTime::currentDateTimeUtc().addSecs(kRetryAfterSeconds);
                        away_ = true;
                        awayWhere_ = t.location.Describe();
                        awayError_ = drained.error;
                        awayDetail_ = drained.detail;
                        awayFailure_ = drained.failure;
                        if (!told_ && later_ && context_) {
                            told_ = true;
                            QMetaObject::invokeMethod(
                                context_.data(),
                                [later = later_, where = awayWhere_, failure = awayFailure_,
                                 error = awayError_, detail = awayDetail_, folder = t.folder] {
                                    later({Recorder::Outcome::Queued,
                                           AwayMessage(where, failure, error, detail, folder)});
                                },
                                Qt::QueuedConnection);
                        }
                        break;
                }
                break;
            }
            cv_.notify_all();
        }
    }

    // Takes what waits in the target's queue into its archive, oldest first. One process at a time
    // takes a queue.
    Drained Drain(const Target& target, std::unique_ptr<Archive>& archive, QString& archiveKey) {
        Drained drained;
        const auto ended = [&drained](decltype(Drained::how) how, const QString& error,
                                      Failure failure = Failure::Other, const QString& detail = {}) {
            drained.how = how;
            drained.error = error;
            drained.failure = failure;
            drained.detail = detail;
            return drained;
        };
        QDir dir(target.folder);
        if (Waiting(target.folder).isEmpty()) return {};
        QLockFile lock(dir.filePath(QStringLiteral("drain.lock")));
        lock.setStaleLockTime(0);  // only a lock whose process is gone is stale
        if (!lock.tryLock(0)) return {Drained::OtherProcess, {}};
        const QString key = target.location.Describe();
        for (QStringList files = Waiting(target.folder); !files.isEmpty(); files = Waiting(target.folder)) {
            if (!archive || archiveKey != key) {
                if (!MayStart()) return ended(Drained::OutOfTime, {});
                archive = std::make_unique<Archive>(target.location);
                archiveKey = key;
                QString error;
                if (!archive->Open(&error)) {
                    const Failure failure = archive->LastFailure();
                    const QString detail = archive->LastDetail();
                    archive.reset();
                    return ended(Drained::Away, error, failure, detail);
                }
            }
            for (const QString& name : files) {
                if (!MayStart()) return ended(Drained::OutOfTime, {});
                QFile in(dir.filePath(name));
                // A record that can be neither read nor set aside waits, said, instead of being
                // tried again and again at once.
                if (!in.open(QIODevice::ReadOnly))
                    return ended(Drained::Away,
                                 QStringLiteral("%1: %2").arg(in.fileName(), in.errorString()));
                const auto record = DocumentRecord::FromJson(QJsonDocument::fromJson(in.readAll()).object());
                in.close();
                if (!record) {
                    if (!QFile::rename(in.fileName(), in.fileName() + QStringLiteral(".damaged")))
                        return ended(
                            Drained::Away,
                            QStringLiteral("%1: damaged, and it cannot be set aside").arg(in.fileName()));
                    drained.setAside << name + QStringLiteral(".damaged");
                    continue;
                }
                QString error;
                if (!archive->Record(*record, &error)) {
                    // A broken connection was made again and tried once already; whatever failed,
                    // the next try connects anew. The rest waits behind this one, so a later save
                    // never goes in before an earlier.
                    const Failure failure = archive->LastFailure();
                    const QString detail = archive->LastDetail();
                    archive.reset();
                    return ended(Drained::Away, error, failure, detail);
                }
                QFile::remove(dir.filePath(name));
            }
        }
        return drained;
    }

    std::mutex m_;
    std::condition_variable cv_;
    QList<Target> targets_;
    QThread* thread_ = nullptr;
    bool busy_ = false, stop_ = false, postRoutine_ = false;
    std::optional<QDeadlineTimer> closing_;
    QPointer<QObject> context_;
    Recorder::Later later_;
    bool told_ = false, away_ = false, outOfTime_ = false;
    QMap<QString, QStringList> setAside_;  // damaged records of a queue folder, not yet said
    QString awayWhere_, awayError_, awayDetail_;
    Failure awayFailure_ = Failure::Other;
};

}  // namespace

QString Recorder::QueueFolder() {
    return host().home() + QStringLiteral("/archive-queue");
}

Recorder::Result Recorder::RecordSaved(const HostDocument& document, const QString& path, QObject* context,
                                       Later later) {
    QString error;
    const auto location = Location::Configured(&error);
    if (!location) return {Outcome::Failed, error};
    if (location->kind == Location::Kind::Off) return {Outcome::Off, {}};
    // The file is read back from disk, so the record holds the bytes as they were written.
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly))
        return {Outcome::Failed, QStringLiteral("%1: %2").arg(path, saved.errorString())};
    const DocumentRecord record = DocumentRecord::Describe(document, path, saved.readAll());
    const QString folder = QueueFolder();
    // The record must be in the folder before Submit wakes the thread, which otherwise could find
    // the queue empty.
    if (!Enqueue(record, folder, &error))
        return {Outcome::Failed,
                QStringLiteral("the record of %1 cannot wait for the archive: %2").arg(record.path, error)};
    Worker::Instance().Submit(*location, folder, false, context, std::move(later));
    return {Outcome::Queued, {}};
}

void Recorder::Replay() {
    const QString folder = QueueFolder();
    // An empty queue starts no thread. A faulty configuration is passed over silently here;
    // RecordSaved reports it at the next save.
    if (Waiting(folder).isEmpty()) return;
    const auto location = Location::Configured(nullptr);
    if (!location || location->kind == Location::Kind::Off) return;
    Worker::Instance().Submit(*location, folder, true, nullptr, {});
}

// Looks only at queues already handed over by RecordSaved or Replay: before either, it returns
// true even if files from an earlier run lie in the folder.
bool Recorder::WaitIdle(int ms) {
    return Worker::Instance().WaitIdle(ms);
}

Recorder::Result Recorder::Finish(int ms, bool* stopped) {
    return Worker::Instance().Finish(ms, stopped);
}

}  // namespace tavra::archive
