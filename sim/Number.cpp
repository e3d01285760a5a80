/*
 * Rounds halves away from zero before printing; for example, -0.04 at one decimal gives "0.0".
 */
#include "Number.h"

#include <cmath>

namespace mtisim {

QString Number::fixed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0) rounded = 0.0;  // turns -0 into 0
    return QString::number(rounded, 'f', decimals);
}

}  // namespace mtisim
