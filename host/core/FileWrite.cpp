#include "tavra/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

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
    if (lock.tryLock(0)) return false;
    if (pid) {
        QString hostName, application;
        lock.getLockInfo(pid, &hostName, &application);
    }
    return lock.error() == QLockFile::LockFailedError;
}

bool MakeFolder(const QString& folder, QString* error, FileAccess access) {
    if (!QDir().mkpath(folder)) {
        if (error) *error = Named(folder, QStringLiteral("the folder cannot be created"));
        return false;
    }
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
    return WriteInto(file, bytes, error, access) && CommitWhole(file, error);
}

bool EditSettings(const QString& iniPath, const std::function<void(QSettings&)>& edit, QString* error) {
    // QSettings writes through a save file whose last buffer is not checked: it edits a copy, the
    // copy is read back and compared, and only then replaces the file.
    QTemporaryDir work;
    if (!work.isValid()) {
        if (error) *error = Named(iniPath, QStringLiteral("no room for a temporary copy: ") + work.errorString());
        return false;
    }
    const QString copy = work.filePath(QStringLiteral("edit.ini"));
    if (QFileInfo::exists(iniPath) && !QFile::copy(iniPath, copy)) {
        if (error) *error = Named(iniPath, QStringLiteral("cannot be read"));
        return false;
    }
    QHash<QString, QVariant> wanted;
    {
        QSettings ini(copy, QSettings::IniFormat);
        edit(ini);
        for (const QString& key : ini.allKeys())
            wanted.insert(key, ini.value(key));
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            if (error) *error = Named(iniPath, QStringLiteral("the settings could not be written"));
            return false;
        }
    }
    QFile in(copy);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = Named(iniPath, in.errorString());
        return false;
    }
    const QByteArray bytes = in.readAll();
    // Read back under another name: QSettings answers from its cache for a file it wrote itself.
    const QString verify = work.filePath(QStringLiteral("verify.ini"));
    QFile out(verify);
    bool whole = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (whole) {
        QSettings check(verify, QSettings::IniFormat);
        whole = check.status() == QSettings::NoError && check.allKeys().size() == wanted.size();
        for (auto it = wanted.cbegin(); whole && it != wanted.cend(); ++it)
            whole = check.value(it.key()) == it.value();
    }
    if (!whole) {
        if (error) *error = Named(iniPath, QStringLiteral("the settings could not be written whole (is the disk full?)"));
        return false;
    }
    return WriteWhole(iniPath, bytes, error);
}

}  // namespace tavra
