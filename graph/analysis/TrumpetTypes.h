#pragma once

#include <cstdint>

namespace dravo {

// Unit of the time spans of a trumpet-curve setting and of an analysis range.
enum ETCTimeUnit : std::int32_t {
    etu_dT = 0,       // spans count sampling intervals
    etu_Minutes = 1,  // spans are whole minutes
    etu_HHMM = 2,     // spans are written "hh:mm" and mean minutes
};

// What the trumpet curve's windows average: the analyser's instantaneous flow of each interval, or
// the volume delivered in it (difference of consecutive cumulative volumes) over its duration.
enum ETCSource : std::int32_t {
    etsInstantFlow = 0,
    etsDeliveredVolume = 1,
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
