#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavra {

// Codes of the calibration book.
enum CalibrationBookCode : std::uint32_t {
    cbcLoadFailed = 0x8004B601,  // the file cannot be read or is damaged
    cbcSaveFailed = 0x8004B602,  // the file could not be written
    cbcImpossible = 0x8004B603,  // a calibration that cannot have happened (see CalibrationFault)
};

// An analyser's calibration: when it was calibrated and when it is due again.
struct Calibration {
    QDate calibrated, due;
    friend bool operator==(const Calibration&, const Calibration&) = default;
};

// Why a calibration cannot be recorded.
enum class CalibrationFault {
    None,
    NotADate,              // a date is missing or not a date
    CalibratedInFuture,    // calibrated after today
    DueBeforeCalibration,  // due before it was calibrated
};

// Every calibration of every analyser the bench uses, by serial number, kept in the host's home
// (analysers.json). Certificates print the one in force when a test ran; a test on an analyser
// past its due date is started only when the technician goes on.
class CalibrationBook {
public:
    [[nodiscard]] static QString Path();
    // Every analyser's calibrations, oldest first; a file that cannot be read or is damaged raises
    // cbcLoadFailed with its path. A file from before the history was kept reads as one calibration
    // per analyser.
    [[nodiscard]] static QMap<QString, QList<Calibration>> LoadHistory();
    // Every analyser's current calibration (raises as LoadHistory).
    [[nodiscard]] static QMap<QString, Calibration> Load();
    // The current calibration of one analyser; none when not recorded or the file cannot be read.
    [[nodiscard]] static std::optional<Calibration> Of(const QString& serial);
    // Every calibration of one analyser, oldest first; empty when none or the file cannot be read.
    [[nodiscard]] static QList<Calibration> History(const QString& serial);
    // The calibration in force on `date`: the latest one made on or before it; none when the
    // analyser had not been calibrated yet (or `date` is not a date).
    [[nodiscard]] static std::optional<Calibration> InForce(const QList<Calibration>& history,
                                                            const QDate& date);
    [[nodiscard]] static std::optional<Calibration> InForce(const QString& serial, const QDate& date);
    [[nodiscard]] static CalibrationFault Check(const Calibration& calibration,
                                                const QDate& today = QDate::currentDate());
    // Adds one calibration to the analyser's history (the same calibration date again corrects
    // that entry); the file is written whole or not at all (raises cbcSaveFailed with its path).
    // A calibration Check refuses raises cbcImpossible and writes nothing.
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
