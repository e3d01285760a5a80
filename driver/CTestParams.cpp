/*
 * Turns the settings of one test into the text command that starts it. Each setter stores its
 * values and marks the test kind, and ToString picks the command layout by that kind, so a setter
 * must run first. The last setter called decides the kind; values belonging only to the other kind
 * stay stored but are not sent. Numbers pass through FormatNumber, which gives the fields their
 * fixed minimum width.
 */
#include "CTestParams.h"

#include "DriverTypes.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dravo {

void CTestParams::SetFlowTestParams(float flowRate, float backPressure, int interrogationTime, int testTime,
                                    int delayTime) {
    flowRate_ = flowRate;
    backPressure_ = backPressure;
    interrogationTime_ = interrogationTime;
    testTime_ = testTime;
    delayTime_ = delayTime;
    testId_ = kFlowTestId;
}

void CTestParams::SetOcclTestParams(float flowRate, float alarmLimit, bool reversingPump, int reverseDelay) {
    flowRate_ = flowRate;
    alarmLimit_ = alarmLimit;
    reversingPump_ = reversingPump;
    reverseDelay_ = reverseDelay;
    testId_ = kOcclusionTestId;
}

QString CTestParams::FormatNumber(float value, int width, int decimals) {
    // Shortest plain decimal text that reads back as the same single-precision value, so that a
    // configured 2.3 is sent as 2.30 and not cut from 2.2999999523.
    QString text;
    // Infinity and NaN have no digits to send, so they go out as zero: width 4 with 2 decimals
    // gives 0000.00.
    if (std::isfinite(value)) {
        std::array<char, 128> buf{};
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
        text = QString::fromLatin1(buf.data(), static_cast<int>(res.ptr - buf.data()));
    } else {
        text = QStringLiteral("0");
    }
    // Dropping the leading zero leaves the integer part empty, and the padding below refills it:
    // 0.5 becomes .5, then 0000.50 for width 4.
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    if (text.startsWith(QLatin1String("-0."))) text.remove(1, 1);

    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    QString fracPart = dot < 0 ? QString() : text.mid(dot + 1);
    // Width is a minimum: 12345 with width 4 keeps its five digits. The zeros go in front of the
    // whole text, a minus sign included, which is why ToString writes the pressure sign itself and
    // passes the magnitude.
    while (intPart.size() < width)
        intPart.prepend(QLatin1Char('0'));
    if (fracPart.size() > decimals) fracPart.truncate(decimals);
    while (fracPart.size() < decimals)
        fracPart.append(QLatin1Char('0'));
    return decimals == 0 ? intPart : intPart + QLatin1Char('.') + fracPart;
}

namespace {
QString Sign(float value) {
    return value < 0 ? QStringLiteral("-") : QStringLiteral("+");
}
}  // namespace

QString CTestParams::ToString() const {
    if (testId_ == kFlowTestId) {
        // Flow 2.3, pressure -10, times 5, 60 and 0 give SFF0002.30P-0000010.00I005T000060D000000.
        return QStringLiteral("SFF") + FormatNumber(flowRate_, 4, 2) + QLatin1Char('P') +
               Sign(backPressure_) + FormatNumber(std::fabs(backPressure_), 7, 2) + QLatin1Char('I') +
               FormatNumber(static_cast<float>(interrogationTime_), 3, 0) + QLatin1Char('T') +
               FormatNumber(static_cast<float>(testTime_), 6, 0) + QLatin1Char('D') +
               FormatNumber(static_cast<float>(delayTime_), 6, 0);
    }
    if (testId_ == kOcclusionTestId) {
        QString text = QStringLiteral("SOF") + FormatNumber(flowRate_, 4, 2) + QLatin1Char('P') +
                       Sign(alarmLimit_) + FormatNumber(std::fabs(alarmLimit_), 7, 2) + QLatin1Char('R') +
                       (reversingPump_ ? QLatin1Char('1') : QLatin1Char('0'));
        // The delay is sent only after R1 and, unlike the other numbers, without padding.
        if (reversingPump_) text += QLatin1Char('D') + QString::number(reverseDelay_);
        return text;
    }
    return {};
}

}  // namespace dravo
