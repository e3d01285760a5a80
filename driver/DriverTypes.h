#pragma once

namespace dravo {

// Kinds of analyser.
enum EMtiType { emtUnknown = -1, emtMirel = 0, emtDravo = 1 };

// Test channel of a two-channel analyser.
enum EMirelChannel { elcNotSpecified = -1, elcFirst = 0, elcSecond = 1 };

// Pressure unit codes, as sent to the analyser.
enum EPressureUnit {
    epu_MMHG = 1,
    epu_CMH2O = 2,
    epu_MBAR = 3,
    epu_KPA = 4,
    epu_KGCM2 = 5,
    epu_INHG = 6,
    epu_INH2O = 7,
    epu_PSI = 8
};

// Test kinds known to the driver.
inline constexpr int kFlowTestId = 100;
inline constexpr int kOcclusionTestId = 200;

// Source name of the driver's host errors and module of its texts.
inline constexpr const char* kModule = "Dravo";

}  // namespace dravo
