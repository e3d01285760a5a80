#pragma once

#include "TrumpetTypes.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace dravo {

// Source of the host errors this library raises, and the title it raises its own errors under.
inline const QString kPlugInName = QStringLiteral("Dravo");
inline const QString kLibraryTitle = QStringLiteral("DravoGraph");

// Host error codes of the graph library's data classes.
enum EGraphErrorCode : std::uint32_t {
    egeSaveFailed = 0x80049095,    // the element could not be created
    egeWrongElement = 0x80049096,  // Load was given an element of another name
    egeWrongSetting = 0x8004A3C2,  // a trumpet-curve setting loaded from another element
};

// "[dT]", "[minutes]" or "[hh:mm]" in the user's language.
QString TimeUnitCaption(std::int32_t unit);

// The trumpet curve's title, saying what it was computed from, as an untranslated text reference.
QString TrumpetTitleReference(std::int32_t source);

// |seconds| as hh:mm:ss; hours take more digits when needed (360000 -> "100:00:00").
QString FormatHMS(std::int32_t seconds);

// The user's message for a failed parse of a time-spans or range text; empty for success.
QString ParseStatusMessage(std::int32_t status);
// The same message as its untranslated text reference ("20319::..."); empty for success.
QString ParseStatusReference(std::int32_t status);

// Whole-number fields read from text: the leading number, halves to even, checked against the
// 32-bit range (an overflow is an error, as with any conversion).
std::int32_t RoundToInt32(double value);

// A value read as a 32-bit float; a number beyond its range is a conversion error, and so is one
// that was already too large for the reader (an infinity) or no number at all.
inline float ToSingle(double value) {
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
        throw std::overflow_error("number outside the single-precision range");
    }
    return static_cast<float>(value);
}

}  // namespace dravo
