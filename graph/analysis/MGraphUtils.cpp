/*
 * Turns the unit, source and parse-status numbers of trumpet-curve settings into text, and formats
 * or narrows numbers. Some functions return finished text from tavra::GetText, others only the
 * untranslated reference, so a caller must know which of the two it holds. ParseStatusMessage is
 * built on ParseStatusReference, which keeps the choice of message in one place.
 */
#include "MGraphUtils.h"

#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dravo {

QString TimeUnitCaption(std::int32_t unit) {
    switch (unit) {
        case etu_dT:
            return tavra::GetText(kPlugInName, QStringLiteral("20303::[dT]"));
        case etu_Minutes:
            return tavra::GetText(kPlugInName, QStringLiteral("20304::[minutes]"));
        case etu_HHMM:
            return tavra::GetText(kPlugInName, QStringLiteral("20305::[hh:mm]"));
        default:
            return tavra::GetText(kPlugInName, QString());
    }
}

// A value other than etsDeliveredVolume, known or not, gets the instantaneous-flow title.
QString TrumpetTitleReference(std::int32_t source) {
    return source == etsDeliveredVolume ? QStringLiteral("20591::Trumpet Curve (from delivered volume)")
                                        : QStringLiteral("20590::Trumpet Curve (from instantaneous flow)");
}

QString FormatHMS(std::int32_t seconds) {
    // Widened to 64 bits before llabs, as the magnitude of the smallest 32-bit integer does not
    // fit in 32 bits. The sign is dropped: -3725 gives 01:02:05.
    const std::int64_t a = std::llabs(static_cast<std::int64_t>(seconds));
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(a / 3600) + u':' + two(a % 3600 / 60) + u':' + two(a % 60);
}

QString ParseStatusReference(std::int32_t status) {
    const char* reference = nullptr;
    switch (status) {
        case epsInvalidChar:
            reference =
                "20319::The time spans string contains invalid characters. Please correct and try again.";
            break;
        case epsInvalidTime:
            reference =
                "20320::The time spans string contains an invalid time. Please correct and try again.";
            break;
        case epsSyntaxError:
            reference = "20318::The time spans string contains a syntax error. Please correct and try again.";
            break;
        case epsNoString:
            reference = "20322::The time spans string is empty. Please correct and try again.";
            break;
        case epsIllegalRange:
            reference =
                "20321::The time spans string contains an illegal interval. Please correct and try again.";
            break;
        default:
            // epsSuccess and numbers without an enumerator, such as 3, end here.
            // ParseStatusMessage takes the empty result as nothing to report and does not ask the
            // host.
            return {};
    }
    return QString::fromLatin1(reference);
}

QString ParseStatusMessage(std::int32_t status) {
    const QString reference = ParseStatusReference(status);
    return reference.isEmpty() ? QString() : tavra::GetText(kPlugInName, reference);
}

std::int32_t RoundToInt32(double value) {
    const double r = tavra::RoundHalfEven(value);
    // The range is tested after rounding, so 2147483647.4 passes and 2147483647.5 throws. The
    // negated test also catches NaN, which fails both comparisons.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error("number outside the 32-bit range");
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace dravo
