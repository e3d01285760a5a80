#pragma once

#include <cstdint>

namespace dravo {

// Unit of the time spans of a trumpet-curve setting and of an analysis range.
enum ETCTimeUnit : std::int32_t {
    etu_dT = 0,       // spans count sampling intervals
    etu_Minutes = 1,  // spans are whole minutes
    etu_HHMM = 2,     // spans are written "hh:mm" and mean minutes
};

enum ESpanFormat : std::int32_t {
    esfString = 0,  // the spans text
    esfArray = 1,   // the expanded list of numbers
};

enum EParseStatus : std::int32_t {
    epsSuccess = 0,
    epsInvalidChar = 1,
    epsInvalidTime = 2,
    epsSyntaxError = 4,
    epsNoString = 5,
    epsIllegalRange = 6,
};

}  // namespace dravo
