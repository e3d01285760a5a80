#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace tavra {

// Who may read a file the program writes. Private files (archive, queue records, recovery copies,
// partial documents) hold technicians' names and whole documents: 0600, in 0700 folders.
enum class FileAccess { Shared, Private };

// Writes `bytes` to `path` whole or not at all: into a temporary file beside it, flushed and synced
// to the disk, then renamed over the previous file. On failure the previous file is untouched and
// `error` names the path and the cause (a full disk, a size limit, a missing folder).
bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error,
                FileAccess access = FileAccess::Shared);

// The first half of WriteWhole, for a writer that must do something between the two (a test made
// slow on purpose): opens `file` (0600 when Private) and writes `bytes` into it. On failure the
// new file is discarded, the previous one untouched, and `error` says why; else CommitWhole ends it.
bool WriteInto(QSaveFile& file, const QByteArray& bytes, QString* error,
               FileAccess access = FileAccess::Shared);

// For a writer that streams into an open QSaveFile (the PDF): flushes, syncs and commits, and says
// whether every byte reached the disk. A failure discards the new file and keeps the old one.
bool CommitWhole(QSaveFile& file, QString* error);

// Why a write to `file` failed, in the system's words where Qt has only "Unknown error" (a buffer
// flushed on a full disk); `systemError` is errno as it stood right after the failed call.
QString FileErrorCause(const QFileDevice& file, int systemError);

// The lock a run holds on the document it writes (`target` + ".lock", a QLockFile) for as long as
// it runs. Whether another process holds it now, and which (`pid`): nothing else may save there
// meanwhile, or the run's measurements would be written over at its end.
QString WriterLockPath(const QString& target);
bool HeldByAnotherWriter(const QString& target, qint64* pid = nullptr);

// Makes `folder` and its parents; a private folder is made (or narrowed to) 0700.
bool MakeFolder(const QString& folder, QString* error, FileAccess access = FileAccess::Shared);

}  // namespace tavra
