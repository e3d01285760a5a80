#pragma once

#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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
    QString created;  // ISO 8601 with its UTC offset (older files: without one), as written
    DeviceUnderTest device;
    // The document's own identity (a UUID, without braces), kept through every save and "Save as":
    // the archive tells documents apart by it, whatever path they were saved at. A new document
    // gets a fresh one; a file written before identities existed gets the one its path names
    // (IdentityOfPath) when it is read, the same the archive gave it when it was indexed, and
    // keeps it from its next save on.
    QString identity;
    // Whether the file read held its identity (false for a new document and for an older file).
    [[nodiscard]] bool IdentityStored() const { return identityStored_; }
    // The identity of a file written before documents carried one: always the same for one path.
    static QString IdentityOfPath(const QString& absolutePath);

    // The run the document's tests belong to: the analysers used and the selected standard.
    [[nodiscard]] const std::shared_ptr<TestSetup>& Setup() const { return setup_; }

    // The plug-in with this identifier, created and initialised on first use; null when the host
    // has none.
    std::shared_ptr<IPlugIn> PlugIn(const QString& plugInID);

    // Test elements this host can work with, in document order.
    [[nodiscard]] QList<std::shared_ptr<ITestElement>> Elements() const;
    void AddElement(const std::shared_ptr<ITestElement>& element);
    // Editing the sequence; positions count the elements Elements() lists (elements kept unread
    // stay where they are among them). `position` out of range appends.
    void InsertElement(int position, const std::shared_ptr<ITestElement>& element);
    bool RemoveElement(const std::shared_ptr<ITestElement>& element);
    // Swaps the element with its neighbour `step` (-1 up, +1 down); false at either end.
    bool MoveElement(const std::shared_ptr<ITestElement>& element, int step);
    // Puts `replacement` in the place of `element` (nothing of the old one is written back).
    bool ReplaceElement(const std::shared_ptr<ITestElement>& element,
                        const std::shared_ptr<ITestElement>& replacement);
    // Elements kept unread (unknown plug-in or test kind).
    [[nodiscard]] int UnknownCount() const;
    // Their names as the document gives them (plug-in and test kind where it gives none).
    [[nodiscard]] QStringList UnknownNames() const;

    // Reads a document. A damaged or foreign file raises hdcLoadFailed with the file, the line and
    // what is wrong in its detail, and leaves this document as it was. Skipped elements are noted
    // in `log` as warnings.
    void Load(const QString& path, HostLog& log);
    // Writes atomically; raises hdcSaveFailed.
    void Save(const QString& path) const;
    [[nodiscard]] XmlDocument ToXml() const;

    // The standard an element is judged against: the one of that name, otherwise the one its stored
    // verdict was judged against, otherwise its first.
    static std::shared_ptr<ILimitStandard> StandardFor(const std::shared_ptr<ITestElement>& element,
                                                       const QString& name);
    // What keeps the document from certifying anything, whatever its tests say: a pump named by
    // neither its serial nor its asset number, nobody named as having tested. One text each, in the
    // report's language; empty when it is identified.
    [[nodiscard]] QStringList Unidentified() const;
    // Everyone who performed a test of this document (as each result records it, or the
    // technician), in order, each once.
    [[nodiscard]] QStringList Performers() const;
    // When the document's tests were performed: the earliest start and the latest end recorded
    // (ISO 8601 as stored); empty when none is.
    [[nodiscard]] std::pair<QString, QString> PerformedPeriod() const;

    // The document's verdict over the elements it prints: passed only when every one passed,
    // failed when any failed; not certifiable when a result's figures contradict each other or the
    // pump is not identified; otherwise (a test not run, not evaluated or aborted) incomplete.
    enum class Verdict { Passed, Failed, Incomplete, NotCertifiable };
    [[nodiscard]] Verdict Overall() const;
    static QString VerdictName(Verdict verdict);

    // A summary page to sign, then the header and every element whose filter allows printing,
    // each judged against StandardFor(element, standardName).
    // Returns what could not be printed, one text per failure naming its element; the report
    // itself marks the place as incomplete.
    // `forDisplay`: the limits of another standard shown for display only; the pages are no
    // certificate and carry no approval block.
    QStringList Print(IReport* report, const QString& standardName, bool forDisplay = false) const;
    // A paragraph printed after an element, by the element's ID.
    QHash<QString, QString> printNotes;

private:
    struct Entry {
        std::shared_ptr<ITestElement> element;
        XmlElement kept;    // an element this host could not read, in its source document
        XmlElement source;  // an element it read, as read: what it does not know is written back
    };
    // The name of an element kept unread, as the document gives it.
    static QString KeptName(const XmlElement& kept);
    struct PlugInHolder {
        QString id;
        std::shared_ptr<QObject> object;
        std::shared_ptr<IPlugIn> plugIn;
    };
    void clearElements();
    void printSummary(IReport* report, const QString& standardName, bool gaps, bool forDisplay) const;
    QStringList printDetails(IReport* report, const QString& standardName) const;

    std::shared_ptr<TestSetup> setup_;
    QList<Entry> entries_;
    XmlElement source_;  // the root as read
    bool identityStored_ = false;
    QList<PlugInHolder> plugIns_;
};

// ProgID of the plug-in entry object for a plug-in identifier ("Dravo" -> "NordalDravo.CPlugInDravo").
QString PlugInProgID(const QString& plugInID);

}  // namespace tavra
