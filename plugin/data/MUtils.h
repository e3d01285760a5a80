#pragma once

#include <QString>
#include <QVariant>

// Shared helpers of the plug-in: names, time texts and messages used by every test kind.
namespace dravo::MUtils {

// Name under which the plug-in talks to the host.
inline constexpr const char* kPlugInName = "Dravo";
// Title of the plug-in's message boxes.
inline constexpr const char* kMessageTitle = "20002::tavra Dravo/mirel plug-in";

// Test kinds.
inline constexpr int kFlowTest = 100;
inline constexpr int kOcclusionTest = 200;

// "mmHg" ... "PSI" for the codes 1 to 8; empty text for any other code.
QString PressureUnitName(int code);
// The code whose name equals the text exactly; 0 for any other text.
int PressureUnitFromName(const QString& name);

// "hh:mm:ss" with a leading "-" for negative values; hours are not limited to two digits.
QString FormatSeconds(int seconds);
// Seconds of an "h:m:s" text; -1 when it has not exactly three parts, 0 when a part is no number.
int ParseTimeText(const QString& text);
QString PadTwo(int number);

// The key code when its character is allowed, else 0 (which discards the key).
int FilterKey(int keyCode, const QString& allowed);

// Shows a modal message box titled with the plug-in's title.
void ShowMessage(const QString& message, int style);

// `value` limited to [minimum, maximum], compared as the values' own types.
QVariant ClampValue(const QVariant& value, const QVariant& minimum, const QVariant& maximum);

}  // namespace dravo::MUtils
