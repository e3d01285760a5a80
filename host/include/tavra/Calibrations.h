#pragma once

#include <QDate>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavra {

// Codes of the calibration book.
enum CalibrationBookCode : std::uint32_t {
    cbcLoadFailed = 0x8004B601,  // the file cannot be read or is damaged
    cbcSaveFailed = 0x8004B602,  // the file could not be written
};

// An analyser's calibration: when it was last calibrated and when it is due again.
struct Calibration {
    QDate calibrated, due;
};

// The calibration of every analyser the bench uses, by serial number, kept in the host's home
// (analysers.json). Certificates print it beside the analyser; a test on an analyser past its due
// date is started only when the technician goes on.
class CalibrationBook {
public:
    [[nodiscard]] static QString Path();
    // Every entry; a file that cannot be read or is damaged raises cbcLoadFailed with its path.
    [[nodiscard]] static QMap<QString, Calibration> Load();
    // The entry of one analyser; none when not recorded or the file cannot be read.
    [[nodiscard]] static std::optional<Calibration> Of(const QString& serial);
    // Records one analyser's calibration; the file is written whole or not at all (raises
    // cbcSaveFailed with its path).
    static void Set(const QString& serial, const Calibration& calibration);

    // When set, a test on an analyser past its due date (or with none recorded) is not started
    // unattended; otherwise a warning is said and the test goes on.
    static void SetRequired(bool required);
    // Before a test starts on analyser `serial`: true to go on. Past its due date the technician is
    // asked (Continue/Cancel); an unattended run is warned, and refused when calibration is required.
    // `why` says what was wrong, when anything was.
    static bool ConfirmForTest(const QString& serial, QString* why = nullptr);
};

}  // namespace tavra
