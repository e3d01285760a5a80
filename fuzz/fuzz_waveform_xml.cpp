// A stored document of any content loads into a flow sample array without crashing.
#include "CDynamicArray.h"
#include "tavra/Host.h"
#include "tavra/XmlDocument.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir home;
    static bool once = (tavra::host().setHome(home.path()), true);
    (void)once;
    try {
        tavra::XmlDocument doc;
        doc.LoadXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        dravo::CDynamicArray array;
        array.Load(doc.DocumentElement());
        array.Recalculate(nullptr);
        array.Trunc();
    } catch (const std::exception&) {
        // Refusing a document is fine; crashing is not.
    }
    tavra::host().errors().clear();
    return 0;
}
