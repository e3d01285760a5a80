#include "MUtils.h"

#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace dravo::MUtils {

namespace {
const QStringList& UnitNames() {
    static const QStringList names = {"mmHg", "cmH2O", "mBar", "kPa", "kg/cm2", "inHg", "inH2O", "PSI"};
    return names;
}
}  // namespace

QString PressureUnitName(int code) {
    return code >= 1 && code <= 8 ? UnitNames().at(code - 1) : QString();
}

int PressureUnitFromName(const QString& name) {
    return static_cast<int>(UnitNames().indexOf(name)) + 1;
}

QString PadTwo(int number) {
    return number < 10 ? QStringLiteral("0") + QString::number(number) : QString::number(number);
}

QString FormatSeconds(int seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    const long long a = std::llabs(static_cast<long long>(seconds));
    const int h = static_cast<int>(a / 3600);
    const int m = static_cast<int>((a - 3600LL * h) / 60);
    const int s = static_cast<int>(a - 3600LL * h - 60LL * m);
    return sign + PadTwo(h) + QLatin1Char(':') + PadTwo(m) + QLatin1Char(':') + PadTwo(s);
}

int ParseTimeText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(' '));
    const QStringList parts = t.split(QLatin1Char(':'));
    int result = -1;
    if (parts.size() == 3) {
        double v[3] = {};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            v[i] = parts[i].toDouble(&ok);
            if (!ok) return 0;
        }
        result = static_cast<int>(tavra::RoundHalfEven(std::fabs(3600.0 * v[0]) + 60.0 * v[1] + v[2]));
    }
    // The sign of the whole text applies also to the "not a time" answer, so "-5" reads as 1.
    return t.startsWith(QLatin1Char('-')) ? -result : result;
}

int FilterKey(int keyCode, const QString& allowed) {
    return allowed.contains(QChar(static_cast<char16_t>(keyCode)), Qt::CaseSensitive) ? keyCode : 0;
}

void ShowMessage(const QString& message, int style) {
    auto& host = tavra::host();
    const QString module = QLatin1String(kPlugInName);
    host.messages().show(host.language().GetText(module, message),
                         host.language().GetText(module, QLatin1String(kMessageTitle)), style);
}

QVariant ClampValue(const QVariant& value, const QVariant& minimum, const QVariant& maximum) {
    if (QVariant::compare(value, minimum) == QPartialOrdering::Less) return minimum;
    if (QVariant::compare(value, maximum) == QPartialOrdering::Greater) return maximum;
    return value;
}

}  // namespace dravo::MUtils
