#pragma once

#include "tavra/Calibrations.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavra {

class AnalyserData;
class IReport;
class IResultData;
class TestSetup;

// The analyser a test ran on, as its certificate names it: the document's entry for it, the channel
// and the calibration in force on the day of the test.
struct TestAnalyser {
    std::shared_ptr<AnalyserData> analyser;  // none when the result names no listed analyser
    QString channel;
    std::optional<Calibration> calibration;
    QDate tested;  // not valid when the result does not say when it ran

    // The channel and calibration as the result recorded them; else as the document's entry has
    // them; the calibration else as the calibration book says it stood on the day of the test.
    [[nodiscard]] static TestAnalyser Of(const IResultData& result, const TestSetup& setup);
    // Past its due date on the day of the test.
    [[nodiscard]] bool Overdue() const;
    // The whole line as table text: identity, channel and calibration, the warning in bold.
    [[nodiscard]] QString Line(IReport& report) const;
    // "OVERDUE when tested (due …)" or "calibration not recorded", in bold (table text); empty
    // for an analyser calibrated when tested, and for one the document does not list.
    [[nodiscard]] QString Warning(IReport& report) const;
};

// An analyser as a report lists it, in table text: identity and details, with `channels` in
// place of the channel detail when given, and its calibration as the entry recorded it.
QString AnalyserLine(IReport& report, const AnalyserData& analyser, const QStringList& channels = {});

}  // namespace tavra
