/*
 * Creates the test plug-in by its class name, initialises it and hands it out as a shared handle.
 * Each step runs inside one try block, so a failure at any of them ends in the same log entry,
 * message and null result.
 */
#include "PlugInLoader.h"

#include "WindowText.h"

#include "tavra/HostDocument.h"
#include "tavra/IPlugInTypes.h"

namespace tavra::window {

namespace {
const QString kPlugInProgID = QStringLiteral("NordalDravo.CPlugInDravo");
}

std::shared_ptr<IPlugIn> LoadPlugIn() {
    try {
        // Held as the QObject that create returned; the handle below shares this ownership while
        // pointing at the IPlugIn part.
        std::shared_ptr<QObject> object(host().classes().create(kPlugInProgID));
        auto* plugIn = dynamic_cast<IPlugIn*>(object.get());
        // Null both when nothing was created and when the object lacks the interface.
        if (!plugIn) {
            RaiseError(QStringLiteral("Tavra"), hdcNoPlugIn,
                       Tr("W2301::The class %%1 is not available.", {kPlugInProgID}), 8);
        }
        // The handle owns the object it was created as.
        std::shared_ptr<IPlugIn> handle(std::move(object), plugIn);
        handle->Initialize(QVariant());
        static_cast<void>(handle->Tests());  // an initialisation that failed inside says so here
        return handle;
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
        // clang-format off
        host().messages().show(
            Tr("W2302::The test plug-in could not be loaded: %%1\nDocuments can be read, but no test can be added.", {ErrorText(e)}),
            QStringLiteral("tavra"), mb::OkOnly | mb::Critical);
        // clang-format on
        return nullptr;
    }
}

}  // namespace tavra::window
