#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavra {

// Reads the number at the start of a text, always with "." as decimal separator. Blanks are
// skipped, reading stops at the first character that cannot continue the number, and a text
// that does not begin with a number reads as 0.
double LeadingNumber(const QString& text);

// A number the user typed into a field: "," and "." both mark the decimal point, blanks around
// it are ignored. The chosen language's digit grouping is read as that language writes it
// ("1.000,5" is 1000.5 in German, "1,000.5" in English); grouping alone ("1.000" in German,
// "1,000" in English) could be a decimal point by habit and is refused as ambiguous. Nothing when
// the text is not wholly one finite number ("", "-", "1,2,3").
std::optional<double> TypedNumber(const QString& text);
// Whether TypedNumber refuses `text` for its grouping alone ("1.000" in German).
bool AmbiguousGrouping(const QString& text);

// Rounds to the nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
std::int64_t RoundHalfEvenToInt(double value);
// Rounds to `decimals` places, halves to even.
double RoundHalfEven(double value, int decimals);
inline double Round4(double value) {
    return RoundHalfEven(value, 4);
}

// Locale-independent text of a number: the shortest text that reads back to the same value.
QString ValueToText(double value);
QString ValueToText(float value);
QString ValueToText(int value);
QString ValueToText(qint64 value);
QString ValueToText(bool value);
// A number as a field shows it for editing: the shortest text that reads back to the same value,
// with the chosen language's decimal mark and no grouping ("12,5" in German).
QString FieldText(double value);
QString FieldText(float value);
// Appends the text ValueToText gives for `value` to `out`, without a QString per number (long
// number lists such as stored flow samples).
void AppendValueText(QByteArray& out, float value);

// Formats a number with a pattern such as "# ##0.00": "0" always shown, "#" only when significant,
// a blank between "#" and "0" groups thousands with a blank, "." is the locale's decimal separator.
// Rounds halves away from zero.
QString FormatPattern(double value, const QString& pattern);

}  // namespace tavra
