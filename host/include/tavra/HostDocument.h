#pragma once

#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tavra {

class IReport;

// Codes of the host document.
enum HostDocumentCode : std::uint32_t {
    hdcLoadFailed = 0x8004B401,  // unreadable, damaged or foreign file
    hdcSaveFailed = 0x8004B402,  // the file could not be written
    hdcNoPlugIn = 0x8004B403,    // the plug-in of an element cannot be created
};

// The pump under test; every field is optional.
struct DeviceUnderTest {
    QString manufacturer, model, serialNo, assetNo;
    [[nodiscard]] bool isEmpty() const {
        return manufacturer.isEmpty() && model.isEmpty() && serialNo.isEmpty() && assetNo.isEmpty();
    }
};

// The file a technician keeps: a titled, dated list of test elements with the pump under test and
// the analysers used. Elements of a plug-in or test kind this host does not know are kept as they
// were read and written back unchanged.
class HostDocument {
public:
    static constexpr int kVersion = 1;

    HostDocument();
    ~HostDocument();
    HostDocument(const HostDocument&) = delete;
    HostDocument& operator=(const HostDocument&) = delete;

    QString title;
    QString technician;
    QString created;  // ISO 8601 local time, as written
    DeviceUnderTest device;

    // The run the document's tests belong to: the analysers used and the selected standard.
    [[nodiscard]] const std::shared_ptr<TestSetup>& Setup() const { return setup_; }

    // The plug-in with this identifier, created and initialised on first use; null when the host
    // has none.
    std::shared_ptr<IPlugIn> PlugIn(const QString& plugInID);

    // Test elements this host can work with, in document order.
    [[nodiscard]] QList<std::shared_ptr<ITestElement>> Elements() const;
    void AddElement(const std::shared_ptr<ITestElement>& element);
    // Elements kept unread (unknown plug-in or test kind).
    [[nodiscard]] int UnknownCount() const;

    // Reads a document. A damaged or foreign file raises hdcLoadFailed with the file, the line and
    // what is wrong in its detail, and leaves this document as it was. Skipped elements are noted
    // in `log` as warnings.
    void Load(const QString& path, HostLog& log);
    // Writes atomically; raises hdcSaveFailed.
    void Save(const QString& path) const;
    [[nodiscard]] XmlDocument ToXml() const;

    // The standard an element is judged against: the one of that name, otherwise its first.
    static std::shared_ptr<ILimitStandard> StandardFor(const std::shared_ptr<ITestElement>& element,
                                                       const QString& name);
    // Document header, then every element whose filter allows printing, each judged against
    // StandardFor(element, standardName).
    void Print(IReport* report, const QString& standardName) const;

private:
    struct Entry {
        std::shared_ptr<ITestElement> element;
        XmlElement kept;  // an element this host could not read, in its source document
    };
    struct PlugInHolder {
        QString id;
        std::shared_ptr<QObject> object;
        std::shared_ptr<IPlugIn> plugIn;
    };
    void clearElements();

    std::shared_ptr<TestSetup> setup_;
    QList<Entry> entries_;
    QList<PlugInHolder> plugIns_;
};

// ProgID of the plug-in entry object for a plug-in identifier ("Dravo" -> "NordalDravo.CPlugInDravo").
QString PlugInProgID(const QString& plugInID);

}  // namespace tavra
