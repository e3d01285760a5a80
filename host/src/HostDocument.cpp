/*
 * Turns a test document file into live test elements and back, and prints it. Load reads into
 * local objects and swaps them into the members once the file is accepted; test elements that
 * cannot be created stay as raw XML. ToXml writes the members, then uses the source XML kept by
 * Load to restore what the schema does not list. Print lays the details out twice, first on a
 * scratch report, so that the summary in front can tell whether something is missing. Load and
 * printDetails find failures by comparing the size of the host's shared error log before and after
 * a step.
 */
#include "tavra/HostDocument.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/IReport.h"
#include "tavra/Language.h"
#include "tavra/Platform.h"
#include "tavra/Report.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <utility>

namespace tavra {

namespace {

// A stored time (ISO 8601) as the report's language writes dates and times; other text as it is.
QString DisplayDate(const QString& stored) {
    return Report::DateText(stored);
}
const QString kSource = QStringLiteral("Tavra");
// Same text as kSource but another role: this one selects the module in GetText calls, while
// kSource names the origin of raised errors.
const QString kModule = QStringLiteral("Tavra");

// Where in which file something is wrong, as a technician reads it.
[[noreturn]] void Refuse(const QString& path, int line, const QString& what) {
    const QString where =
        line > 0 ? QStringLiteral("%1: line %2: ").arg(path).arg(line) : path + QStringLiteral(": ");
    RaiseError(kSource, hdcLoadFailed, where + what, 4);
}

// The detail of a HostError wins over what(); an empty detail, or an exception of another type,
// falls back to what().
QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e))
        return h->detail().isEmpty() ? QString::fromUtf8(e.what()) : h->detail();
    return QString::fromUtf8(e.what());
}

// What a recorded failure says to a reader: the raised error's own words rather than its code, and
// the line it names, when it names one.
QString RecordText(const ErrorRecord& r, int& line) {
    // A detail that merely repeats the class name tells a reader nothing, so the description is
    // used then as well as for an empty detail.
    QString text = !r.detail.isEmpty() && r.detail != r.className ? r.detail : r.description;
    static const QRegularExpression lineRe(QStringLiteral("^line (\\d+): "));
    const QRegularExpressionMatch m = lineRe.match(text);
    if (m.hasMatch()) {
        line = m.captured(1).toInt();
        text = text.mid(m.capturedLength());
    }
    return text;
}

// What this program reads of each element of a document, by element name: its attributes and its
// child elements. Everything else found in a known element is kept as it was read and written back
// in its place. Elements not listed here (the flow samples) are written whole by their owners.
struct KnownParts {
    // A name listed here counts as owned by the program: if it is not written, it is gone from the
    // saved file. A name that is not listed gets copied back from the source.
    QStringList attributes, children;
};
// Must be extended together with the code that reads or writes an element. If a newly written
// optional attribute were not listed, a value the user cleared would return from the old file on
// the next save.
const QHash<QString, KnownParts>& Schema() {
    static const QHash<QString, KnownParts> schema = {
        {"TavraDocument",
         {{"Version", "Title", "Technician", "Created"}, {"Device", "Analysers", "TestElement"}}},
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
         {{"MTI", "Standard"}, {"Status", "Comment", "Measurement", "WaveformData", "ResultArchive"}}},
        {"Measurement",
         {{"Key"},
          {"Description", "PresetValue", "Value", "MaxValue", "AverageValue", "ValueFormat", "Unit",
           "Status"}}},
        {"Value", {{"Type"}, {}}},
        {"Status", {{"Text"}, {}}},
        {"ResultArchive", {{}, {"TestResult"}}},
        {"TestResult", {{"TestNO"}, {"Measurement"}}},
    };
    return schema;
}

// Puts back into `written` what `source` (the same element as it was read) held that this program
// does not read: unknown attributes, and unknown child elements right after the known sibling they
// followed. Known children are paired by name and position and treated the same way.
void KeepUnknown(const XmlElement& source, XmlElement written, XmlDocument& document) {
    // Source and written element must have the same name, since the schema entry found by the
    // source's name is applied to both.
    if (source.isNull() || written.isNull() || source.Name() != written.Name()) return;
    const auto known = Schema().constFind(source.Name());
    // Without a schema entry there is no way to tell known from unknown parts, so the element
    // stays exactly as its owner wrote it.
    if (known == Schema().constEnd()) return;
    for (const QString& name : source.AttributeNames()) {
        // A value already present in the written element wins over the one read from the file.
        if (!known->attributes.contains(name) && !written.HasAttribute(name))
            written.CopyAttribute(source, name);
    }
    // Grouped before anything is inserted, so that the copies made below cannot shift the
    // positions used for pairing.
    QHash<QString, QList<XmlElement>> writtenByName;
    for (const XmlElement& c : written.ChildElements())
        writtenByName[c.Name()].append(c);
    QHash<QString, int> seen;
    // Stays null until a known child has been paired or an unknown one copied; an unknown child at
    // the very start is therefore inserted with a null anchor.
    XmlElement anchor;
    for (const XmlElement& c : source.ChildElements()) {
        const QString name = c.Name();
        if (known->children.contains(name)) {
            // The n-th source child of a name belongs to the n-th written one. With two <Limit>
            // children read and two written, `seen` runs 0, 1 and pairs them in order, whatever
            // stands between them.
            const int i = seen[name]++;
            const QList<XmlElement>& pairs = writtenByName.value(name);
            // A known child without a written partner was removed on purpose and is not restored.
            // The anchor then stays on the sibling before it, so unknown parts that followed the
            // removed child still find a place.
            if (i < pairs.size()) {
                KeepUnknown(c, pairs.at(i), document);
                anchor = pairs.at(i);
            }
            continue;
        }
        const XmlElement copy = document.ImportNode(c);
        written.InsertChildAfter(copy, anchor);
        // Moving the anchor onto the copy keeps a run of unknown siblings in order: A, x, y comes
        // back as A, x, y. With the anchor left on A, y would land before x.
        anchor = copy;
    }
}

// A stored whole number; false when the text is not one.
bool WholeNumber(const QString& text, int& value) {
    bool ok = false;
    // Surrounding blanks are accepted, so " 12 " gives 12. Text such as "1.5", an empty text or a
    // number beyond the int range gives false and sets `value` to 0.
    value = text.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

// Maps the plug-in ID stored in a document to the class name it is created by. An empty result
// means the ID is not known, which makes PlugIn return null and Load keep the element as XML.
QString PlugInProgID(const QString& plugInID) {
    if (plugInID == QLatin1String("Dravo")) return QStringLiteral("NordalDravo.CPlugInDravo");
    return {};
}

// setup_ starts as an empty setup rather than null, because ToXml and the print methods use it
// without a check, even on a document that was never loaded.
HostDocument::HostDocument() : setup_(std::make_shared<TestSetup>()) {}

HostDocument::~HostDocument() {
    clearElements();
}

void HostDocument::clearElements() {
    for (auto& e : entries_) {
        // Errors are ignored per element, so one failing Terminate does not keep the following
        // elements from being terminated. Entries kept as raw XML have no element and are passed
        // over.
        if (e.element) IgnoreErrors([&] { e.element->Terminate(); });
    }
    entries_.clear();
}

// Creates a plug-in on first use and hands out the same instance for later elements with that ID.
// Null means that the ID is unknown or that the created object does not offer the IPlugIn
// interface.
std::shared_ptr<IPlugIn> HostDocument::PlugIn(const QString& plugInID) {
    for (const auto& p : plugIns_) {
        if (p.id == plugInID) return p.plugIn;
    }
    const QString progId = PlugInProgID(plugInID);
    if (progId.isEmpty()) return {};
    std::shared_ptr<QObject> object(host().classes().create(progId));
    // The cast also yields null for a null object, so this one check covers a failed creation as
    // well as a class of the wrong kind.
    auto* plugIn = dynamic_cast<IPlugIn*>(object.get());
    if (!plugIn) return {};
    // This handle points to the interface but shares ownership with `object`; the plug-in lives as
    // long as either is held.
    std::shared_ptr<IPlugIn> handle(object, plugIn);
    handle->Initialize(QVariant());
    // Stored only after Initialize has returned: if that throws, the plug-in is not cached and the
    // next request creates it anew.
    plugIns_.append({plugInID, object, handle});
    return handle;
}

// Entries kept as raw XML are left out, so this list can be shorter than the document;
// UnknownCount gives the difference.
QList<std::shared_ptr<ITestElement>> HostDocument::Elements() const {
    QList<std::shared_ptr<ITestElement>> list;
    for (const auto& e : entries_) {
        if (e.element) list.append(e.element);
    }
    return list;
}

void HostDocument::AddElement(const std::shared_ptr<ITestElement>& element) {
    // An added element has no source XML, so KeepUnknown finds a null source in ToXml and leaves
    // what the element writes untouched. A null element is ignored, because an entry without one
    // would count as kept XML.
    if (element) entries_.append({element, {}});
}

int HostDocument::UnknownCount() const {
    int n = 0;
    for (const auto& e : entries_)
        n += e.element ? 0 : 1;
    return n;
}

// Works in three steps: check the root, read the children into locals, then replace the members.
// Refuse throws, so leaving early in the first two steps keeps the present document; plug-ins
// created on the way stay cached.
void HostDocument::Load(const QString& path, HostLog& log) {
    XmlDocument source;
    try {
        source.Load(path);
    } catch (const HostError& e) {
        // Refuse puts the path in front itself, so a leading path and the two characters of ": "
        // are cut off. For path "a.xml" the text "a.xml: no root" is cut at 7 and leaves "no
        // root".
        Refuse(path, 0, e.detail().startsWith(path) ? e.detail().mid(path.size() + 2) : e.detail());
    }
    const XmlElement root = source.DocumentElement();
    if (root.Name() != QLatin1String("TavraDocument"))
        Refuse(path, root.SourceLine(),
               QStringLiteral("not a test document (its root element is <%1>)").arg(root.Name()));
    int version = 0;
    if (!WholeNumber(root.GetAttribute(QStringLiteral("Version")), version) || version < 1)
        Refuse(path, root.SourceLine(), QStringLiteral("the document has no valid Version"));
    // Lower versions from 1 upwards are accepted and read by the same code; ToXml later writes
    // them with the current version number.
    if (version > kVersion)
        Refuse(path, root.SourceLine(),
               QStringLiteral("the document was written in format version %1; this program reads version %2")
                   .arg(version)
                   .arg(kVersion));

    // Everything is read into fresh objects first, so that a refused file changes nothing.
    auto setup = std::make_shared<TestSetup>();
    DeviceUnderTest dut;
    QList<Entry> entries;
    // Messages of the elements are collected apart from the caller's log: their warnings can be
    // counted per element, and they are dropped if the file is refused.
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
                    if (a.Name() != QLatin1String("Analyser")) continue;
                    int number = 0;
                    // Refused rather than skipped, because the number identifies the analyser in
                    // the report and in the saved file.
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
                    // A HostError from CreateTest is taken to mean that the plug-in does not offer
                    // this test number. Other exceptions, and errors from creating the plug-in
                    // itself, end the load through the outer handler.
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
                    // The XML node takes the place of the element in the list, so ToXml can write
                    // it back at the same position among the test elements.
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
                        // The element is not in `entries` yet, so terminateAll would miss it; it
                        // has to be terminated here before Refuse throws.
                        IgnoreErrors([&] { element->Terminate(); });
                        Refuse(path, part.SourceLine(),
                               QStringLiteral("test element '%1' has a second <%2>").arg(label, partName));
                    }
                    seen << partName;
                }
                // Added before it is loaded, so that terminateAll reaches it if loading fails
                // halfway. The third value is the source XML that ToXml later hands to
                // KeepUnknown.
                entries.append({element, {}, child});
                // The host's error log is shared and may already hold records from earlier work.
                // Both counts are taken right before loading, so that what is counted afterwards
                // stems from this element alone.
                const qsizetype errorsBefore = host().errors().records().size();
                const int warningsBefore = log_->Count(HostLog::Warning);
                try {
                    // The element first gets its whole node and then its <ResultItem> once more by
                    // itself, through the same Load. The duplicate check above guarantees that the
                    // second step runs at most once per element.
                    element->Load(child, log_);
                    for (const XmlElement& part : child.ChildElements()) {
                        if (part.Name() == QLatin1String("ResultItem")) element->Load(part, log_);
                    }
                } catch (const std::exception& e) {
                    Refuse(path, line, QStringLiteral("test element '%1': %2").arg(label, ErrorText(e)));
                }
                // The element's own classes record what they could not read; such a file is damaged,
                // unless a part was skipped on purpose and said so in the log (a duplicate entry).
                const auto& records = host().errors().records();
                // Each warning excuses one error record. Three new records with three new warnings
                // are accepted; three records with two warnings mean that something was lost
                // without notice, and the file is refused.
                const qsizetype skipped = log_->Count(HostLog::Warning) - warningsBefore;
                if (records.size() - errorsBefore > skipped) {
                    // The first failure that was not a deliberate skip is the cause.
                    qsizetype cause = records.size() - 1;
                    // Searches only this element's records. If every one of them ends in "was
                    // skipped", `cause` stays on the last record.
                    for (qsizetype i = errorsBefore; i < records.size(); ++i) {
                        if (!records.at(i).description.endsWith(QLatin1String("was skipped"))) {
                            cause = i;
                            break;
                        }
                    }
                    // Starts with the line of the test element and is replaced when the record
                    // names a more exact one.
                    int where = line;
                    const QString what = RecordText(records.at(cause), where);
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
        // Refusals raised inside the loop pass through here too. Elements created so far belong to
        // no document yet, so they must be terminated before the error travels on.
        terminateAll();
        throw;
    }

    // From here on the file is accepted. The collected messages go to the caller's log with the
    // path added, since the elements do not receive the file's path.
    for (const auto& entry : log_->Entries())
        log.Add(entry.level, QStringLiteral("%1: %2").arg(path, entry.text));
    // The old elements are terminated only now, after the new file has been read completely; doing
    // it earlier would lose the open document on a refusal.
    clearElements();
    title = root.GetAttribute(QStringLiteral("Title"));
    technician = root.GetAttribute(QStringLiteral("Technician"));
    created = root.GetAttribute(QStringLiteral("Created"));
    device = dut;
    setup_ = setup;
    entries_ = entries;
    // Kept so that ToXml can find unknown attributes and children of the root, along with the
    // order in which they stood.
    source_ = root;
    for (const auto& e : entries_) {
        // Runs after the setup and the complete list of entries are in place, so no element is
        // updated while part of the file is still unread.
        if (e.element) SkipOnError(QStringLiteral("HostDocument"), [&] { e.element->UpdateReferences(); });
    }
}

// Builds a new document from the members in the order device, analysers, test elements, and
// afterwards merges in the unknown parts of the source. Neither the members nor the source XML are
// changed, so it can be called repeatedly.
XmlDocument HostDocument::ToXml() const {
    XmlDocument doc;
    XmlElement root = doc.CreateElement(QStringLiteral("TavraDocument"));
    doc.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("Version"), ValueToText(kVersion));
    root.SetAttribute(QStringLiteral("Title"), title);
    root.SetAttribute(QStringLiteral("Technician"), technician);
    root.SetAttribute(QStringLiteral("Created"), created);
    // Without device data the element is left out. As the schema lists "Device", the merge below
    // does not bring back the old one either.
    if (!device.isEmpty()) {
        XmlElement d = root.AddChildElement(QStringLiteral("Device"));
        const std::pair<const char*, QString> fields[] = {{"Manufacturer", device.manufacturer},
                                                          {"Model", device.model},
                                                          {"SerialNo", device.serialNo},
                                                          {"AssetNo", device.assetNo}};
        for (const auto& [name, value] : fields) {
            // Empty fields are omitted, and their names are in the schema, so a serial number the
            // user cleared does not return from the source.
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
            // An element may return nothing to write; it then has no node in the file, and there
            // is nothing to merge its source into.
            if (!e.isNull()) {
                root.AppendChild(e);
                KeepUnknown(entry.source, e, doc);
            }
        } else {
            // The kept node belongs to the document it was read from and has to be imported before
            // it can be appended to this one.
            root.AppendChild(doc.ImportNode(entry.kept));
        }
    }
    // The document's own unknown parts, each after the known sibling it followed; its test
    // elements were handled one by one above.
    if (!source_.isNull()) {
        // The root is merged here with the same steps as in KeepUnknown, but not by calling it,
        // because its test elements need an exception.
        const KnownParts known = Schema().value(QStringLiteral("TavraDocument"));
        for (const QString& name : source_.AttributeNames()) {
            if (!known.attributes.contains(name) && !root.HasAttribute(name))
                root.CopyAttribute(source_, name);
        }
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
                    // Test elements had their unknown parts restored when they were written. A
                    // second pass would insert the unknown children again, as only attributes are
                    // checked for being present; here they serve just as anchors.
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
        // The XML is built completely before writing starts, so an element that fails to save
        // leaves the existing file as it was.
        ToXml().Save(path);
    } catch (const std::exception& e) {
        // The file's own error already names the path.
        const QString text = ErrorText(e);
        RaiseError(kSource, hdcSaveFailed,
                   text.startsWith(path) ? text : QStringLiteral("%1: %2").arg(path, text), 4);
    }
}

// Picks the limits to print in the order: the standard asked for, the one the result was judged
// against, then Item(1). Null comes back when the element has no limits or no standards.
std::shared_ptr<ILimitStandard> HostDocument::StandardFor(const std::shared_ptr<ITestElement>& element,
                                                          const QString& name) {
    if (!element || !element->Limits()) return {};
    const auto standards = element->Limits()->Standards();
    if (!standards || standards->Count() == 0) return {};
    if (!name.isEmpty()) {
        // A name this element does not have is no error: one choice applies to the whole document,
        // and its tests may have different standards.
        if (auto s = standards->Find(0, name, {})) return s;
    }
    // Without a choice, the standard the stored verdict was judged against, so that the printed
    // limits explain that verdict.
    if (const auto result = element->Result(); result && !result->JudgedStandard().isEmpty()) {
        if (auto s = standards->Find(0, result->JudgedStandard(), {})) return s;
    }
    // The count check above guarantees that there is at least one standard to return here.
    return standards->Item(1);
}

// One failure outweighs everything else, and a pass needs at least one printed test with all of
// them at status 1. Statuses 1, 2, 0 give Failed; 1, 3 give Incomplete; 1, 1 give Passed; no
// printed test gives Incomplete.
HostDocument::Verdict HostDocument::Overall() const {
    bool any = false, failed = false, incomplete = false;
    for (const auto& e : entries_) {
        // Tests kept as raw XML and tests not selected for printing have no influence on the
        // verdict, matching the rows of the summary.
        if (!e.element || !e.element->Filter() || !e.element->Filter()->Print()) continue;
        any = true;
        const auto result = e.element->Result();
        // A test without a result counts as status 0, which makes the document incomplete.
        const int status = result ? result->Status() : 0;
        failed = failed || status == 2;
        incomplete = incomplete || status != 1;
    }
    if (failed) return Verdict::Failed;
    return !any || incomplete ? Verdict::Incomplete : Verdict::Passed;
}

// Gives fixed English words, unlike the summary page, which takes its verdict texts from the
// report's GetText.
QString HostDocument::VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return QStringLiteral("PASSED");
        case Verdict::Failed:
            return QStringLiteral("FAILED");
        default:
            return QStringLiteral("INCOMPLETE");
    }
}

// Returns the problems of the real detail pass, one text per failure; an empty list means that
// none was recorded. The trial pass only decides what the summary says.
QStringList HostDocument::Print(IReport* report, const QString& standardName) const {
    if (!report) return {};
    // The summary comes first but must know whether every detail could be printed: the details are
    // laid out once beforehand on a scratch report, quietly.
    QStringList trial;
    {
        ErrorLog& errors = host().errors();
        const qsizetype before = errors.records().size();
        // The trial writes to the same shared error log as the real pass. Its callback is taken
        // out for that time, so that listeners do not hear of a failure twice.
        const auto onRecord = std::exchange(errors.onRecord, nullptr);
        try {
            Report scratch;
            // The scratch report gets the same options, so that the trial runs under the
            // conditions of the real output.
            scratch.SetOptions(report->Options());
            trial = printDetails(&scratch, standardName);
        } catch (const std::exception& e) {
            // An exception that ends the trial also counts as a gap, so the summary does not show
            // a pass for pages that could not be laid out.
            trial << QString::fromUtf8(e.what());
        }
        // Removes the trial's records and puts the callback back, whether or not the trial threw.
        // The real pass then records its own failures afresh.
        errors.truncate(before);
        errors.onRecord = onRecord;
    }
    printSummary(report, standardName, !trial.isEmpty());
    report->NewPage();
    return printDetails(report, standardName);
}

// The page a technician signs: the pump, the analysers, who tested when, one line per printed test
// with the standard it was judged against, its verdict and key figure, the document's verdict and
// the approval block.
void HostDocument::printSummary(IReport* report, const QString& standardName, bool gaps) const {
    const auto text = [&](const char* reference, const QStringList& args = {}) {
        return report->GetText(kModule, QLatin1String(reference), args);
    };
    // An empty value yields no row at all, so missing data leaves no blank line. Both texts go in
    // through one arg() call; a "%2" inside a label is therefore not mistaken for a placeholder.
    const auto row = [](const QString& label, const QString& value) {
        return value.isEmpty() ? QString() : QStringLiteral("%1|%2;").arg(TableText(label), TableText(value));
    };
    // Taken from the style selected next, because the column widths below are meant to add up to
    // the line width of that style.
    const int w = report->Width(7);
    report->SelectStyle(7);
    report->AddHeading(text("T1740::Test report summary") + QStringLiteral(": ") +
                           (title.isEmpty() ? text("T1700::Test document") : title),
                       1);
    QString rows = row(text("T1703::Manufacturer:"), device.manufacturer) +
                   row(text("T1704::Model:"), device.model) +
                   row(text("T1705::Serial number:"), device.serialNo) +
                   row(text("T1706::Asset number:"), device.assetNo);
    for (const auto& a : setup_->Analysers()) {
        QString value = a->Identity();
        // The channel number gets a translatable wording, other details appear as name and value.
        // Identity "A1" with ChanNo 3 and Range 10 becomes "A1, channel 3, Range 10" in English.
        for (const auto& [name, detail] : a->Details())
            value += name == QLatin1String("ChanNo")
                         ? QStringLiteral(", ") + text("T1752::channel %%1", {detail})
                         : QStringLiteral(", %1 %2").arg(name, detail);
        rows += row(text("T1707::Analyser %%1:", {QString::number(a->Number())}), value);
    }
    rows += row(text("T1701::Technician:"), technician) + row(text("T1702::Created:"), DisplayDate(created));
    if (!rows.isEmpty()) {
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        // The label column takes 2800 twips and the elastic one the rest: a width of 9600 gives
        // 2800 and 6800.
        report->AddTable(QStringLiteral("<2800|<!%1;").arg(w - 2800), {}, rows, 0, 0, 0);
    }

    // Indexed by the result's status, so the order of the texts matters. A status outside 0 to 3
    // is shown as "not evaluated".
    static const char* const verdicts[] = {"T1710::not evaluated", "T1711::PASSED", "T1712::FAILED",
                                           "T1713::ABORTED"};
    QString tests;
    for (const auto& entry : entries_) {
        const auto& element = entry.element;
        if (!element || !element->Filter() || !element->Filter()->Print()) continue;
        const auto result = element->Result();
        const int status = result ? result->Status() : 0;
        QString standard;
        // Stays in place when there is no result; the cells for standard and key figures are then
        // empty.
        QString verdict = text("T1750::not run");
        QString figure;
        if (result) {
            verdict = text(verdicts[status >= 0 && status <= 3 ? status : 0]);
            standard = result->JudgedStandard();
            if (standard.isEmpty()) standard = text("T1734::not recorded");
            // A measurement that is missing, lacks the IMeasurement2 interface or has blank text
            // is shown as "-", so the sentence around it stays readable.
            const auto value = [&](const char* key) {
                const auto m =
                    std::dynamic_pointer_cast<IMeasurement2>(result->Measurement(QLatin1String(key)));
                const QString v = m ? m->GetResultValue(mvfText | mvfUnit).toString().trimmed() : QString();
                return v.isEmpty() ? QStringLiteral("-") : v;
            };
            // Only test numbers 100 and 200 have key figures here; other tests get an empty last
            // cell.
            if (element->TestID() == 100)
                figure = text("T1746::mean flow %%1, overall error %%2", {value("MEFR"), value("OERR")});
            else if (element->TestID() == 200)
                figure = text("T1747::%%1 tests, mean alarm pressure %%2", {value("TENO"), value("ALPR")});
        }
        // The leading "|" leaves the first cell empty as a margin, matching the 560 twip column in
        // the format below.
        tests += QStringLiteral("|%1|%2|%3|%4;")
                     .arg(TableText(element->Info()->Name()), TableText(standard), TableText(verdict),
                          TableText(figure));
    }
    if (!tests.isEmpty()) {
        // Divides the width beside the margin into eighths, shared out as 3, 1.5, 1.5 and 2. A
        // width of 9600 gives c = 1130 and columns of 3390, 1695, 1695 and 2260, which make 9600
        // with the margin. Rounding remainders go to the elastic last column.
        const int c = (w - 560) / 8;
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        report->AddTable(QStringLiteral("<+560|<%1|<%2|<%2|<!%3;").arg(3 * c).arg(c + c / 2).arg(2 * c),
                         QStringLiteral("|{\\i\\b %1}|{\\i\\b %2}|{\\i\\b %3}|{\\i\\b %4};")
                             .arg(TableText(text("T1742::Test")), TableText(text("T1743::Limit standard")),
                                  TableText(text("T1724::Verdict")), TableText(text("T1745::Key figures"))),
                         tests, 0, 0, 0);
    }
    Verdict overall = Overall();
    // A gap turns only a pass into an incomplete verdict; a failed document stays failed, whatever
    // could not be printed.
    if (gaps && overall == Verdict::Passed) overall = Verdict::Incomplete;
    const QString overallText = overall == Verdict::Passed   ? text("T1711::PASSED")
                                : overall == Verdict::Failed ? text("T1712::FAILED")
                                                             : text("T1749::INCOMPLETE");
    report->AddHeading(text("T1748::Overall verdict of this document: %%1", {overallText}), 2);
    if (gaps)
        report->AddParagraph(text("T1751::A part of the detailed pages could not be printed; see there."));
    (void)standardName;

    // Room for the technician to sign.
    report->SelectStyle(7);
    report->AddHeading(text("T1715::Approval"), 2);
    report->SetTableGrid(0);
    report->SetTableHeadingRepeat(0);
    const QString blank = QStringLiteral("______________________");
    // The three fixed columns make 6200 twips, the last takes the rest. The second ";" in a row
    // closes an empty row as space above the signature, whose row has two cells; the other two
    // stay empty.
    report->AddTable(QStringLiteral("<2000|<3000|<1200|<!%1;").arg(w - 6200), {},
                     QStringLiteral("%1|%2|%3|%4;")
                             .arg(TableText(text("T1716::Tested by:")),
                                  technician.isEmpty() ? blank : TableText(technician),
                                  TableText(text("T1717::Date:")), blank) +
                         QStringLiteral(";%1|%2;").arg(TableText(text("T1718::Signature:")), blank),
                     0, 0, 0);
}

// Prints the document data and then the selected tests, and returns what went wrong. Print calls
// it twice, on the scratch and on the real report, so it must not change the document.
QStringList HostDocument::printDetails(IReport* report, const QString& standardName) const {
    QStringList problems;
    if (!report) return problems;
    const auto text = [&](const char* reference) {
        return report->GetText(kModule, QLatin1String(reference));
    };
    const int w = report->Width(7);
    const QString format = QStringLiteral("<2800|<!%1;").arg(w - 2800);
    const auto row = [](const QString& label, const QString& value) {
        return value.isEmpty() ? QString() : QStringLiteral("%1|%2;").arg(TableText(label), TableText(value));
    };

    report->SelectStyle(7);
    report->AddHeading(title.isEmpty() ? text("T1700::Test document") : title, 1);
    QString rows =
        row(text("T1701::Technician:"), technician) + row(text("T1702::Created:"), DisplayDate(created));
    rows += row(text("T1703::Manufacturer:"), device.manufacturer) +
            row(text("T1704::Model:"), device.model) + row(text("T1705::Serial number:"), device.serialNo) +
            row(text("T1706::Asset number:"), device.assetNo);
    for (const auto& a : setup_->Analysers()) {
        QString value = a->Identity();
        for (const auto& [name, detail] : a->Details())
            value += QStringLiteral(", %1 %2").arg(name, detail);
        // The text helper of this method passes no arguments, so the "%%1" mark is still in the
        // returned text and is replaced by hand.
        rows += row(text("T1707::Analyser %%1:").replace(QLatin1String("%%1"), QString::number(a->Number())),
                    value);
    }
    if (!rows.isEmpty()) {
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        report->AddTable(format, {}, rows, 0, 0, 0);
    }

    for (const auto& entry : entries_) {
        const auto& element = entry.element;
        if (!element || !element->Filter() || !element->Filter()->Print()) continue;
        // A separate setup per test carries the chosen standard together with the document's
        // analysers. The choice thus does not carry over to the next test, and setup_ stays
        // unchanged.
        TestSetup setup;
        setup.SetSelectedStandard(StandardFor(element, standardName));
        setup.Analysers() = setup_->Analysers();
        // Taken before the test prints, so that records from earlier tests are not blamed on this
        // one.
        const qsizetype errorsBefore = host().errors().records().size();
        SkipOnError(QStringLiteral("HostDocument"), [&] { element->PrintReport(report, &setup); });
        // The note is looked up by element ID and printed inside the counted span, so a failure
        // here is reported as a gap of this test too.
        if (const QString note = printNotes.value(element->ID()); !note.isEmpty())
            SkipOnError(QStringLiteral("HostDocument"), [&] { report->AddParagraph(note); });
        // A part that failed to print leaves a gap: the report says so where it happened.
        const auto& records = host().errors().records();
        for (qsizetype i = errorsBefore; i < records.size(); ++i) {
            int line = 0;
            // RecordText needs a variable for the line, but a line in the source file means
            // nothing on a printed page and is dropped.
            const QString what = RecordText(records.at(i), line);
            problems << QStringLiteral("test element '%1': %2").arg(element->Info()->Name(), what);
        }
        // One notice per test, however many records it caused; the separate causes are in the
        // returned list.
        if (records.size() > errorsBefore) {
            SkipOnError(QStringLiteral("HostDocument"), [&] {
                report->AddParagraph(text("T1733::INCOMPLETE: a part of this test could not be printed."));
            });
        }
    }

    return problems;
}

}  // namespace tavra
