#include "CRecordLog.h"

#include "CMeasurement.h"
#include "MXmlConstants.h"

namespace dravo {

namespace X = MXmlConstants;

tavra::XmlElement ReceivedRecord::Save(tavra::XmlDocument& document) const {
    if (line.isEmpty()) return {};
    tavra::XmlElement e = document.CreateElement(QLatin1String(X::kRecord));
    if (e.isNull()) return e;
    if (!received.isEmpty()) e.SetAttribute(QLatin1String(X::kReceived), received);
    e.SetText(line);
    return e;
}

ReceivedRecord ReceivedRecord::Load(const tavra::XmlElement& element) {
    if (element.isNull() || element.Name() != QLatin1String(X::kRecord)) return {};
    return {element.Text(), element.GetAttribute(QLatin1String(X::kReceived))};
}

QString ReceivedRecord::Printable(const QString& line) {
    // A control character cannot stand in an XML file: it is kept as its code.
    QString text;
    text.reserve(line.size());
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

void CRecordLog::Add(const QString& line, const QString& received) {
    if (!line.isEmpty()) records_.append({ReceivedRecord::Printable(line), received});
}

tavra::XmlElement CRecordLog::Save(tavra::XmlDocument& document) const {
    if (records_.isEmpty()) return {};
    tavra::XmlElement root = document.CreateElement(QLatin1String(X::kRecords));
    if (root.isNull()) return root;
    for (const ReceivedRecord& r : records_) {
        const tavra::XmlElement e = r.Save(document);
        if (!e.isNull()) root.AppendChild(e);
    }
    return root;
}

void CRecordLog::Load(const tavra::XmlElement& element) {
    records_.clear();
    for (const tavra::XmlElement& child : element.ChildElements()) {
        const ReceivedRecord r = ReceivedRecord::Load(child);
        if (!r.isEmpty()) records_.append(r);
    }
}

}  // namespace dravo
