/*
 * Holds one test document in memory and moves it to and from XML. Load checks the file and builds
 * its parts in local objects, then replaces the members and keeps the parsed source beside them.
 * ToXml writes the members and merges back what the source held but the schema table does not
 * name. Test elements that no plug-in could create stay in the same ordered list as raw XML with a
 * null element pointer, so code walking the list has to test that pointer. The performers, the
 * period and the overall verdict are worked out from the elements on request.
 */
#include "tavra/HostDocument.h"
#include "core/HostText.h"
#include "tavra/Judgement.h"

#include "core/ReaderText.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/IReport.h"
#include "tavra/Language.h"
#include "tavra/Platform.h"
#include "tavra/StoredTime.h"

#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <utility>

namespace tavra {

namespace {

// Where in which file something is wrong, as a technician reads it.
[[noreturn]] void Refuse(const QString& path, int line, const QString& what) {
    // A line of 0 or less means that no line is known, and the message then names the file alone.
    // The function is marked noreturn, so RaiseError has to throw.
    const QString where =
        line > 0 ? QStringLiteral("%1: line %2: ").arg(path).arg(line) : path + QStringLiteral(": ");
    RaiseError(kSource, hdcLoadFailed, where + what, 4);
}

// What this program reads of each element of a document, by element name: its attributes and its
// child elements. Everything else found in a known element is kept as it was read and written back
// in its place. Elements not listed here (the flow samples) are written whole by their owners.
struct KnownParts {
    // Only membership in these lists is tested; the order of the names has no effect.
    QStringList attributes, children;
};
// Built once, on first use. An attribute the writer may leave out on purpose has to be listed, or
// its old value comes back from the source on saving. A child element that is written but not
// listed would appear twice, because unlisted children are copied without looking for a written
// one.
const QHash<QString, KnownParts>& Schema() {
    static const QHash<QString, KnownParts> schema = {
        {"TavraDocument",
         {{"Version", "UUID", "Title", "Technician", "Created"}, {"Device", "Analysers", "TestElement"}}},
        {"Device", {{"Manufacturer", "Model", "SerialNo", "AssetNo"}, {}}},
        {"Analysers", {{}, {"Analyser"}}},
        {"Analyser", {{"Number", "Owner", "Identity"}, {"Detail"}}},
        {"Detail", {{"Name", "Value"}, {}}},
        {"TestElement",
         {{"PlugInID", "TestID", "ID", "Name", "Description", "Print"},
          {"PlugInData", "ExpectedResult", "ResultItem"}}},
        {"PlugInData",
         {{"PlugIn"},
          {"TestTime", "DelayTime", "FlowRate", "BackPressure", "InterrogationTime", "PressureUnit",
           "TCSettings", "TestGuideSettings", "ReversingPump", "ReverseDelay"}}},
        {"TCSettings", {{}, {"Name", "Description", "Unit", "TimeSpans"}}},
        {"TestGuideSettings", {{"Buttons"}, {}}},
        {"ExpectedResult", {{}, {"Standard"}}},
        {"Standard", {{"Name", "Description"}, {"Limit"}}},
        {"Limit", {{"Key", "Unit", "Formula", "Upper", "Lower"}, {}}},
        {"ResultItem",
         {{"MTI", "Standard", "Started", "Ended", "Performer", "Channel", "Calibrated", "CalibrationDue"},
          {"Status", "Comment", "Measurement", "WaveformData", "MissingIntervals", "ResultArchive",
           "Records"}}},
        {"Records", {{"From"}, {}}},
        {"Record", {{"Received"}, {}}},
        {"Measurement",
         {{"Key"},
          {"Description", "PresetValue", "Value", "MaxValue", "AverageValue", "ValueFormat", "Unit",
           "Status"}}},
        {"Value", {{"Type"}, {}}},
        {"Status", {{"Text"}, {}}},
        {"ResultArchive", {{}, {"TestResult"}}},
        {"TestResult", {{"TestNO"}, {"Measurement", "Record"}}},
    };
    return schema;
}

// Puts back into `written` what `source` (the same element as it was read) held that this program
// does not read: unknown attributes, and unknown child elements right after the known sibling they
// followed. Known children are paired by name and position and treated the same way.
void KeepUnknown(const XmlElement& source, XmlElement written, XmlDocument& document) {
    if (source.isNull() || written.isNull() || source.Name() != written.Name()) return;
    const auto known = Schema().constFind(source.Name());
    // An element the schema does not list stays exactly as its owner wrote it, with nothing merged
    // in.
    if (known == Schema().constEnd()) return;
    for (const QString& name : source.AttributeNames()) {
        if (!known->attributes.contains(name) && !written.HasAttribute(name))
            written.CopyAttribute(source, name);
    }
    // The written children are grouped by name before anything is inserted, so the copies added
    // below cannot shift the pairing.
    QHash<QString, QList<XmlElement>> writtenByName;
    for (const XmlElement& c : written.ChildElements())
        writtenByName[c.Name()].append(c);
    QHash<QString, int> seen;
    // The last written child that was paired or inserted so far; it is still null when the source
    // begins with an unknown child.
    XmlElement anchor;
    for (const XmlElement& c : source.ChildElements()) {
        const QString name = c.Name();
        if (known->children.contains(name)) {
            // The second <Limit> read is paired with the second <Limit> written, and so on. A
            // source child beyond the written ones has no partner and is not copied, so a known
            // part that was removed does not come back.
            const int i = seen[name]++;
            const QList<XmlElement>& pairs = writtenByName.value(name);
            if (i < pairs.size()) {
                KeepUnknown(c, pairs.at(i), document);
                anchor = pairs.at(i);
            }
            continue;
        }
        const XmlElement copy = document.ImportNode(c);
        written.InsertChildAfter(copy, anchor);
        // Moving the anchor on to the copy keeps several unknown siblings in a row in their source
        // order.
        anchor = copy;
    }
}

// A stored whole number; false when the text is not one.
bool WholeNumber(const QString& text, int& value) {
    bool ok = false;
    // toInt gives 0 on failure, so value is overwritten even when the function returns false.
    value = text.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

// An empty result makes PlugIn return null, and Load then keeps the test elements of that plug-in
// as raw XML. The comparison is case-sensitive.
QString PlugInProgID(const QString& plugInID) {
    if (plugInID == QLatin1String("Dravo")) return QStringLiteral("NordalDravo.CPlugInDravo");
    return {};
}

// A new document starts with a random identity, which Load replaces with the stored one or one
// derived from the path.
HostDocument::HostDocument()
    : identity(QUuid::createUuid().toString(QUuid::WithoutBraces)), setup_(std::make_shared<TestSetup>()) {}

HostDocument::~HostDocument() {
    clearElements();
}

void HostDocument::clearElements() {
    for (auto& e : entries_) {
        // This also runs from the destructor, where an escaping exception would end the program,
        // so Terminate is called through IgnoreErrors.
        if (e.element) IgnoreErrors([&] { e.element->Terminate(); });
    }
    entries_.clear();
}

// Creates a plug-in on the first request and returns the same instance afterwards. Null means the
// id has no class name or the created object is not an IPlugIn.
std::shared_ptr<IPlugIn> HostDocument::PlugIn(const QString& plugInID) {
    for (const auto& p : plugIns_) {
        if (p.id == plugInID) return p.plugIn;
    }
    const QString progId = PlugInProgID(plugInID);
    if (progId.isEmpty()) return {};
    std::shared_ptr<QObject> object(host().classes().create(progId));
    auto* plugIn = dynamic_cast<IPlugIn*>(object.get());
    if (!plugIn) return {};
    // The handle points at the interface but shares ownership with the object, so holding the
    // handle alone keeps the plug-in alive.
    std::shared_ptr<IPlugIn> handle(object, plugIn);
    handle->Initialize(QVariant());
    // Stored only after Initialize has returned: if that throws, the next request starts again
    // with a new object.
    plugIns_.append({plugInID, object, handle});
    return handle;
}

// Unread elements are left out, so an index into this list is not an index into entries_.
// InsertElement counts positions the way this list does.
QList<std::shared_ptr<ITestElement>> HostDocument::Elements() const {
    QList<std::shared_ptr<ITestElement>> list;
    for (const auto& e : entries_) {
        if (e.element) list.append(e.element);
    }
    return list;
}

void HostDocument::AddElement(const std::shared_ptr<ITestElement>& element) {
    // A null pointer is ignored because a null element in the list marks an unread entry.
    if (element) entries_.append({element, {}});
}

namespace {
template <typename Entries>
qsizetype EntryOf(const Entries& entries, const std::shared_ptr<ITestElement>& element) {
    // Searching for null would match the first unread entry, whose element pointer is null too.
    if (!element) return -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).element == element) return i;
    return -1;
}
}  // namespace

void HostDocument::InsertElement(int position, const std::shared_ptr<ITestElement>& element) {
    if (!element) return;
    int seen = 0;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (!entries_.at(i).element) continue;
        // The position counts known elements only, from 0. With A, an unread X, then B, position 1
        // passes A, skips X and inserts before B, giving A, X, new, B. A position that is negative
        // or past the last known element reaches the append below.
        if (seen++ == position) {
            entries_.insert(i, {element, {}});
            return;
        }
    }
    entries_.append({element, {}});
}

bool HostDocument::RemoveElement(const std::shared_ptr<ITestElement>& element) {
    const qsizetype i = EntryOf(entries_, element);
    if (i < 0) return false;
    // The element is taken out of the list but not terminated. Its source XML goes with the entry,
    // so inserting the element again starts an entry without unknown parts to merge.
    entries_.removeAt(i);
    return true;
}

// Only the sign of step counts: 3 moves the element past one neighbour, just as 1 does. The result
// is false when there is no known neighbour on that side.
bool HostDocument::MoveElement(const std::shared_ptr<ITestElement>& element, int step) {
    const qsizetype i = EntryOf(entries_, element);
    if (i < 0 || step == 0) return false;
    // The neighbour is the next element this host works with; unread ones are stepped over.
    qsizetype j = i;
    do {
        j += step > 0 ? 1 : -1;
    } while (j >= 0 && j < entries_.size() && !entries_.at(j).element);
    if (j < 0 || j >= entries_.size()) return false;
    // Swapping leaves unread entries in between where they are: A, X, B becomes B, X, A.
    entries_.swapItemsAt(i, j);
    return true;
}

bool HostDocument::ReplaceElement(const std::shared_ptr<ITestElement>& element,
                                  const std::shared_ptr<ITestElement>& replacement) {
    const qsizetype i = EntryOf(entries_, element);
    if (i < 0 || !replacement) return false;
    // The new entry has no source, so unknown parts read with the old element are not written into
    // its replacement.
    entries_[i] = {replacement, {}};
    return true;
}

int HostDocument::UnknownCount() const {
    int n = 0;
    for (const auto& e : entries_)
        n += e.element ? 0 : 1;
    return n;
}

// Without a name, the plug-in and test ids stand in: PlugInID "Abc" and TestID "3" give "Abc 3".
QString HostDocument::KeptName(const XmlElement& kept) {
    const QString name = kept.GetAttribute(QStringLiteral("Name")).trimmed();
    return !name.isEmpty() ? name
                           : QStringLiteral("%1 %2").arg(kept.GetAttribute(QStringLiteral("PlugInID")),
                                                         kept.GetAttribute(QStringLiteral("TestID")));
}

QStringList HostDocument::UnknownNames() const {
    QStringList names;
    for (const auto& e : entries_)
        if (!e.element) names << KeptName(e.kept);
    return names;
}

void HostDocument::Load(const QString& path, HostLog& log) {
    XmlDocument source;
    try {
        source.Load(path);
    } catch (const HostError& e) {
        // Refuse puts the path in front again, so a detail that already starts with it loses the
        // path and the two characters after it.
        Refuse(path, 0, e.detail().startsWith(path) ? e.detail().mid(path.size() + 2) : e.detail());
    }
    const XmlElement root = source.DocumentElement();
    if (root.Name() != QLatin1String("TavraDocument"))
        Refuse(path, root.SourceLine(),
               QStringLiteral("not a test document (its root element is <%1>)").arg(root.Name()));
    int version = 0;
    if (!WholeNumber(root.GetAttribute(QStringLiteral("Version")), version) || version < 1)
        Refuse(path, root.SourceLine(), QStringLiteral("the document has no valid Version"));
    // Versions from 1 up to kVersion pass and go through the same reading code.
    if (version > kVersion)
        Refuse(path, root.SourceLine(),
               QStringLiteral("the document was written in format version %1; this program reads version %2")
                   .arg(version)
                   .arg(kVersion));

    // The date a certificate prints as the document's: a value that is no date is damaged.
    if (const QString stamp = root.GetAttribute(QStringLiteral("Created")).trimmed();
        !stamp.isEmpty() && !ReadStoredTime(stamp).isValid())
        Refuse(path, root.SourceLine(),
               QStringLiteral("Created=\"%1\" is not a date and time (such as 2027-03-28T01:30:00+01:00)")
                   .arg(stamp.left(40)));

    // Everything is read into fresh objects first, so that a refused file changes nothing.
    auto setup = std::make_shared<TestSetup>();
    DeviceUnderTest dut;
    QList<Entry> entries;
    // The elements' own messages collect here and reach the caller's log only once the whole file
    // is accepted. Warnings about unknown elements go to the caller's log at once, so they remain
    // there even if the file is refused later.
    const auto log_ = std::make_shared<HostLog>();
    const auto terminateAll = [&entries] {
        for (auto& e : entries) {
            if (e.element) IgnoreErrors([&] { e.element->Terminate(); });
        }
    };

    try {
        for (const XmlElement& child : root.ChildElements()) {
            const QString name = child.Name();
            const int line = child.SourceLine();
            if (name == QLatin1String("Device")) {
                dut = {child.GetAttribute(QStringLiteral("Manufacturer")),
                       child.GetAttribute(QStringLiteral("Model")),
                       child.GetAttribute(QStringLiteral("SerialNo")),
                       child.GetAttribute(QStringLiteral("AssetNo"))};
            } else if (name == QLatin1String("Analysers")) {
                for (const XmlElement& a : child.ChildElements()) {
                    // Other children are passed over here; they come back on saving through
                    // KeepUnknown.
                    if (a.Name() != QLatin1String("Analyser")) continue;
                    int number = 0;
                    if (!WholeNumber(a.GetAttribute(QStringLiteral("Number")), number) || number < 1)
                        Refuse(path, a.SourceLine(), QStringLiteral("an analyser without a valid Number"));
                    auto analyser = std::make_shared<AnalyserData>();
                    analyser->SetOwner(a.GetAttribute(QStringLiteral("Owner")), number);
                    analyser->SetIdentityText(a.GetAttribute(QStringLiteral("Identity")));
                    for (const XmlElement& d : a.ChildElements()) {
                        if (d.Name() == QLatin1String("Detail"))
                            analyser->AddDetail(d.GetAttribute(QStringLiteral("Name")),
                                                d.GetAttribute(QStringLiteral("Value")));
                    }
                    setup->AddAnalyser(analyser);
                }
            } else if (name == QLatin1String("TestElement")) {
                const QString plugInID = child.GetAttribute(QStringLiteral("PlugInID"));
                int testID = 0;
                if (!WholeNumber(child.GetAttribute(QStringLiteral("TestID")), testID))
                    Refuse(path, line, QStringLiteral("a test element without a valid TestID"));
                const QString label = child.GetAttribute(QStringLiteral("Name"));
                std::shared_ptr<IPlugIn> plugIn = PlugIn(plugInID);
                std::shared_ptr<ITestElement> element;
                if (plugIn) {
                    // Only a HostError from CreateTest counts as "not known here". Any other
                    // exception leaves through the outer catch and ends the load.
                    try {
                        element = plugIn->CreateTest(testID);
                    } catch (const HostError&) {
                        element.reset();
                    }
                }
                if (!element) {
                    log.Add(HostLog::Warning,
                            QStringLiteral(
                                "%1: line %2: test element '%3' (plug-in '%4', test %5) is not known here; "
                                "it is kept unchanged")
                                .arg(path)
                                .arg(line)
                                .arg(label, plugInID)
                                .arg(testID));
                    // The raw node is kept in place of an object, at its position among the other
                    // elements, and ToXml imports it as it stands.
                    entries.append({nullptr, child});
                    continue;
                }
                // A second configuration, limit set or result in one element would silently replace
                // the first: the file is damaged.
                QStringList seen;
                for (const XmlElement& part : child.ChildElements()) {
                    const QString partName = part.Name();
                    if (partName != QLatin1String("PlugInData") &&
                        partName != QLatin1String("ExpectedResult") &&
                        partName != QLatin1String("ResultItem"))
                        continue;
                    if (seen.contains(partName)) {
                        // The element is not in entries yet, so terminateAll would not reach it
                        // and it has to be terminated here.
                        IgnoreErrors([&] { element->Terminate(); });
                        Refuse(path, part.SourceLine(),
                               QStringLiteral("test element '%1' has a second <%2>").arg(label, partName));
                    }
                    seen << partName;
                }
                // From here on terminateAll covers the element. Its own XML is kept as the source
                // that ToXml later merges from.
                entries.append({element, {}, child});
                // The host's error list and log_ both carry on from element to element, so only
                // what is added after these two counts belongs to this one.
                const qsizetype errorsBefore = host().errors().records().size();
                const int warningsBefore = log_->Count(HostLog::Warning);
                try {
                    element->Load(child, log_);
                    // The result is handed over in a second call, after the element has loaded its
                    // own node.
                    for (const XmlElement& part : child.ChildElements()) {
                        if (part.Name() == QLatin1String("ResultItem")) element->Load(part, log_);
                    }
                } catch (const std::exception& e) {
                    Refuse(path, line, QStringLiteral("test element '%1': %2").arg(label, ErrorText(e)));
                }
                // The element's own classes record what they could not read; such a file is damaged,
                // unless a part was skipped on purpose and said so in the log (a duplicate entry).
                const auto& records = host().errors().records();
                const qsizetype skipped = log_->Count(HostLog::Warning) - warningsBefore;
                // Each new warning accounts for one new error record. One record and one warning
                // pass; two records and one warning leave a failure nobody announced, and the file
                // is refused.
                if (records.size() - errorsBefore > skipped) {
                    // The first failure that was not a deliberate skip is the cause.
                    qsizetype cause = records.size() - 1;
                    for (qsizetype i = errorsBefore; i < records.size(); ++i) {
                        // If every new record ends this way, cause keeps its starting value and
                        // the last record is reported.
                        if (!records.at(i).description.endsWith(QLatin1String("was skipped"))) {
                            cause = i;
                            break;
                        }
                    }
                    // Starts as the element's line, which stands unless the record names a more
                    // exact one.
                    int where = line;
                    const QString what = ReaderText(records.at(cause), where);
                    Refuse(path, where, QStringLiteral("test element '%1': %2").arg(label, what));
                }
            } else {
                log.Add(HostLog::Warning,
                        QStringLiteral("%1: line %2: unknown element <%3> is not read; it is kept unchanged")
                            .arg(path)
                            .arg(line)
                            .arg(name));
            }
        }
    } catch (...) {
        // The members still hold the previous document, apart from plug-ins that were cached on
        // the way.
        terminateAll();
        throw;
    }

    for (const auto& entry : log_->Entries())
        log.Add(entry.level, QStringLiteral("%1: %2").arg(path, entry.text));
    // The file is accepted by now, so the old elements can be terminated and the members replaced.
    clearElements();
    title = root.GetAttribute(QStringLiteral("Title"));
    technician = root.GetAttribute(QStringLiteral("Technician"));
    created = root.GetAttribute(QStringLiteral("Created"));
    const QUuid stored = QUuid::fromString(root.GetAttribute(QStringLiteral("UUID")).trimmed());
    identityStored_ = !stored.isNull();
    // Without a usable UUID the identity comes from the absolute path: opening the file again in
    // the same place gives the same identity, and moving it gives another.
    identity = identityStored_ ? stored.toString(QUuid::WithoutBraces)
                               : IdentityOfPath(QFileInfo(path).absoluteFilePath());
    device = dut;
    setup_ = setup;
    entries_ = entries;
    source_ = root;
    // Runs after entries_ and setup_ are replaced, so the elements update against the new document
    // and not the old one.
    for (const auto& e : entries_) {
        if (e.element) SkipOnError(QStringLiteral("HostDocument"), [&] { e.element->UpdateReferences(); });
    }
}

QString HostDocument::IdentityOfPath(const QString& absolutePath) {
    // A version 5 UUID is a hash of this namespace and the path. Changing the constant would
    // change the identity of every file that stores none.
    static const QUuid kFiles = QUuid::fromString(QLatin1String("6f1d3c2a-5b7e-4c19-9a43-2e8d0b7f4a61"));
    return QUuid::createUuidV5(kFiles, absolutePath).toString(QUuid::WithoutBraces);
}

// Builds a new XML tree from the members on each call and changes neither them nor the kept
// source, so it can be repeated.
XmlDocument HostDocument::ToXml() const {
    XmlDocument doc;
    XmlElement root = doc.CreateElement(QStringLiteral("TavraDocument"));
    doc.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("Version"), ValueToText(kVersion));
    root.SetAttribute(QStringLiteral("UUID"), identity);
    root.SetAttribute(QStringLiteral("Title"), title);
    root.SetAttribute(QStringLiteral("Technician"), technician);
    root.SetAttribute(QStringLiteral("Created"), created);
    if (!device.isEmpty()) {
        XmlElement d = root.AddChildElement(QStringLiteral("Device"));
        const std::pair<const char*, QString> fields[] = {{"Manufacturer", device.manufacturer},
                                                          {"Model", device.model},
                                                          {"SerialNo", device.serialNo},
                                                          {"AssetNo", device.assetNo}};
        for (const auto& [name, value] : fields) {
            // An empty field is left out. The schema lists all four names, so the merge below does
            // not bring back an old value the user has cleared.
            if (!value.isEmpty()) d.SetAttribute(QLatin1String(name), value);
        }
    }
    if (!setup_->Analysers().isEmpty()) {
        XmlElement list = root.AddChildElement(QStringLiteral("Analysers"));
        for (const auto& a : setup_->Analysers()) {
            XmlElement e = list.AddChildElement(QStringLiteral("Analyser"));
            e.SetAttribute(QStringLiteral("Number"), ValueToText(a->Number()));
            e.SetAttribute(QStringLiteral("Owner"), a->Owner());
            e.SetAttribute(QStringLiteral("Identity"), a->Identity());
            for (const auto& [name, value] : a->Details()) {
                XmlElement detail = e.AddChildElement(QStringLiteral("Detail"));
                detail.SetAttribute(QStringLiteral("Name"), name);
                detail.SetAttribute(QStringLiteral("Value"), value);
            }
        }
    }
    for (const auto& entry : entries_) {
        if (entry.element) {
            const XmlElement e = entry.element->Save(doc, QVariant());
            // An element that returns a null node is left out of the file. Otherwise the merge
            // runs on its own source, which stays correct after elements were moved.
            if (!e.isNull()) {
                root.AppendChild(e);
                KeepUnknown(entry.source, e, doc);
            }
        } else {
            root.AppendChild(doc.ImportNode(entry.kept));
        }
    }
    // The document's own unknown parts, each after the known sibling it followed; its test
    // elements were handled one by one above.
    if (!source_.isNull()) {
        const KnownParts known = Schema().value(QStringLiteral("TavraDocument"));
        for (const QString& name : source_.AttributeNames()) {
            if (!known.attributes.contains(name) && !root.HasAttribute(name))
                root.CopyAttribute(source_, name);
        }
        // Collected only after the device, analysers and test elements are in place, since these
        // are the siblings the unknown parts are placed after.
        QHash<QString, QList<XmlElement>> writtenByName;
        for (const XmlElement& w : root.ChildElements())
            writtenByName[w.Name()].append(w);
        QHash<QString, int> seen;
        XmlElement anchor;
        for (const XmlElement& c : source_.ChildElements()) {
            const QString name = c.Name();
            if (known.children.contains(name)) {
                const int i = seen[name]++;
                const QList<XmlElement>& pairs = writtenByName.value(name);
                if (i < pairs.size()) {
                    // Elements may have been moved, added or removed since loading, so the nth one
                    // read need not be the nth one written. Test elements therefore serve only as
                    // anchors here.
                    if (name != QLatin1String("TestElement")) KeepUnknown(c, pairs.at(i), doc);
                    anchor = pairs.at(i);
                }
                continue;
            }
            const XmlElement copy = doc.ImportNode(c);
            root.InsertChildAfter(copy, anchor);
            anchor = copy;
        }
    }
    return doc;
}

void HostDocument::Save(const QString& path) const {
    try {
        // The whole tree is built before the file is touched, so an element that fails while being
        // written leaves the file on disk as it was.
        ToXml().Save(path);
    } catch (const std::exception& e) {
        // The file's own error already names the path.
        const QString text = ErrorText(e);
        RaiseError(kSource, hdcSaveFailed,
                   text.startsWith(path) ? text : QStringLiteral("%1: %2").arg(path, text), 4);
    }
}

// Tries the requested name, then the standard of the stored verdict, then Item(1). Null means that
// the element has no limits or no standards.
std::shared_ptr<ILimitStandard> HostDocument::StandardFor(const std::shared_ptr<ITestElement>& element,
                                                          const QString& name) {
    if (!element || !element->Limits()) return {};
    const auto standards = element->Limits()->Standards();
    if (!standards || standards->Count() == 0) return {};
    if (!name.isEmpty()) {
        // A requested name that is not found is no error; the search goes on as if no name had
        // been given.
        if (auto s = standards->Find(0, name, {})) return s;
    }
    // Without a choice, the standard the stored verdict was judged against, so that the printed
    // limits explain that verdict.
    if (const auto result = element->Result(); result && !result->JudgedStandard().isEmpty()) {
        if (auto s = standards->Find(0, result->JudgedStandard(), {})) return s;
    }
    return standards->Item(1);
}

QStringList HostDocument::Performers() const {
    QStringList names;
    for (const auto& e : entries_) {
        const auto result = e.element ? e.element->Result() : nullptr;
        if (!result) continue;
        const QString name = result->Performer().trimmed();
        // Names are compared after trimming but with their case, so "AB " and "AB" count once
        // while "ab" is listed separately.
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    // The document's technician is used only when no result names a performer.
    if (names.isEmpty() && !technician.trimmed().isEmpty()) names << technician.trimmed();
    return names;
}

// Returns the stored texts of the earliest start and the latest end, not reformatted ones. Both
// are empty when no result has a readable time.
std::pair<QString, QString> HostDocument::PerformedPeriod() const {
    const auto stamp = [](const QString& text) {
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
    };
    QString from, to;
    QDateTime first, last;
    for (const auto& e : entries_) {
        const auto result = e.element ? e.element->Result() : nullptr;
        if (!result) continue;
        const QDateTime start = stamp(result->PerformedStart());
        QDateTime end = stamp(result->PerformedEnd());
        QString endText = result->PerformedEnd();
        // A test without a readable end counts as ending when it started. Tests of 09:00 to 09:20
        // and of 08:30 without an end give 08:30 to 09:20.
        if (!end.isValid()) {
            end = start;
            endText = result->PerformedStart();
        }
        // Times are compared as instants, not as text: 09:30+02:00 comes before 09:00+01:00 on the
        // same day. On a tie the element earlier in the list keeps its text.
        if (start.isValid() && (!first.isValid() || start < first)) {
            first = start;
            from = result->PerformedStart();
        }
        if (end.isValid() && (!last.isValid() || end > last)) {
            last = end;
            to = endText;
        }
    }
    return {from, to};
}

QStringList HostDocument::Unidentified() const {
    QStringList missing;
    // One of the two numbers is enough; blanks alone do not count.
    if (device.serialNo.trimmed().isEmpty() && device.assetNo.trimmed().isEmpty())
        missing << Text("T2012::not certifiable: the pump is not identified (no serial or asset number)");
    if (Performers().isEmpty()) missing << Text("T2013::not certifiable: nobody is named as having tested");
    return missing;
}

// Gathers flags over the whole list and ranks them only at the end, so the order of the elements
// has no influence on the result.
HostDocument::Verdict HostDocument::Overall() const {
    // Every test counts, printed in detail or not.
    bool any = false, failed = false, incomplete = false, uncertifiable = false, measured = false;
    for (const auto& e : entries_) {
        // A test this program does not know is judged by nobody: the document is not complete.
        if (!e.element) {
            incomplete = true;
            continue;
        }
        any = true;
        // Inside this class plain Verdict means the document's own enum, so the verdict of a
        // single test needs the namespace in front.
        const tavra::Verdict v = Assess(e.element).Certified();
        failed = failed || v == tavra::Verdict::Failed;
        uncertifiable = uncertifiable || v == tavra::Verdict::NotCertifiable;
        incomplete = incomplete || v != tavra::Verdict::Passed;
        measured = measured || e.element->Result() != nullptr;
    }
    // A failure outranks everything else: one failed test beside an unread one gives Failed, while
    // a passed test beside an unread one gives Incomplete.
    if (failed) return Verdict::Failed;
    // Missing identification matters only once some test has a result. A new document without a
    // serial number or a tester is therefore Incomplete, not NotCertifiable.
    if (uncertifiable || (measured && !Unidentified().isEmpty())) return Verdict::NotCertifiable;
    // A document without known tests is Incomplete, since nothing in it was judged.
    return !any || incomplete ? Verdict::Incomplete : Verdict::Passed;
}

QString HostDocument::VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return QStringLiteral("PASSED");
        case Verdict::Failed:
            return QStringLiteral("FAILED");
        case Verdict::NotCertifiable:
            return QStringLiteral("NOT CERTIFIABLE");
        // Covers Incomplete and any value outside the enum, so an unexpected verdict never prints
        // as passed.
        default:
            return QStringLiteral("INCOMPLETE");
    }
}

}  // namespace tavra
