#pragma once

#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QByteArray>
#include <QDateTime>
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
// A long test receives hundreds of thousands, so they are kept as one block of text, a line each:
// the milliseconds since the first was received, a tab, and the line ("From" on the element names
// when the first was received). The block is written and read back as it is.
class CRecordLog {
public:
    void Add(const QString& line, const QString& received);
    void Clear();
    [[nodiscard]] int Count() const;
    // Every record with its received time, decoded from the block.
    [[nodiscard]] QList<ReceivedRecord> Records() const;
    // A "Records" element; null when nothing was received (files of older versions have none).
    tavra::XmlElement Save(tavra::XmlDocument& document) const;
    void Load(const tavra::XmlElement& element);

private:
    QByteArray text_;
    QString fromText_;  // when the first record was received, as stored
    QDateTime from_;
    mutable int count_ = 0;  // -1: not counted since the block was read
};

}  // namespace dravo
