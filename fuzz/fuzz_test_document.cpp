// A test document of any content is either refused or loaded; what loads saves and loads again.
#include "FuzzDocumentInput.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = DocumentInput(data, size);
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
        const QString again = path + QStringLiteral(".again.xml");
        doc.Save(again);
        tavra::HostDocument back;
        back.Load(again, log);  // what this program wrote must read back
    }
    tavra::host().errors().clear();
    return 0;
}
