#include "Recovery.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace tavra::session::recovery {

namespace {

const QByteArray kMark = "<!-- tavra recovery copy of: ";
const QByteArray kInterruptedMark = "<!-- tavra interrupted run beside the earlier result: ";
constexpr qint64 kThirtyDays = 30LL * 24 * 3600;

// The running element's result as it would stand if the copy is ever needed: interrupted.
void MarkAborted(XmlDocument& xml, const QString& elementId) {
    for (const XmlElement& element : xml.DocumentElement().ChildElements()) {
        if (element.Name() != QLatin1String("TestElement") ||
            element.GetAttribute(QStringLiteral("ID")) != elementId)
            continue;
        for (const XmlElement& child : element.ChildElements()) {
            if (child.Name() != QLatin1String("ResultItem")) continue;
            XmlElement status = child.FindChildElement(QStringLiteral("Status"));
            if (!status.isNull()) status.SetText(QString::number(rsAborted));
        }
    }
}

XmlElement TestElementOf(const XmlDocument& xml, const QString& elementId) {
    for (const XmlElement& element : xml.DocumentElement().ChildElements())
        if (element.Name() == QLatin1String("TestElement") &&
            element.GetAttribute(QStringLiteral("ID")) == elementId)
            return element;
    return {};
}

// The text of a marker comment in the head of a copy; empty when it has none.
QString MarkedIn(const QString& file, const QByteArray& mark) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = in.read(4096);
    const qsizetype at = head.indexOf(mark);
    if (at < 0) return {};
    const qsizetype end = head.indexOf(" -->", at);
    if (end < 0) return {};
    return QString::fromUtf8(QByteArray::fromBase64(head.mid(at + mark.size(), end - at - mark.size())));
}

// Whether a live window holds the copy's lock. A copy without a lock file was never claimed by a
// window that is still open (a window takes its lock before it writes its copy).
bool Held(const QString& copyFile) {
    const int fd = ::open(QFile::encodeName(LockOf(copyFile)).constData(), O_RDWR | O_CLOEXEC);
    if (fd == -1) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The writer's thread and its queue. Started on first use; at the end of the program it finishes
// what is queued before it goes.
class Queue {
public:
    struct Job {
        QString file;  // a copy to write; empty for `other`
        QByteArray bytes;
        QPointer<QObject> context;
        writer::Done done;
        std::function<void()> other;
    };

    static Queue& Instance() {
        static Queue queue;
        return queue;
    }

    ~Queue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Push(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
            if (!job.file.isEmpty() && !jobs_.empty() && jobs_.back().file == job.file)
                jobs_.back() = std::move(job);  // the newer copy replaces the one still waiting
            else
                jobs_.push_back(std::move(job));
            ++queued_;
        }
        wake_.notify_all();
    }

    bool Wait(int ms) {
        std::unique_lock lock(mutex_);
        const quint64 target = queued_;
        return idle_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done_ >= target; });
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // Replaced jobs count as done with the one that replaced them.
            const quint64 upTo = queued_ - jobs_.size();
            lock.unlock();
            Run(job);
            lock.lock();
            done_ = upTo;
            idle_.notify_all();
        }
    }

    static void Run(Job& job) {
        if (job.other) {
            job.other();
            return;
        }
        QElapsedTimer t;
        t.start();
        std::exception_ptr failure;
        try {
            Write(job.file, job.bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // Through the application object, which outlives every window; whether the window still
        // is, is asked on its own thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !job.done) return;
        QMetaObject::invokeMethod(
            app,
            [context = std::move(job.context), done = std::move(job.done), failure, ms] {
                if (context) done(failure, ms);
            },
            Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    quint64 queued_ = 0, done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

namespace writer {

void Write(const QString& file, QByteArray bytes, QObject* context, Done done) {
    Queue::Instance().Push({file, std::move(bytes), context, std::move(done), {}});
}

void Then(std::function<void()> job) {
    Queue::Instance().Push({{}, {}, {}, {}, std::move(job)});
}

bool Wait(int ms) {
    return Queue::Instance().Wait(ms);
}

}  // namespace writer

QString Folder() {
    return host().home() + QStringLiteral("/recovery");
}

QString FileFor(const QString& key, qint64 pid) {
    const QByteArray bytes = key.isEmpty() ? QByteArray("untitled") : key.toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(12));
    return Folder() + QStringLiteral("/recovery-%1-%2.xml").arg(pid).arg(hash);
}

QString LockOf(const QString& copyFile) {
    QString lock = copyFile;
    if (lock.endsWith(QLatin1String(".xml"))) lock.chop(4);
    return lock + QStringLiteral(".lock");
}

namespace {
QString NewClaimFile() {
    return FileFor(QUuid::createUuid().toString(QUuid::Id128), QCoreApplication::applicationPid());
}
}  // namespace

Claim::Claim() : file_(NewClaimFile()) {}

Claim::~Claim() {
    // The files stay: an unsaved document's copy outlives a crash. The lock goes once the copy's
    // writes still queued are done.
    if (const int fd = fd_; fd != -1) writer::Then([fd] { ::close(fd); });
}

bool Claim::Hold(QString* error) {
    if (fd_ != -1) return true;
    if (!MakeFolder(Folder(), error, FileAccess::Private)) return false;
    const QByteArray lock = QFile::encodeName(LockOf(file_));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd == -1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(LockOf(file_), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd != -1) ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void Claim::Release() {
    if (fd_ == -1) return;
    const QString file = file_;
    const int fd = fd_;
    fd_ = -1;
    file_ = NewClaimFile();
    writer::Then([file, fd] { Drop(file, fd); });
}

int Adopt(const QString& copyFile) {
    const QByteArray lock = QFile::encodeName(LockOf(copyFile));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd == -1) return -2;  // no lock can be taken here: nobody holds one either
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Unlock(int fd) {
    if (fd >= 0) ::close(fd);
}

void Drop(const QString& copyFile, int fd) {
    QFile::remove(copyFile);
    QFile::remove(LockOf(copyFile));
    Unlock(fd);
}

QByteArray Compose(const HostDocument& document, const QString& documentPath,
                   const std::shared_ptr<ITestElement>& running, const Rerun& rerun) {
    XmlDocument xml = document.ToXml();
    QByteArray head = kMark + documentPath.toUtf8().toBase64() + " -->\n";
    if (running) MarkAborted(xml, running->ID());
    // A re-run never puts the result accepted before at stake: that test stays as it was, and the
    // interrupted run follows it as a test of its own.
    const XmlElement before =
        running && rerun.before ? TestElementOf(*rerun.before, running->ID()) : XmlElement();
    if (XmlElement now = before ? TestElementOf(xml, running->ID()) : XmlElement()) {
        XmlElement previous;
        for (const XmlElement& child : xml.DocumentElement().ChildElements()) {
            if (child.GetAttribute(QStringLiteral("ID")) == running->ID()) break;
            previous = child;
        }
        now.SetAttribute(QStringLiteral("ID"), rerun.interruptedId);
        now.SetAttribute(QStringLiteral("Name"), rerun.interruptedName);
        xml.DocumentElement().InsertChildAfter(xml.ImportNode(before), previous);
        head += kInterruptedMark + rerun.interruptedId.toUtf8().toBase64() + " -->\n";
    }
    QByteArray bytes = xml.ToXml();
    // The path rides in a comment, base64 so that no path can end the comment early.
    qsizetype at = 0;
    if (bytes.startsWith("<?xml")) at = bytes.indexOf('\n') + 1;
    bytes.insert(at, head);
    return bytes;
}

void Write(const QString& file, const QByteArray& bytes, FileAccess folder) {
    QString error;
    if (!MakeFolder(QFileInfo(file).absolutePath(), &error, folder))
        RaiseError(QStringLiteral("Tavra"), hdcSaveFailed, error, 4);
    // The copy itself is the user's own, wherever it lies.
    QSaveFile out(file);
    if (!WriteInto(out, bytes, &error, FileAccess::Private))
        RaiseError(QStringLiteral("Tavra"), hdcSaveFailed, error, 4);
    // Test hook: a write made slow on purpose, to be interrupted half-way.
    if (const int slow = qEnvironmentVariableIntValue("TAVRA_RECOVERY_SLOW_WRITE_MS"); slow > 0)
        QThread::msleep(static_cast<unsigned long>(slow));
    if (!CommitWhole(out, &error))  // flushed to disk, then renamed over the previous copy
        RaiseError(QStringLiteral("Tavra"), hdcSaveFailed, error, 4);
}

QByteArray Partial(const HostDocument& document, const std::shared_ptr<ITestElement>& running) {
    XmlDocument xml = document.ToXml();
    if (running) MarkAborted(xml, running->ID());
    return xml.ToXml();
}

QString DocumentPathOf(const QString& file) {
    return MarkedIn(file, kMark);
}

QString InterruptedRunOf(const QString& file) {
    return MarkedIn(file, kInterruptedMark);
}

QList<Copy> Left() {
    QList<Copy> found;
    static const QRegularExpression name(QStringLiteral("^recovery-(\\d+)-[0-9a-f]+\\.xml$"));
    const QDir dir(Folder());
    const QDateTime now = QDateTime::currentDateTime();
    // Half-written copies of processes that were killed while writing: the whole copy before them
    // is still there, so they are of no use.
    static const QRegularExpression partial(
        QStringLiteral("^recovery-(\\d+)-[0-9a-f]+\\.xml\\.(?!damaged)\\w+$"));
    for (const QString& name : dir.entryList({QStringLiteral("recovery-*.xml.*")}, QDir::Files)) {
        const auto m = partial.match(name);
        if (!m.hasMatch()) continue;
        const QString copy = dir.filePath(name.left(name.indexOf(QLatin1String(".xml")) + 4));
        if (!Held(copy)) QFile::remove(dir.filePath(name));
    }
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("recovery-*.xml")}, QDir::Files)) {
        const auto m = name.match(info.fileName());
        if (!m.hasMatch()) continue;
        Copy copy{info.absoluteFilePath(), DocumentPathOf(info.absoluteFilePath()),
                  m.captured(1).toLongLong(), info.lastModified()};
        if (Held(copy.file)) continue;
        // Old, and its document was saved since: nothing in it is needed any more.
        if (copy.written.secsTo(now) > kThirtyDays && !copy.documentPath.isEmpty()) {
            const QFileInfo document(copy.documentPath);
            if (document.exists() && document.lastModified() > copy.written) {
                Drop(copy.file, -2);
                continue;
            }
        }
        found << copy;
    }
    std::sort(found.begin(), found.end(), [](const Copy& a, const Copy& b) { return a.written < b.written; });
    return found;
}

QString SetAside(const QString& file) {
    QString aside = file + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".damaged-%1").arg(n);
    QFile::rename(file, aside);
    return aside;
}

}  // namespace tavra::session::recovery
