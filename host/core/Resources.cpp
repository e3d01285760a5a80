/*
 * Finds a named resource folder: the installed one beside the program if it exists, otherwise the
 * source folder when there is no application object yet or the program runs from its compiled-in
 * directory.
 */
#include "tavra/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavra {

QString ResourceFolder(const QString& name) {
    const QString source = QStringLiteral(TAVRA_RESOURCE_DIR "/") + name;
    if (!QCoreApplication::instance()) return source;
    const QString programs = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(programs + QStringLiteral("/../share/tavra/") + name);
    if (QFileInfo(installed).isDir()) return installed;
    // canonicalFilePath is empty for a folder that does not exist, hence the check before
    // comparing.
    const QString built = QFileInfo(QStringLiteral(TAVRA_PROGRAM_DIR)).canonicalFilePath();
    if (!built.isEmpty() && QFileInfo(programs).canonicalFilePath() == built) return source;
    return installed;
}

}  // namespace tavra
