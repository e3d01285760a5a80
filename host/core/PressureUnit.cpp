/*
 * Looks up pressure units by code or by name in one fixed table and gives the mmHg that one unit
 * is worth, so 2 kPa is 2 * 7.50062 = 15.00124 mmHg. An unknown unit comes back as an empty name,
 * code 0 or no value.
 */
#include "tavra/PressureUnit.h"

#include <array>

namespace tavra {

namespace {

struct Unit {
    const char* name;
    double mmHg;
};

// In the analysers' order: the code of a unit is its place here, from 1.
constexpr std::array<Unit, 8> kUnits = {{
    {"mmHg", 1.0},
    {"cmH2O", 0.735559},
    {"mBar", 0.750062},
    {"kPa", 7.50062},
    {"kg/cm2", 735.559},
    {"inHg", 25.4},
    {"inH2O", 1.86832},
    {"PSI", 51.7149},
}};

const Unit* OfCode(int code) {
    return code >= 1 && code <= static_cast<int>(kUnits.size()) ? &kUnits[code - 1] : nullptr;
}

}  // namespace

QString PressureUnitName(int code) {
    const Unit* u = OfCode(code);
    return u ? QLatin1String(u->name) : QString();
}

// The match is exact here, so "mbar" gives 0, while MmHgPerUnit by name ignores case and outer
// blanks.
int PressureUnitCode(const QString& name) {
    for (int i = 0; i < static_cast<int>(kUnits.size()); ++i)
        if (name == QLatin1String(kUnits[i].name)) return i + 1;
    return 0;
}

std::optional<double> MmHgPerUnit(int code) {
    const Unit* u = OfCode(code);
    return u ? std::optional<double>(u->mmHg) : std::nullopt;
}

std::optional<double> MmHgPerUnit(const QString& name) {
    const QString unit = name.trimmed();
    for (const Unit& u : kUnits)
        if (unit.compare(QLatin1String(u.name), Qt::CaseInsensitive) == 0) return u.mmHg;
    return std::nullopt;
}

}  // namespace tavra
