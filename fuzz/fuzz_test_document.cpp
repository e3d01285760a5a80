// A test document of any content is either refused or loaded; what loads saves and loads again.
#include "tavra/Host.h"
#include "tavra/HostDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir home;
    static bool once = (tavra::host().setHome(home.path()), true);
    (void)once;
    const QString path = home.filePath("doc.xml");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    tavra::HostDocument doc;
    tavra::HostLog log;
    bool loaded = false;
    try {
        doc.Load(path, log);
        loaded = true;
    } catch (const tavra::HostError&) {
        // Refusing a damaged document is fine; crashing is not.
    }
    if (loaded) {
        const QString again = home.filePath("again.xml");
        doc.Save(again);
        tavra::HostDocument back;
        back.Load(again, log);  // what this program wrote must read back
    }
    tavra::host().errors().clear();
    return 0;
}
