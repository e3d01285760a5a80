#pragma once

#include "tavra/FileWrite.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace tavra {
class HostDocument;
class ITestElement;
class XmlDocument;
}  // namespace tavra

namespace tavra::session {

// Copies of unsaved documents, so that a crash, a power cut or a killed process costs nothing
// measured. A copy is the document file itself (restoring is opening), with the document's own path
// in a comment ahead of it; a test that was running when it was written is in it as aborted.
namespace recovery {

// TAVRA_HOME/recovery.
QString Folder();
// A copy's name for process `pid` under `key` (a window's own id, or any text, hashed).
QString FileFor(const QString& key, qint64 pid);

// A window's claim on its own copy: the copy's name (its process id and the window's own id) and a
// lock file beside it that the window holds (flock) while the copy exists. A copy whose lock is
// free belongs to no live window, whatever process has its process id now.
class Claim {
public:
    Claim();
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    [[nodiscard]] const QString& File() const { return file_; }
    // Takes the lock (once); false with `error` when the folder or the lock cannot be made.
    bool Hold(QString* error);
    // The copy is gone: the copy, its lock file and the lock go, after every write of it already
    // queued. The claim takes a new name for a copy to come, so that no write or removal still
    // queued for the old one can ever touch it.
    void Release();

private:
    QString file_;
    int fd_ = -1;
};

// The lock file of a copy.
QString LockOf(const QString& copyFile);
// Takes the lock of a copy no live window holds, so that no other window restores it at the same
// time; -1 when a live window holds it. Give it back with Drop (which removes copy and lock) or
// Unlock (which keeps them).
int Adopt(const QString& copyFile);
void Unlock(int fd);
void Drop(const QString& copyFile, int fd);

// A test performed again while it holds a result accepted before: the document as it stood before
// the run, and the identifier and name the interrupted run takes in a copy.
struct Rerun {
    const XmlDocument* before = nullptr;  // null: not a re-run
    QString interruptedId;
    QString interruptedName;
};
// The bytes of a copy: the document with `running` (may be null) marked aborted, its path recorded.
// For a re-run, the test as it was before stays in its place and the interrupted run follows it.
QByteArray Compose(const HostDocument& document, const QString& documentPath,
                   const std::shared_ptr<ITestElement>& running, const Rerun& rerun = {});
// Writes atomically (temporary file, flushed to disk, renamed); raises a host error when it cannot.
// The file is the user's own (0600). Its folder is made private only when it is the recovery folder
// (`folder` Private); a copy beside a document leaves that folder as it is: it may be shared.
void Write(const QString& file, const QByteArray& bytes, FileAccess folder = FileAccess::Private);
// Copies are written off the window's thread, one at a time and in the order asked, so that neither
// a slow disk nor an fsync ever holds up the analyser's poll. A copy asked for again before its write
// began replaces the one waiting: a stalled disk never collects a queue of them.
namespace writer {
// After the write, `done` runs on `context`'s thread (never once `context` is gone), with the
// failure (null when written) and the milliseconds the write took.
using Done = std::function<void(std::exception_ptr failure, double ms)>;
void Write(const QString& file, QByteArray bytes, QObject* context, Done done);
// `job` runs on the writer's thread after everything queued before it.
void Then(std::function<void()> job);
// Waits until everything queued so far is done; false when `ms` passed first.
bool Wait(int ms);
}  // namespace writer

// What was last written to a copy, so that an unchanged one is not written again. Compared whole: a
// memory compare is far cheaper than hashing megabytes on the window's thread.
class LastCopy {
public:
    [[nodiscard]] bool Unchanged(const QByteArray& bytes) const { return written_ && bytes == bytes_; }
    void Written(QByteArray bytes) {
        bytes_ = std::move(bytes);
        written_ = true;
    }
    // The next copy is written whatever it holds.
    void Forget() {
        bytes_.clear();
        written_ = false;
    }

private:
    QByteArray bytes_;
    bool written_ = false;
};

// The bytes of `FILE.partial`, the copy an unattended run keeps beside its final file: the document
// as it is, with `running` marked aborted.
QByteArray Partial(const HostDocument& document, const std::shared_ptr<ITestElement>& running);

struct Copy {
    QString file;
    QString documentPath;  // empty: untitled
    qint64 pid = 0;
    QDateTime written;
};
// The recorded path of a copy; empty when it has none (or cannot be read).
QString DocumentPathOf(const QString& file);
// The identifier of the interrupted run a copy holds beside the result accepted before; empty when
// the copy is of no re-run.
QString InterruptedRunOf(const QString& file);
// Copies no live window holds (oldest first). Copies older than 30 days whose document was
// saved after them are removed on the way.
QList<Copy> Left();
// A copy that cannot be read is kept aside as FILE.damaged; returns the new name.
QString SetAside(const QString& file);

}  // namespace recovery

}  // namespace tavra::session
