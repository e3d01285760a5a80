// The calibration book keeps every calibration of an analyser, reads the file of one calibration
// per analyser that came before it, and never records a calibration that cannot have happened.
#include "HostFixture.h"

#include "tavra/Calibrations.h"
#include "tavra/HostError.h"

#include <QFile>

using tavra::Calibration;
using tavra::CalibrationBook;
using tavra::CalibrationFault;

namespace {

class Calibrations : public HostFixture {
protected:
    static void Put(const QByteArray& json) {
        QFile f(CalibrationBook::Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    static QByteArray Bytes() {
        QFile f(CalibrationBook::Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const Calibration kFirst{QDate(2024, 1, 10), QDate(2025, 1, 10)};
const Calibration kSecond{QDate(2025, 1, 8), QDate(2026, 1, 8)};

}  // namespace

// An old file's entry is the first of its history; what is recorded after it follows in the order
// the calibrations were made, and the file reads back the same.
TEST_F(Calibrations, EveryCalibrationIsKeptOldestFirstFromAnOldFileOn) {
    Put(R"({"DR10452730": {"calibrated": "2024-01-10", "due": "2025-01-10"},
            "M2-10457": {"calibrated": "2024-03-01", "due": "2025-03-01"}})");
    EXPECT_EQ(CalibrationBook::History("DR10452730"), QList<Calibration>{kFirst});
    EXPECT_EQ(CalibrationBook::Of("DR10452730"), kFirst);

    CalibrationBook::Set("DR10452730", kSecond);
    const Calibration older{QDate(2023, 1, 5), QDate(2024, 1, 5)};  // found in a folder, recorded late
    CalibrationBook::Set("DR10452730", older);
    EXPECT_EQ(CalibrationBook::History("DR10452730"), (QList<Calibration>{older, kFirst, kSecond}));
    EXPECT_EQ(CalibrationBook::Of("DR10452730"), kSecond);
    // A day recorded again is a correction of that day's calibration, not another one.
    const Calibration corrected{kSecond.calibrated, QDate(2025, 7, 8)};
    CalibrationBook::Set("DR10452730", corrected);
    EXPECT_EQ(CalibrationBook::History("DR10452730"), (QList<Calibration>{older, kFirst, corrected}));
    // The other analyser is untouched, and the current calibrations are still read as before.
    EXPECT_EQ(CalibrationBook::History("M2-10457"),
              (QList<Calibration>{{QDate(2024, 3, 1), QDate(2025, 3, 1)}}));
    EXPECT_EQ(CalibrationBook::Load().value("DR10452730"), corrected);
    EXPECT_TRUE(CalibrationBook::History("unknown").isEmpty());
}

// The calibration in force on a day is the latest made on or before it.
TEST_F(Calibrations, TheCalibrationInForceOnADayIsTheLatestMadeBeforeIt) {
    const QList<Calibration> history{kFirst, kSecond};
    const struct {
        QDate day;
        std::optional<Calibration> inForce;
    } cases[] = {
        {QDate(2024, 1, 9), std::nullopt}, {QDate(2024, 1, 10), kFirst}, {QDate(2025, 1, 7), kFirst},
        {QDate(2025, 1, 8), kSecond},      {QDate(2030, 1, 1), kSecond}, {QDate(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationBook::InForce(history, c.day), c.inForce)
            << c.day.toString(Qt::ISODate).toStdString();
    CalibrationBook::Set("DR10452730", kFirst);
    CalibrationBook::Set("DR10452730", kSecond);
    EXPECT_EQ(CalibrationBook::InForce("DR10452730", QDate(2024, 6, 1)), kFirst);
}

// A calibration after today, or due before it was made, is refused before anything is written.
TEST_F(Calibrations, ImpossibleCalibrationsAreRefusedAndNothingIsWritten) {
    const QDate today(2026, 6, 1);
    const struct {
        Calibration calibration;
        CalibrationFault fault;
    } cases[] = {
        {{today, today.addYears(1)}, CalibrationFault::None},
        {{today.addDays(-400), today.addDays(-35)}, CalibrationFault::None},  // overdue, but it happened
        {{today, today}, CalibrationFault::None},
        {{today.addDays(1), today.addYears(1)}, CalibrationFault::CalibratedInFuture},
        {{today.addDays(-10), today.addDays(-11)}, CalibrationFault::DueBeforeCalibration},
        {{QDate(), today}, CalibrationFault::NotADate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationBook::Check(c.calibration, today), c.fault)
            << c.calibration.calibrated.toString(Qt::ISODate).toStdString();

    CalibrationBook::Set("DR10452730", kFirst);
    const QByteArray before = Bytes();
    const QDate now = QDate::currentDate();
    for (const Calibration& impossible :
         {Calibration{now.addDays(1), now.addYears(1)}, Calibration{now.addDays(-10), now.addDays(-11)}}) {
        EXPECT_THROW(CalibrationBook::Set("DR10452730", impossible), tavra::HostError);
        EXPECT_EQ(Bytes(), before);
    }
}

// A damaged earlier calibration makes the file damaged, as a damaged current one does.
TEST_F(Calibrations, ADamagedHistoryIsRefusedWithThePath) {
    Put(R"({"DR10452730": {"calibrated": "2024-01-10", "due": "2025-01-10",
            "earlier": [{"calibrated": "2023-01-10", "due": "soon"}]}})");
    try {
        (void)CalibrationBook::LoadHistory();
        ADD_FAILURE() << "a damaged history was read";
    } catch (const tavra::HostError& e) {
        EXPECT_TRUE(e.detail().contains(CalibrationBook::Path())) << e.detail().toStdString();
        EXPECT_TRUE(e.detail().contains("DR10452730")) << e.detail().toStdString();
    }
    tavra::host().errors().clear();
}
