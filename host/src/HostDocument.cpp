#include "tavra/HostDocument.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IReport.h"
#include "tavra/Platform.h"

#include <QFileInfo>

namespace tavra {

namespace {
const QString kSource = QStringLiteral("Tavra");
const QString kModule = QStringLiteral("Tavra");

// Where in which file something is wrong, as a technician reads it.
[[noreturn]] void Refuse(const QString& path, int line, const QString& what) {
    const QString where =
        line > 0 ? QStringLiteral("%1: line %2: ").arg(path).arg(line) : path + QStringLiteral(": ");
    RaiseError(kSource, hdcLoadFailed, where + what, 4);
}

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e))
        return h->detail().isEmpty() ? QString::fromUtf8(e.what()) : h->detail();
    return QString::fromUtf8(e.what());
}

// A stored whole number; false when the text is not one.
bool WholeNumber(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

QString PlugInProgID(const QString& plugInID) {
    if (plugInID == QLatin1String("Dravo")) return QStringLiteral("NordalDravo.CPlugInDravo");
    return {};
}

HostDocument::HostDocument() : setup_(std::make_shared<TestSetup>()) {}

HostDocument::~HostDocument() {
    clearElements();
}

void HostDocument::clearElements() {
    for (auto& e : entries_) {
        if (e.element) IgnoreErrors([&] { e.element->Terminate(); });
    }
    entries_.clear();
}

std::shared_ptr<IPlugIn> HostDocument::PlugIn(const QString& plugInID) {
    for (const auto& p : plugIns_) {
        if (p.id == plugInID) return p.plugIn;
    }
    const QString progId = PlugInProgID(plugInID);
    if (progId.isEmpty()) return {};
    std::shared_ptr<QObject> object(host().classes().create(progId));
    auto* plugIn = dynamic_cast<IPlugIn*>(object.get());
    if (!plugIn) return {};
    std::shared_ptr<IPlugIn> handle(object, plugIn);
    handle->Initialize(QVariant());
    plugIns_.append({plugInID, object, handle});
    return handle;
}

QList<std::shared_ptr<ITestElement>> HostDocument::Elements() const {
    QList<std::shared_ptr<ITestElement>> list;
    for (const auto& e : entries_) {
        if (e.element) list.append(e.element);
    }
    return list;
}

void HostDocument::AddElement(const std::shared_ptr<ITestElement>& element) {
    if (element) entries_.append({element, {}});
}

int HostDocument::UnknownCount() const {
    int n = 0;
    for (const auto& e : entries_)
        n += e.element ? 0 : 1;
    return n;
}

void HostDocument::Load(const QString& path, HostLog& log) {
    XmlDocument source;
    try {
        source.Load(path);
    } catch (const HostError& e) {
        Refuse(path, 0, e.detail().startsWith(path) ? e.detail().mid(path.size() + 2) : e.detail());
    }
    const XmlElement root = source.DocumentElement();
    if (root.Name() != QLatin1String("TavraDocument"))
        Refuse(path, root.SourceLine(),
               QStringLiteral("not a test document (its root element is <%1>)").arg(root.Name()));
    int version = 0;
    if (!WholeNumber(root.GetAttribute(QStringLiteral("Version")), version) || version < 1)
        Refuse(path, root.SourceLine(), QStringLiteral("the document has no valid Version"));
    if (version > kVersion)
        Refuse(path, root.SourceLine(),
               QStringLiteral("the document was written in format version %1; this program reads version %2")
                   .arg(version)
                   .arg(kVersion));

    // Everything is read into fresh objects first, so that a refused file changes nothing.
    auto setup = std::make_shared<TestSetup>();
    DeviceUnderTest dut;
    QList<Entry> entries;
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
                    entries.append({nullptr, child});
                    continue;
                }
                entries.append({element, {}});
                const qsizetype errorsBefore = host().errors().records().size();
                const int warningsBefore = log_->Count(HostLog::Warning);
                try {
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
                const qsizetype skipped = log_->Count(HostLog::Warning) - warningsBefore;
                if (records.size() - errorsBefore > skipped) {
                    const ErrorRecord& r = records.last();
                    Refuse(path, line, QStringLiteral("test element '%1': %2").arg(label, r.description));
                }
            } else {
                log.Add(HostLog::Warning, QStringLiteral("%1: line %2: unknown element <%3> ignored")
                                              .arg(path)
                                              .arg(line)
                                              .arg(name));
            }
        }
    } catch (...) {
        terminateAll();
        throw;
    }

    for (const auto& entry : log_->Entries())
        log.Add(entry.level, QStringLiteral("%1: %2").arg(path, entry.text));
    clearElements();
    title = root.GetAttribute(QStringLiteral("Title"));
    technician = root.GetAttribute(QStringLiteral("Technician"));
    created = root.GetAttribute(QStringLiteral("Created"));
    device = dut;
    setup_ = setup;
    entries_ = entries;
    for (const auto& e : entries_) {
        if (e.element) SkipOnError(QStringLiteral("HostDocument"), [&] { e.element->UpdateReferences(); });
    }
}

XmlDocument HostDocument::ToXml() const {
    XmlDocument doc;
    XmlElement root = doc.CreateElement(QStringLiteral("TavraDocument"));
    doc.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("Version"), ValueToText(kVersion));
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
            if (!e.isNull()) root.AppendChild(e);
        } else {
            root.AppendChild(doc.ImportNode(entry.kept));
        }
    }
    return doc;
}

void HostDocument::Save(const QString& path) const {
    try {
        ToXml().Save(path);
    } catch (const std::exception& e) {
        // The file layer names the path already; it is said once.
        const QString detail = ErrorText(e);
        RaiseError(kSource, hdcSaveFailed,
                   detail.contains(path) ? detail : QStringLiteral("%1: %2").arg(path, detail), 4);
    }
}

std::shared_ptr<ILimitStandard> HostDocument::StandardFor(const std::shared_ptr<ITestElement>& element,
                                                          const QString& name) {
    if (!element || !element->Limits()) return {};
    const auto standards = element->Limits()->Standards();
    if (!standards || standards->Count() == 0) return {};
    if (!name.isEmpty()) {
        if (auto s = standards->Find(0, name, {})) return s;
    }
    return standards->Item(1);
}

void HostDocument::Print(IReport* report, const QString& standardName) const {
    if (!report) return;
    const auto text = [&](const char* reference) {
        return report->GetText(kModule, QLatin1String(reference));
    };
    const int w = report->Width(7);
    const QString format = QStringLiteral("<2800|<!%1;").arg(w - 2800);
    const auto row = [](const QString& label, const QString& value) {
        return value.isEmpty() ? QString() : QStringLiteral("%1|%2;").arg(label, value);
    };

    report->SelectStyle(7);
    report->AddHeading(title.isEmpty() ? text("T1700::Test document") : title, 1);
    QString rows = row(text("T1701::Technician:"), technician) + row(text("T1702::Created:"), created);
    rows += row(text("T1703::Manufacturer:"), device.manufacturer) +
            row(text("T1704::Model:"), device.model) + row(text("T1705::Serial number:"), device.serialNo) +
            row(text("T1706::Asset number:"), device.assetNo);
    for (const auto& a : setup_->Analysers()) {
        QString value = a->Identity();
        for (const auto& [name, detail] : a->Details())
            value += QStringLiteral(", %1 %2").arg(name, detail);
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
        TestSetup setup;
        setup.SetSelectedStandard(StandardFor(element, standardName));
        setup.Analysers() = setup_->Analysers();
        SkipOnError(QStringLiteral("HostDocument"), [&] { element->PrintReport(report, &setup); });
    }

    // Room for the technician to sign the printed report.
    report->SelectStyle(7);
    report->AddHeading(text("T1715::Approval"), 2);
    report->SetTableGrid(0);
    report->SetTableHeadingRepeat(0);
    const QString blank = QStringLiteral("______________________");
    report->AddTable(
        QStringLiteral("<2000|<3000|<1200|<!%1;").arg(w - 6200), {},
        QStringLiteral("%1|%2|%3|%2;").arg(text("T1716::Tested by:"), blank, text("T1717::Date:")) +
            QStringLiteral(";%1|%2;").arg(text("T1718::Signature:"), blank),
        0, 0, 0);
}

}  // namespace tavra
