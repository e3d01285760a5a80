/*
 * Converts the axis settings of one graph to and from XML. Saving builds a parent element with one
 * child per axis; loading walks such children and writes straight into the public fields. The two
 * directions share their attribute names, so a change on one side needs the same change on the
 * other.
 */
#include "CGraphScale.h"

#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/XmlDocument.h"

namespace dravo {

namespace {
void ReadAxis(const tavra::XmlElement& e, bool& autoScale, float& min, float& max) {
    // WriteAxis leaves "Auto" out for a fixed range, so a missing attribute has to read as false
    // here.
    autoScale = e.GetAttribute(QStringLiteral("Auto")) == QLatin1String("True");
    const QString minText = e.GetAttribute(QStringLiteral("Min"));
    // An absent bound keeps the value the field already had.
    if (!minText.isEmpty()) min = ToSingle(tavra::LeadingNumber(minText));
    const QString maxText = e.GetAttribute(QStringLiteral("Max"));
    if (!maxText.isEmpty()) max = ToSingle(tavra::LeadingNumber(maxText));
}

tavra::XmlElement WriteAxis(tavra::XmlDocument& doc, const char* axis, bool autoScale, float min, float max) {
    tavra::XmlElement e = doc.CreateElement(QStringLiteral("Scale"));
    e.SetAttribute(QStringLiteral("Axis"), QString::fromLatin1(axis));
    if (autoScale) e.SetAttribute(QStringLiteral("Auto"), QStringLiteral("True"));
    e.SetAttribute(QStringLiteral("Min"), tavra::ValueToText(min));
    e.SetAttribute(QStringLiteral("Max"), tavra::ValueToText(max));
    return e;
}
}  // namespace

void CGraphScale::LoadXML(const tavra::XmlElement& ixeIn) {
    for (const tavra::XmlElement& child : ixeIn.ChildElements()) {
        if (child.GetAttribute(QStringLiteral("Axis")) == QLatin1String("X")) {
            ReadAxis(child, AutoScaleX, XMin, XMax);
        } else {
            // A child without an "Axis" attribute also lands here and is read as the y axis.
            ReadAxis(child, AutoScaleY, YMin, YMax);
        }
    }
}

tavra::XmlElement CGraphScale::SaveXML(tavra::XmlDocument& ixdOwner) const {
    tavra::XmlElement scale = ixdOwner.CreateElement(QStringLiteral("Scale"));
    // An axis whose element cannot be made is left out.
    tavra::IgnoreErrors([&] { scale.AppendChild(WriteAxis(ixdOwner, "X", AutoScaleX, XMin, XMax)); });
    tavra::IgnoreErrors([&] { scale.AppendChild(WriteAxis(ixdOwner, "Y", AutoScaleY, YMin, YMax)); });
    return scale;
}

}  // namespace dravo
