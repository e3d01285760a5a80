#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace tavra {
class HostDocument;
class ITestElement;
}  // namespace tavra

namespace tavra::window {

// Copies of unsaved documents, so that a crash, a power cut or a killed process costs nothing
// measured. A copy is the document file itself (restoring is opening), with the document's own path
// in a comment ahead of it; a test that was running when it was written is in it as aborted.
namespace recovery {

// TAVRA_HOME/recovery.
QString Folder();
// The copy a process keeps of the document at `documentPath` (empty: untitled).
QString FileFor(const QString& documentPath, qint64 pid);

// The bytes of a copy: the document with `running` (may be null) marked aborted, its path recorded.
QByteArray Compose(const HostDocument& document, const QString& documentPath,
                   const std::shared_ptr<ITestElement>& running);
// Writes atomically (temporary file, flushed to disk, renamed); raises a host error when it cannot.
void Write(const QString& file, const QByteArray& bytes);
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
// Copies whose process no longer runs (oldest first). Copies older than 30 days whose document was
// saved after them are removed on the way.
QList<Copy> Left();
// A copy that cannot be read is kept aside as FILE.damaged; returns the new name.
QString SetAside(const QString& file);

}  // namespace recovery

}  // namespace tavra::window
