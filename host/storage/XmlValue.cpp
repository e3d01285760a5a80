/*
 * Turns a number with its type, or a status with its text, into a small XML element and back. The
 * write functions return an element that is not yet in the tree, so the caller has to append it.
 * The read functions leave their outputs untouched when the element is null.
 */
#include "tavra/XmlValue.h"

#include "tavra/Platform.h"

#include <cstdint>

namespace tavra {

namespace {
// A stored whole number, kept inside the 32-bit range whatever the file says.
int WholeNumber(const QString& text) {
    const double v = RoundHalfEven(LeadingNumber(text));
    // Written as a negation so that NaN, which fails every ordering comparison, lands here too and
    // becomes 0. The limits come before the cast because converting an out-of-range double to int
    // is undefined; 3000000000 becomes INT32_MAX.
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return static_cast<int>(v);
}

QString NumberText(const QVariant& value) {
    switch (value.typeId()) {
        // Kept as a float, since 0.1f widened to double is about 0.10000000149.
        case QMetaType::Float:
            return ValueToText(value.toFloat());
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
            return ValueToText(value.toInt());
        case QMetaType::LongLong:
        // Goes through 64 bits because 4294967295 does not fit an int.
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            return ValueToText(value.toLongLong());
        case QMetaType::Bool:
            return ValueToText(value.toBool());
        case QMetaType::QString:
            return value.toString();
        default:
            return ValueToText(value.toDouble());
    }
}
}  // namespace

XmlElement WriteValue(XmlDocument& document, const QVariant& value, int valueType) {
    // Callers must test for this null element, as AppendChild raises an error on one.
    if (!value.isValid() || value.isNull()) return {};
    XmlElement element = document.CreateElement(QStringLiteral("Value"));
    element.SetAttribute(QStringLiteral("Type"), ValueToText(valueType));
    element.SetText(NumberText(value));
    return element;
}

void ReadValue(const XmlElement& element, QVariant& value, int& valueType) {
    if (element.isNull()) return;
    // Without the attribute, the caller's valueType stays as a default.
    if (element.HasAttribute(QStringLiteral("Type")))
        valueType = WholeNumber(element.GetAttribute(QStringLiteral("Type")));
    const QString text = element.Text().trimmed();
    // Empty text clears the value; anything else comes back as a number, even if a string was
    // written.
    value = text.isEmpty() ? QVariant() : QVariant(LeadingNumber(text));
}

XmlElement WriteStatus(XmlDocument& document, int status, const QString& text) {
    XmlElement element = document.CreateElement(QStringLiteral("Status"));
    if (!text.isEmpty()) element.SetAttribute(QStringLiteral("Text"), text);
    element.SetText(ValueToText(status));
    return element;
}

void ReadStatus(const XmlElement& element, int& status, QString& text) {
    if (element.isNull()) return;
    status = WholeNumber(element.Text());
    text = element.GetAttribute(QStringLiteral("Text"));
}

}  // namespace tavra
