/*
 * Replaces files whole through QSaveFile, so that a failed write leaves the previous contents in
 * place. WriteWhole is WriteInto followed by CommitWhole; both return false on failure and name
 * the path and cause in `error`, which may be null. The lock functions tell whether another
 * process is writing the same target.
 */
#include "tavra/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra {

namespace {

QString Named(const QString& path, const QString& cause) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), cause);
}

}  // namespace

// Qt's generic text is swapped for the system's when an error number is known. Callers set errno
// to 0 beforehand, so a stale value is not reported.
QString FileErrorCause(const QFileDevice& file, int systemError) {
    if (systemError != 0 && file.errorString() == QLatin1String("Unknown error"))
        return QString::fromLocal8Bit(std::strerror(systemError));
    return file.errorString();
}

QString WriterLockPath(const QString& target) {
    return target + QStringLiteral(".lock");
}

bool HeldByAnotherWriter(const QString& target, qint64* pid) {
    const QString path = WriterLockPath(target);
    if (!QFileInfo::exists(path)) return false;
    QLockFile lock(path);
    lock.setStaleLockTime(0);  // a lock whose process has ended is not held
    // The test is to try the lock without waiting. If it succeeds nobody held it, and the
    // QLockFile releases it on return.
    if (lock.tryLock(0)) return false;
    if (pid) {
        QString hostName, application;
        lock.getLockInfo(pid, &hostName, &application);
    }
    // Other failures, such as no permission to create the lock file, do not count as held.
    return lock.error() == QLockFile::LockFailedError;
}

bool MakeFolder(const QString& folder, QString* error, FileAccess access) {
    if (!QDir().mkpath(folder)) {
        if (error) *error = Named(folder, QStringLiteral("the folder cannot be created"));
        return false;
    }
    // Applies to a folder that already existed too. EPERM is tolerated, as it means the folder
    // belongs to another user.
    if (access == FileAccess::Private &&
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EPERM) {
        if (error) *error = Named(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool CommitWhole(QSaveFile& file, QString* error) {
    const auto fail = [&](const QString& cause) {
        if (error) *error = Named(file.fileName(), cause);
        file.cancelWriting();
        file.commit();  // discards the temporary file; the previous one stays
        return false;
    };
    // QSaveFile::commit() renames even when the last buffered bytes could not be written: the buffer
    // is flushed and checked here first, and the data synced so that a late error is seen too.
    if (!file.isOpen()) return fail(file.errorString());
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) return fail(FileErrorCause(file, errno));
    // EINVAL and EROFS mean the file does not support syncing, not that data was lost.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit()) {
        if (error) *error = Named(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool WriteInto(QSaveFile& file, const QByteArray& bytes, QString* error, FileAccess access) {
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = Named(file.fileName(), file.errorString());
        return false;
    }
    // Set before any byte is written, on the temporary file that the commit later renames into
    // place.
    if (access == FileAccess::Private) ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        if (error) *error = Named(file.fileName(), FileErrorCause(file, errno));
        file.cancelWriting();
        file.commit();
        return false;
    }
    return true;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error, FileAccess access) {
    QSaveFile file(path);
    // A failed WriteInto skips the commit step, having already reported its cause.
    return WriteInto(file, bytes, error, access) && CommitWhole(file, error);
}

}  // namespace tavra
