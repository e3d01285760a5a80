/*
 * Stores the display choices for the two graphs as one "GraphSettings" element and restores them
 * from it. Each scale reads and writes its own axes, while this code names the parts and handles
 * the legend switches itself. Loading picks children by name, so their order does not matter and
 * unknown ones are skipped.
 */
#include "CGraphSettings.h"

#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/XmlDocument.h"

namespace dravo {

namespace {
const QString kCGraphSettingsName = QStringLiteral("CGraphSettings");
}

// Raises its errors itself (not through the host error service), under the library's title.
void CGraphSettings::Load(const tavra::XmlElement& ixeIn) {
    *this = CGraphSettings();
    // The members are already back at their defaults here, so a wrong element loses the earlier
    // settings.
    if (ixeIn.Name() != QLatin1String("GraphSettings"))
        throw tavra::HostError(kLibraryTitle, egeWrongElement, kCGraphSettingsName, 4);
    for (const tavra::XmlElement& child : ixeIn.ChildElements()) {
        const QString name = child.Name();
        if (name == QLatin1String("FlowGraph")) {
            flowScale_.LoadXML(child);
        } else if (name == QLatin1String("TrumpetCurve")) {
            trumpetScale_.LoadXML(child);
        } else if (name == QLatin1String("Legend")) {
            // Save writes only the switches that are on. A missing attribute therefore turns even
            // ShowRate off, which defaults to true; without a "Legend" element the defaults stay.
            ShowRate = child.GetAttribute(QStringLiteral("Rate")) == QLatin1String("True");
            ShowLimits = child.GetAttribute(QStringLiteral("Limits")) == QLatin1String("True");
            ShowError = child.GetAttribute(QStringLiteral("Error")) == QLatin1String("True");
        }
    }
}

tavra::XmlElement CGraphSettings::Save(tavra::XmlDocument& ixdOwner) const {
    tavra::XmlElement root;
    try {
        root = ixdOwner.CreateElement(QStringLiteral("GraphSettings"));
    } catch (const tavra::HostError&) {
    }
    if (root.isNull()) throw tavra::HostError(kLibraryTitle, egeSaveFailed, kCGraphSettingsName, 4);
    tavra::XmlElement flow = flowScale_.SaveXML(ixdOwner);
    if (!flow.isNull()) {
        // SaveXML gives both scales the same element name; Load can tell them apart only by the
        // names set here.
        flow.Rename(QStringLiteral("FlowGraph"));
        root.AppendChild(flow);
    }
    tavra::XmlElement trumpet = trumpetScale_.SaveXML(ixdOwner);
    if (!trumpet.isNull()) {
        trumpet.Rename(QStringLiteral("TrumpetCurve"));
        root.AppendChild(trumpet);
    }
    tavra::XmlElement legend = ixdOwner.CreateElement(QStringLiteral("Legend"));
    const QString yes = QStringLiteral("True");
    if (ShowRate) legend.SetAttribute(QStringLiteral("Rate"), yes);
    if (ShowLimits) legend.SetAttribute(QStringLiteral("Limits"), yes);
    if (ShowError) legend.SetAttribute(QStringLiteral("Error"), yes);
    root.AppendChild(legend);
    return root;
}

}  // namespace dravo
