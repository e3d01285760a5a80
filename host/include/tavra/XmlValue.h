#pragma once

#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QString>
#include <QVariant>

namespace tavra {

// Host value types of stored values.
enum HostValueType : int {
    hvtNumber = 1,
    hvtTime = 4,  // a time in seconds
};

// The host's XML value helper.
// `<Value Type="T">text</Value>`, the text by ValueToText; a null element for an empty value.
XmlElement WriteValue(XmlDocument& document, const QVariant& value, int valueType);
// Reads what WriteValue wrote: a number (double) or an empty value for an empty text, and the type
// (unchanged when the element carries none).
void ReadValue(const XmlElement& element, QVariant& value, int& valueType);
// `<Status Text="...">N</Status>`; the attribute only when the text is not empty.
XmlElement WriteStatus(XmlDocument& document, int status, const QString& text);
void ReadStatus(const XmlElement& element, int& status, QString& text);

}  // namespace tavra
