#pragma once

#include <QString>

namespace mtisim {

// Number text the way the analyser writes it: plain decimals, never an exponent, never "-0".
class Number {
public:
    static QString fixed(double value, int decimals);
};

}  // namespace mtisim
