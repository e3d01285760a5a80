/*
 * Converts pressures between mmHg and unit codes 1..8 through one table, which also sets the
 * printed decimals.
 */
#include "PressureUnit.h"

#include "Number.h"

namespace mtisim {

namespace {

struct UnitInfo {
    double perMmHg;
    int decimals;
};

// mmHg, cmH2O, mBar, kPa, kg/cm2, inHg, inH2O, PSI.
constexpr UnitInfo kUnits[] = {
    {1.0, 1},        {1.35951, 1},   {1.33322, 1},  {0.133322, 2},
    {0.00135951, 4}, {0.0393701, 3}, {0.535240, 2}, {0.0193368, 3},
};

const UnitInfo& info(int code) {
    // Codes count from 1 and rows from 0; an invalid code falls back to the mmHg row.
    return kUnits[PressureUnit::isValid(code) ? code - 1 : 0];
}

}  // namespace

double PressureUnit::fromMmHg(double mmHg, int code) {
    return mmHg * info(code).perMmHg;
}

double PressureUnit::toMmHg(double value, int code) {
    return value / info(code).perMmHg;
}

// Expects mmHg: 500 with code 4 becomes 66.661, handed on with 2 decimals.
QString PressureUnit::format(double value, int code) {
    return Number::fixed(fromMmHg(value, code), info(code).decimals);
}

}  // namespace mtisim
