#pragma once

#include <QString>

namespace mtisim {

// Pressure unit codes 1..8 as the analyser numbers them; the pump models work in mmHg and the
// analyser reports in whatever unit was last written to its settings block.
class PressureUnit {
public:
    static constexpr int kMmHg = 1;
    static constexpr int kFirst = 1;
    static constexpr int kLast = 8;

    static bool isValid(int code) { return code >= kFirst && code <= kLast; }
    // Converts a value in mmHg to the unit `code`, and back.
    static double fromMmHg(double mmHg, int code);
    static double toMmHg(double value, int code);
    // Value as written on the line: as many decimals as the unit needs to stay meaningful.
    static QString format(double value, int code);
};

}  // namespace mtisim
