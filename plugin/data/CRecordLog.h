#pragma once

#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QList>
#include <QString>

namespace dravo {

// One result line exactly as the analyser sent it, and when it was received (ISO 8601 with offset).
struct ReceivedRecord {
    QString line;
    QString received;

    // A "Record" element holding the line; null when there is no line.
    tavra::XmlElement Save(tavra::XmlDocument& document) const;
    // From a "Record" element; empty for any other element.
    static ReceivedRecord Load(const tavra::XmlElement& element);
    [[nodiscard]] bool isEmpty() const { return line.isEmpty(); }
    // The line as a file can hold it: control characters written as \xNN.
    static QString Printable(const QString& line);
};

// The result lines a test received, in order: the evidence its figures are checked against.
class CRecordLog {
public:
    void Add(const QString& line, const QString& received);
    void Clear() { records_.clear(); }
    [[nodiscard]] const QList<ReceivedRecord>& Records() const { return records_; }
    // A "Records" element; null when nothing was received (files of older versions have none).
    tavra::XmlElement Save(tavra::XmlDocument& document) const;
    void Load(const tavra::XmlElement& element);

private:
    QList<ReceivedRecord> records_;
};

}  // namespace dravo
