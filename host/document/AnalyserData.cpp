/*
 * Holds an analyser's identity, as separate parts or as one text that is split on request, and its
 * named details in the order they were added.
 */
#include "tavra/AnalyserData.h"

#include <QRegularExpression>

namespace tavra {

void AnalyserData::SetIdentity(const QString& name, const QString& serialNo, const QString& fwVersion, int) {
    name_ = name;
    serialNo_ = serialNo;
    fwVersion_ = fwVersion;
    identity_ = QStringLiteral("%1 S/N %2 FW %3").arg(name, serialNo, fwVersion);
}

void AnalyserData::SetDetail(const QString& name, const QString& value) {
    for (auto& [n, v] : details_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    details_.append({name, value});
}

QString AnalyserData::Detail(const QString& name) const {
    for (const auto& [n, v] : details_)
        if (n == name) return v;
    return {};
}

AnalyserData::Parts AnalyserData::IdentityParts() const {
    // "A S/N 12 FW 3.4" splits into A, 12 and 3.4; text of another shape comes back whole as the
    // name.
    if (!name_.isEmpty()) return {name_, serialNo_, fwVersion_};
    static const QRegularExpression identity(QStringLiteral("^(.*?)\\s+S/N\\s+(\\S+)\\s+FW\\s+(\\S+)\\s*$"));
    const auto m = identity.match(identity_);
    return {m.hasMatch() ? m.captured(1) : identity_, m.captured(2), m.captured(3)};
}

}  // namespace tavra
