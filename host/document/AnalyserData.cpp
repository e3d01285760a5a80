#include "tavra/AnalyserData.h"

namespace tavra {

void AnalyserData::SetIdentity(const QString& name, const QString& serialNo, const QString& fwVersion, int) {
    name_ = name;
    serialNo_ = serialNo;
    fwVersion_ = fwVersion;
    identity_ = QStringLiteral("%1 S/N %2 FW %3").arg(name, serialNo, fwVersion);
}

}  // namespace tavra
