/*
 * Creates objects from factories registered under a program id, and loads the library belonging to
 * an id's prefix when no factory is known yet. ClassRegistration adds its factory to the host's
 * registry from its constructor.
 */
#include "tavra/ClassRegistry.h"

#include "tavra/Host.h"

#include <QCoreApplication>
#include <QLibrary>

namespace tavra {

// Registering an id again replaces its factory.
void ClassRegistry::registerClass(const QString& progId, Factory factory) {
    factories_.insert(progId, std::move(factory));
}

QObject* ClassRegistry::create(const QString& progId) {
    if (!factories_.contains(progId)) {
        static const QHash<QString, QString> libraries = {
            {QStringLiteral("NordalDravo"), QStringLiteral("tavraDravo")},
            {QStringLiteral("DravoGraph"), QStringLiteral("tavraDravogfx")},
            {QStringLiteral("DravoVTI"), QStringLiteral("tavraDravovti")},
        };
        // The part before the first dot picks the library: an id starting "DravoGraph." leads to
        // tavraDravogfx. An unlisted prefix loads nothing.
        const QString prefix = progId.section(QLatin1Char('.'), 0, 0);
        const QString name = libraries.value(prefix);
        if (!name.isEmpty()) {
            QLibrary library(name);
            bool loaded = library.load();
            // Beside the build's programs, or in the installed program's private library folder.
            for (const char* folder : {"/../lib/", "/../lib/tavra/"}) {
                // applicationDirPath needs an application object.
                if (loaded || !QCoreApplication::instance()) break;
                library.setFileName(QCoreApplication::applicationDirPath() + QLatin1String(folder) + name);
                loaded = library.load();
            }
        }
    }
    // Looked up again, since loading may have registered the factory; null if it is still absent.
    auto it = factories_.constFind(progId);
    return it == factories_.constEnd() ? nullptr : (*it)();
}

ClassRegistration::ClassRegistration(const QString& progId, ClassRegistry::Factory factory) {
    host().classes().registerClass(progId, std::move(factory));
}

}  // namespace tavra
