#include "tavra/Platform.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace tavra {

double LeadingNumber(const QString& text) {
    // Collect the characters that can form a number, skipping blanks, then let strtod take the
    // longest valid prefix of what was collected.
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    // The state says which characters may come next, and the first one that does not fit ends the
    // scan. "-1 2.5.7" collects "-12.5": the blank is dropped and the second point stops it. The
    // letters d and D also start an exponent and are stored as e, the form from_chars reads.
    enum { Sign, Int, Frac, ExpSign, Exp } state = Sign;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        const bool digit = c >= u'0' && c <= u'9';
        if (state == Sign && (c == u'+' || c == u'-')) {
            s += static_cast<char>(c);
            state = Int;
        } else if ((state == Sign || state == Int || state == Frac) && digit) {
            s += static_cast<char>(c);
            if (state == Sign) state = Int;
        } else if ((state == Sign || state == Int) && c == u'.') {
            s += '.';
            state = Frac;
        } else if ((state == Int || state == Frac) && (c == u'e' || c == u'E' || c == u'd' || c == u'D')) {
            s += 'e';
            state = ExpSign;
        } else if (state == ExpSign && (c == u'+' || c == u'-' || digit)) {
            s += static_cast<char>(c);
            state = Exp;
        } else if (state == Exp && digit) {
            s += static_cast<char>(c);
        } else {
            break;
        }
    }
    // Text that does not start like a number, such as "abc", collects nothing and reads as 0.
    if (s.empty()) return 0.0;
    double value = 0.0;
    // from_chars does not accept a leading '+'.
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // Try shrinking prefixes so a dangling exponent ("1e") still reads as 1.
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc()) {
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves value untouched when the number is out of range; strtod gives
            // infinity for "1e999" and zero or a tiny value for an underflow.
            value = std::strtod(std::string(begin, end).c_str(), nullptr);
        } else {
            // Reached by a sign or a point without digits, such as "-".
            return 0.0;
        }
    }
    return negative ? -value : value;
}

namespace {
// Digit groups of three behind the chosen language's group mark, as that language writes
// thousands: whether `text` is grouped so, and whether it has a decimal part too.
bool Grouped(const QString& text, bool* withDecimals) {
    const QLocale locale;
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    if (group.size() != 1 || point.size() != 1 ||
        (group != QLatin1String(".") && group != QLatin1String(",")))
        return false;
    const QRegularExpression grouped(
        QStringLiteral("^[+-]?\\d{1,3}(%1\\d{3})+(%2\\d*)?$")
            .arg(QRegularExpression::escape(group), QRegularExpression::escape(point)));
    const QRegularExpressionMatch m = grouped.match(text.trimmed());
    if (withDecimals) *withDecimals = m.capturedLength(2) > 0;
    return m.hasMatch();
}
}  // namespace

bool AmbiguousGrouping(const QString& text) {
    bool withDecimals = false;
    return Grouped(text, &withDecimals) && !withDecimals;
}

std::optional<double> TypedNumber(const QString& text) {
    QString t = text.trimmed();
    bool withDecimals = false;
    if (Grouped(t, &withDecimals)) {
        // "1.000" in German could be a decimal point typed by habit: 1 or 1000?
        if (!withDecimals) return std::nullopt;
        t.remove(QLocale().groupSeparator());
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Digits, one point, a sign and an exponent only: no group separators, no "inf" or "nan".
    for (QChar c : t)
        if (!c.isDigit() && c != u'.' && c != u'-' && c != u'+' && c != u'e' && c != u'E')
            return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString FieldText(double value) {
    return ValueToText(value).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString FieldText(float value) {
    return ValueToText(value).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) return floor + 1.0;
    if (diff < 0.5) return floor;
    // An exact half: 2.5 has the even floor 2 and stays there, 3.5 goes up to 4, and -2.5 has the
    // odd floor -3 and goes up to -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::int64_t RoundHalfEvenToInt(double value) {
    // The value must be finite and within the 64-bit range, because the cast is undefined outside
    // it.
    return static_cast<std::int64_t>(RoundHalfEven(value));
}

double RoundHalfEven(double value, int decimals) {
    // The powers used every day without calling pow (it is on the hot path of the trumpet curve).
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // A negative count rounds to the left of the point: -2 turns 1234 into 1200.
    const double scale = decimals >= 0 && decimals <= 9 ? kPowers[decimals] : std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Guard against the binary representation landing just beside a decimal half.
    const double nearest = std::round(scaled * 1e6) / 1e6;
    // 0.575 * 100 comes out just below 57.5 and would round down to 57. Being within 1e-9 of 57.5
    // it is taken as that half, goes to the even 58 and gives 0.58.
    return RoundHalfEven(std::fabs(nearest - scaled) < 1e-9 ? nearest : scaled) / scale;
}

namespace {
// The shortest text that reads back to the same value, into `buf`; returns its length.
template <typename T>
std::size_t ShortestChars(T value, std::array<char, 64>& buf) {
    // Writes no terminator, so callers must go by the returned length.
    const auto put = [&](const char* text) {
        const std::size_t n = std::char_traits<char>::length(text);
        std::copy_n(text, n, buf.data());
        return n;
    };
    if (std::isnan(value)) return put("NaN");
    if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
    // Also catches negative zero, which to_chars would write as "-0".
    if (value == 0) return put("0");
    // Plain notation for ordinary magnitudes, scientific only where it is shorter.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    // The shortest form of a float or double is far below 64 characters, so the conversion cannot
    // run out of room.
    return static_cast<std::size_t>(res.ptr - buf.data());
}

// T must stay float for a float: 0.1f gives "0.1", but widened to double first it would give
// "0.10000000149011612".
template <typename T>
QString ShortestText(T value) {
    std::array<char, 64> buf{};
    const std::size_t n = ShortestChars(value, buf);
    return QString::fromLatin1(buf.data(), static_cast<qsizetype>(n));
}
}  // namespace

void AppendValueText(QByteArray& out, float value) {
    std::array<char, 64> buf{};
    const std::size_t n = ShortestChars(value, buf);
    out.append(buf.data(), static_cast<qsizetype>(n));
}

QString ValueToText(double value) {
    return ShortestText(value);
}
QString ValueToText(float value) {
    return ShortestText(value);
}
QString ValueToText(int value) {
    return QString::number(value);
}
QString ValueToText(qint64 value) {
    return QString::number(value);
}
QString ValueToText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString FormatPattern(double value, const QString& pattern) {
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPattern = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPattern = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int decimals =
        static_cast<int>(fracPattern.count(QLatin1Char('0')) + fracPattern.count(QLatin1Char('#')));
    const int minFrac = static_cast<int>(fracPattern.count(QLatin1Char('0')));
    const int minInt = static_cast<int>(intPattern.count(QLatin1Char('0')));
    const bool grouping =
        intPattern.contains(QLatin1Char(' ')) && intPattern.trimmed().contains(QLatin1Char(' '));

    const double scale = std::pow(10.0, decimals);
    // Halves away from zero, a decimal half too: 94.975 * 100 is 9497.4999999999 in binary.
    double scaled = std::fabs(value) * scale;
    if (const double half = std::floor(scaled) + 0.5;
        std::fabs(scaled - half) <= 1e-12 * std::max(1.0, scaled))
        scaled = half;
    double rounded = std::round(scaled) / scale;
    const bool negative = value < 0 && rounded != 0.0;

    QString digits = QString::number(rounded, 'f', decimals);
    QString intPart = digits;
    QString fracPart;
    if (decimals > 0) {
        intPart = digits.left(digits.indexOf(QLatin1Char('.')));
        fracPart = digits.mid(digits.indexOf(QLatin1Char('.')) + 1);
        while (fracPart.size() > minFrac && fracPart.endsWith(QLatin1Char('0')))
            fracPart.chop(1);
    }
    if (intPart == QLatin1String("0") && minInt == 0) intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (grouping && intPart.size() > 3) {
        QString grouped;
        int n = 0;
        for (int i = static_cast<int>(intPart.size()) - 1; i >= 0; --i) {
            grouped.prepend(intPart[i]);
            if (++n % 3 == 0 && i > 0) grouped.prepend(QLatin1Char(' '));
        }
        intPart = grouped;
    }
    QString out = negative ? QStringLiteral("-") : QString();
    out += intPart;
    if (!fracPart.isEmpty()) out += QLocale().decimalPoint() + fracPart;
    return out;
}

}  // namespace tavra
