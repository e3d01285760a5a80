#pragma once

#include <QString>

#include <optional>

namespace tavra {

// The pressure units as analysers number and name them: 1 mmHg, 2 cmH2O, 3 mBar, 4 kPa, 5 kg/cm2,
// 6 inHg, 7 inH2O, 8 PSI.

// The name of a unit's code; empty for a code not known.
QString PressureUnitName(int code);
// The code of a unit's name as written above (exactly); 0 for a name not known.
int PressureUnitCode(const QString& name);
// How many mmHg one of the unit is, by code or by name (any case, blanks around it ignored);
// nullopt for a unit not known.
std::optional<double> MmHgPerUnit(int code);
std::optional<double> MmHgPerUnit(const QString& name);

}  // namespace tavra
