/*
 * Packs received lines into one text block for the XML file and turns that block back into single
 * records. Add appends a row of millisecond offset, tab and escaped line; Records splits at the
 * same separators and adds the offset to the first time to rebuild when a line came. Save and Load
 * pass the block and that first time through undecoded. Add, Count and Records share the row
 * format, so it has to change in all of them together.
 */
#include "CRecordLog.h"

#include "MXmlConstants.h"

namespace dravo {

namespace X = MXmlConstants;

namespace {
// Tries the form with milliseconds first, then whole seconds; text that fits neither gives an
// invalid time, which callers test for.
QDateTime Stamp(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
}

// A time as stored: with its own offset, milliseconds where there are any.
QString StampText(const QDateTime& t) {
    return t.time().msec() != 0 ? t.toString(Qt::ISODateWithMs) : t.toString(Qt::ISODate);
}
}  // namespace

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
    // A control character cannot stand in an XML file (nor a tab or a line break in the block of
    // lines): it is kept as its code.
    QString text;
    text.reserve(line.size());
    for (const QChar c : line) {
        // A tab, code 9, becomes the four characters \x09, so tabs and line feeds in the block are
        // separators only.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

int CRecordLog::Count() const {
    if (count_ < 0) count_ = static_cast<int>(text_.count('\n'));
    return count_;
}

void CRecordLog::Clear() {
    text_.clear();
    fromText_.clear();
    from_ = {};
    count_ = 0;
}

void CRecordLog::Add(const QString& line, const QString& received) {
    if (line.isEmpty()) return;
    const QDateTime at = received.isEmpty() ? QDateTime() : Stamp(received);
    // Times count from the first record that came with one (a record taken without, from a
    // stop, keeps an empty time).
    if (!from_.isValid() && at.isValid()) {
        from_ = at;
        fromText_ = received;
    }
    // With a first time of 10:00:00.000, a line received at 10:00:01.250 is stored with 1250.
    // Without a readable time the field before the tab stays empty.
    if (at.isValid() && from_.isValid()) text_ += QByteArray::number(from_.msecsTo(at));
    text_ += '\t';
    text_ += ReceivedRecord::Printable(line).toUtf8();
    text_ += '\n';
    count_ = Count() + 1;
}

QList<ReceivedRecord> CRecordLog::Records() const {
    QList<ReceivedRecord> records;
    records.reserve(Count());
    qsizetype start = 0;
    while (start < text_.size()) {
        qsizetype end = text_.indexOf('\n', start);
        if (end < 0) end = text_.size();
        const QByteArray row = text_.mid(start, end - start);
        start = end + 1;
        const qsizetype tab = row.indexOf('\t');
        if (tab < 0) continue;
        bool ok = false;
        const qint64 ms = row.left(tab).toLongLong(&ok);
        QString received;
        // An empty offset field fails the number conversion, so that record gets an empty time,
        // not the first one. Times come out in the first record's UTC offset.
        if (ok && from_.isValid())
            received = StampText(from_.addMSecs(ms).toOffsetFromUtc(from_.offsetFromUtc()));
        const QString line = QString::fromUtf8(row.mid(tab + 1));
        if (!line.isEmpty()) records.append({line, received});
    }
    return records;
}

tavra::XmlElement CRecordLog::Save(tavra::XmlDocument& document) const {
    if (text_.isEmpty()) return {};
    tavra::XmlElement root = document.CreateElement(QLatin1String(X::kRecords));
    if (root.isNull()) return root;
    if (!fromText_.isEmpty()) root.SetAttribute(QStringLiteral("From"), fromText_);
    root.SetTextUtf8(text_);
    return root;
}

void CRecordLog::Load(const tavra::XmlElement& element) {
    Clear();
    text_ = element.TextUtf8();
    // A closing line feed keeps a row added later from running into the last loaded one.
    if (!text_.isEmpty() && !text_.endsWith('\n')) text_ += '\n';
    fromText_ = element.GetAttribute(QStringLiteral("From"));
    from_ = fromText_.isEmpty() ? QDateTime() : Stamp(fromText_);
    count_ = text_.isEmpty() ? 0 : -1;  // counted when asked
}

}  // namespace dravo
