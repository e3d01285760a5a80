#pragma once

#include "MLanguageID.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QLineEdit;

namespace tavra {
class AnalyserData;
class TestSetup;
struct TestedOn;
class XmlDocument;
class XmlElement;
}  // namespace tavra

// Shared helpers of the plug-in: names, time texts and messages used by every test kind.
namespace dravo::MUtils {

// Name under which the plug-in talks to the host.
inline constexpr const char* kPlugInName = "Dravo";
// Title of the plug-in's message boxes.
inline constexpr const char* kMessageTitle = MLanguageID::kMessageTitle;

// Registry keys under HKEY_LOCAL_MACHINE.
inline constexpr const char* kSettingsKey = "Software\\Velmark\\Tavra\\Dravo\\Settings";
inline constexpr const char* kTrumpetCurveSettingsKey =
    "Software\\Velmark\\Tavra\\Dravo\\TrumpetCurveSettings";
inline constexpr const char* kPressureUnitValue = "PressureUnit";

// Host error codes of the data classes.
enum EDravoErrorCode : std::uint32_t {
    edeConfigWrongElement = 0x8004A3C2,  // a configuration loaded from another element
    edeConfigSaveFailed = 0x8004A3C3,    // a configuration's element could not be created
    edeNoStoredSetting = 0x8004A68B,     // no trumpet-curve setting in the registry
    edeSettingSaveFailed = 0x8004A6A7,   // passed on as edeConfigSaveFailed
    edeMeasurementWrong = 0x8004A3FF,    // not a "Measurement", or one without a key
    edeMeasurementSaveFailed = 0x8004A400,
    edeResultWrongElement = 0x8004A3EB,
    edeResultSaveFailed = 0x8004A3EC,
    edeLimitsWrongElement = 0x8004A4EE,
    edeConfigOutOfRange = 0x8004A3C4,  // a stored setting the analyser must not be given
};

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

// The note for a typed number whose thousands mark could be a decimal point typed by habit
// ("1.000" in German): it is refused, never read as 1.
QString AmbiguousNumberText(const QString& typed);

// Shows a modal message box titled with the plug-in's title.
void ShowMessage(const QString& message, int style);

// `value` limited to [minimum, maximum], compared as the values' own types.
QVariant ClampValue(const QVariant& value, const QVariant& minimum, const QVariant& maximum);

// Selects the whole text of a text box (on focus).
void SelectAllText(QLineEdit* textBox);

// The number under which the analyser is listed in the setup's analysers: an analyser of this
// plug-in already listed keeps its number, a new one gets the next free number and is added.
// 0 without setup or analyser.
int RegisterInstrument(tavra::TestSetup* setup, std::shared_ptr<tavra::AnalyserData> analyser);
// The channel and calibration of the analyser a test has just started on, for its result to keep:
// the setup lists one entry per analyser, which tests on both channels of one analyser share.
tavra::TestedOn WhenTested(const tavra::AnalyserData* analyser);

// The stored default pressure unit when it is a code 1 to 8, otherwise `fallback`.
int StoredPressureUnit(int fallback);

// Locale-free text of a stored number: a single-precision value keeps its short text.
QString NumberText(const QVariant& value);

// A whole-number field read from text: the leading number, halves to even. A value outside the
// 32-bit range is a conversion error (std::overflow_error).
int WholeNumber(const QString& text);
int WholeNumber(double value);

// The plug-in's error convention for Load, Save and Clone: a host error with one of the `passedOn`
// codes reaches the caller unchanged; any other failure is recorded with the class name and the
// operation ends quietly with what it has built. With `passAs`, a passed-on error reaches the
// caller under that code instead.
void Guard(const QString& className, std::initializer_list<std::uint32_t> passedOn,
           const std::function<void()>& body, std::uint32_t passAs = 0);
// The root element of a Save; raises `failCode` when the document cannot create it.
tavra::XmlElement NewRoot(tavra::XmlDocument& document, const char* name, std::uint32_t failCode,
                          const QString& className);
// A single-precision field read from text; a finite number beyond its range is a conversion error.
float SingleNumber(const QString& text);
// Raises edeConfigOutOfRange, naming the stored element's line, name and text and the range, when
// `value` read from it is no number from `min` to `max`. A document is refused before such a value
// could reach the analyser.
void CheckStoredRange(const tavra::XmlElement& child, double value, double min, double max, const char* unit);

}  // namespace dravo::MUtils
