/*
 * Collects the results of an occlusion series, judges them, stores them and prints them. An
 * analyser record enters through ApplyRecord or ApplyRecordAsTest; both end in takeRecord, which
 * updates the shared measurements, files a test in tests_ and recomputes the series figures.
 * measurements_ therefore holds the latest values with the series' maxima and means, while tests_
 * holds the single tests that FiguresOf, Series and MarkTests walk through. The TENO measurement
 * made by InitMeasurements must exist before records arrive, or takeRecord drops them.
 * EvaluateAgainst and FinishEvaluation derive the status from the same measurements.
 */
#include "CResultOcclusion.h"
#include "FDialogWrapper.h"
#include "PlugInText.h"

#include "CConfigOcclusion.h"
#include "CDravoResult.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IReport.h"
#include "tavra/Judgement.h"
#include "tavra/Limits.h"
#include "tavra/Platform.h"
#include "tavra/XmlValue.h"

#include <algorithm>
#include <cmath>

namespace dravo {

namespace X = MXmlConstants;
namespace L = MLanguageID;

namespace {
const QString kCResultOcclusionName = QStringLiteral("CResultOcclusion");

// Zero is a value here, not an empty one: a bolus of 0 ml counts in the series figures, while an
// invalid or null variant is skipped.
bool IsEmptyValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}
}  // namespace

CResultOcclusion::CResultOcclusion() = default;
CResultOcclusion::~CResultOcclusion() = default;

// A null config gives an empty pressure unit instead of failing. The unit name is taken now, so a
// later change in the configuration does not reach these measurements until another call.
void CResultOcclusion::InitMeasurements(const CConfigOcclusion* config) {
    const QString pressure = config ? MUtils::PressureUnitName(config->PressureUnit()) : QString();
    struct Row {
        const char* key;
        const char* description;
        QString unit;
        const char* format;
        int type;
    };
    // The four keys after TENO are the ones ActualIndex maps to positions in a record. A quantity
    // added here also needs an entry there and in COcclResult::Keys(), or no record will fill it.
    const Row rows[] = {
        {"TENO", L::kPerformedTests, QString(), "0", tavra::hvtNumber},
        {"ALPR", L::kAlarmPressure, pressure, "# ##0.00", tavra::hvtNumber},
        {"ALTI", L::kAlarmTime, QStringLiteral("hh:mm:ss"), "", tavra::hvtTime},
        {"BOLU", L::kBolus, QStringLiteral("ml"), "0.00", tavra::hvtNumber},
        {"STPR", L::kStopPressure, pressure, "# ##0.00", tavra::hvtNumber},
    };
    MeasurementList list;
    for (const Row& row : rows) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(QLatin1String(row.key), QString::fromUtf8(row.description), row.unit, row.type);
        m->SetValueFormat(QLatin1String(row.format));
        list.append(m);
    }
    // The list is replaced as a whole, so a measurement object from the previous list no longer
    // receives values.
    measurements_ = list;
    if (!tests_) tests_ = std::make_shared<COcclResultColl>();
}

// Takes the test number from the record itself. After tests 1, 2 and 3, another record numbered 1
// empties the list and leaves a series of one test.
void CResultOcclusion::ApplyRecord(const CDravoResult& record) {
    if (record.ResultType() != ertOccl) return;
    const QVector<float> v = record.Values();
    // takeRecord indexes the values without a check of its own, so a short record is refused here,
    // before the list could be cleared for it.
    if (v.size() <= eriOCCL_STOPPRESSURE_MEAN) return;
    const int number = MUtils::WholeNumber(v[eriOCCL_TESTNO]);
    // The analyser numbers a new series from 1 again.
    if (number == 1 && tests_) tests_->Clear();
    takeRecord(record, number);
}

// An earlier test with this number is removed first, because takeRecord does not replace a listed
// one. Calling again with the same number thus swaps that test, and number 1 does not clear the
// series here.
void CResultOcclusion::ApplyRecordAsTest(const CDravoResult& record, int testNo) {
    if (record.ResultType() != ertOccl) return;
    if (record.Values().size() <= eriOCCL_STOPPRESSURE_MEAN) return;
    if (tests_) tests_->Remove(COcclResultColl::KeyOf(testNo));
    takeRecord(record, testNo);
}

// Expects an occlusion record whose values reach the stop pressure mean; both callers check this
// first.
void CResultOcclusion::takeRecord(const CDravoResult& record, int testNo) {
    const QVector<float> v = record.Values();
    if (!tests_) tests_ = std::make_shared<COcclResultColl>();
    const auto teno = FindMeasurement(measurements_, QStringLiteral("TENO"));
    // Without measurements there is nothing to copy a test from, so the record is ignored.
    if (!teno) return;
    // A number already listed stays out (its values remain in the measurements, as received).
    const bool listed = tests_->Item(COcclResultColl::KeyOf(testNo)) != nullptr;
    teno->SetValue(static_cast<float>(testNo));
    // The test keeps the record's own figures: its values and the analyser's running maximum and
    // mean as they stood after it.
    for (const char* key : COcclResult::Keys()) {
        // A key that has no measurement or no position in the record is passed over, and the
        // others are still taken.
        const auto m = FindMeasurement(measurements_, QLatin1String(key));
        const int actual = ActualIndex(key);
        if (!m || actual < 0) continue;
        // Each quantity takes three neighbouring positions in the record: the actual value, then
        // the maximum, then the mean.
        m->SetValue(v[actual]);
        m->SetMaxValue(v[actual + 1]);
        m->SetAverageValue(v[actual + 2]);
    }
    if (!listed) {
        auto test = std::make_shared<COcclResult>();
        // The test is filled while the measurements still carry the analyser's maximum and mean.
        // UpdateSeriesFigures overwrites these at the end, so it must not move above this point,
        // or AnalyserDifferences would compare the series with itself.
        test->Initialize(measurements_);
        test->SetRecord({ReceivedRecord::Printable(record.Line()), record.Received()});
        tests_->Add(test);
    }
    // The series' own maxima and means are those of its tests; where the analyser's counters say
    // otherwise, that is said, never taken over.
    // The series' measurement ended with this record, however late it is accepted.
    if (!started_.isEmpty()) ended_ = PerformedNow();
    const QStringList differences = AnalyserDifferences();
    for (const QString& d : differences)
        qWarning("occlusion series: %s", qPrintable(d));
    // For a repeated number the current value stays as received, but maximum and mean go back to
    // those of the listed tests.
    UpdateSeriesFigures();
}

// Gives the position of the actual value; the maximum and mean follow it. Other keys, TENO
// included, give -1.
int CResultOcclusion::ActualIndex(const char* key) {
    const QLatin1String k(key);
    if (k == QLatin1String("ALPR")) return eriOCCL_ALARMPRESSURE_ACTUAL;
    if (k == QLatin1String("ALTI")) return eriOCCL_ALARMTIME_ACTUAL;
    if (k == QLatin1String("BOLU")) return eriOCCL_BOLUS_ACTUAL;
    if (k == QLatin1String("STPR")) return eriOCCL_STOPPRESSURE_ACTUAL;
    return -1;
}

// Walks the tests once and skips those without a value for the key, so the mean is divided by the
// values found and not by the number of tests. Values 2, 3 and 4 with one empty test give lowest
// 2, highest 4, mean 9 / 3 = 3. With no value at all the result is empty, which callers must tell
// apart from 0.
std::optional<CResultOcclusion::SeriesFigures> CResultOcclusion::FiguresOf(const QString& key) const {
    if (!tests_) return std::nullopt;
    SeriesFigures f;
    double sum = 0;
    for (const auto& test : tests_->NewEnum()) {
        const auto item = test ? test->Item(key) : nullptr;
        if (!item || IsEmptyValue(item->RawValue())) continue;
        const double x = tavra::DecimalOf(item->RawValue().toFloat());
        // The first value sets both ends; starting from the default 0 would make 0 the lowest of
        // any positive series.
        f.lowest = f.count == 0 ? x : std::min(f.lowest, x);
        f.highest = f.count == 0 ? x : std::max(f.highest, x);
        sum += x;
        // The coarsest rounding is enough, since a mean cannot be further off than the worst of
        // its values.
        f.rounding = std::max(f.rounding, tavra::RoundingOf(item->RawValue().toFloat()));
        ++f.count;
    }
    if (f.count == 0) return std::nullopt;
    f.mean = sum / f.count;
    return f;
}

// Replaces the analyser's maximum and mean in the measurements by the tests' own. A key without
// figures keeps what it has.
void CResultOcclusion::UpdateSeriesFigures() {
    for (const char* key : COcclResult::Keys()) {
        const auto m = FindMeasurement(measurements_, QLatin1String(key));
        const auto f = FiguresOf(QLatin1String(key));
        if (!m || !f) continue;
        m->SetMaxValue(static_cast<float>(f->highest));
        m->SetAverageValue(static_cast<float>(f->mean));
    }
}

QStringList CResultOcclusion::AnalyserDifferences() const {
    QStringList differences;
    // The count is checked first because last() must not be called on an empty list.
    if (!tests_ || tests_->Count() == 0) return differences;
    // The analyser's running figures as they stood after the last test of the series.
    const auto last = tests_->NewEnum().last();
    if (!last) return differences;
    for (const char* key : COcclResult::Keys()) {
        const auto m = last->Item(QLatin1String(key));
        const auto f = FiguresOf(QLatin1String(key));
        if (!m || !f) continue;
        // The allowed gap is the rounding of the reported figure plus that of the tests' values,
        // plus a small relative share for floating-point error. With both roundings 0.005 and an
        // own mean of 50, the gap is 0.010005: a reported 50.01 passes and 50.02 is listed.
        const auto differs = [&f](const QVariant& reported, double own) {
            if (IsEmptyValue(reported)) return false;
            const float r = reported.toFloat();
            // The analyser's figures come from what it measured, the tests' from their rounded texts.
            return std::fabs(tavra::DecimalOf(r) - own) >
                   tavra::RoundingOf(r) + f->rounding + 1e-7 * std::max(1.0, std::fabs(own));
        };
        const bool maxDiffers = differs(m->MaxValue(), f->highest);
        const bool meanDiffers = differs(m->AverageValue(), f->mean);
        if (!maxDiffers && !meanDiffers) continue;
        differences << tavra::GetText(
            kModule,
// clang-format off
            QStringLiteral("T2000::%%1: the analyser reported maximum %%2, mean %%3; its tests give highest %%4, mean %%5"),
// clang-format on
            {tavra::GetText(kModule, m->DescriptionRef()), m->FormatValue(m->MaxValue()),
             m->FormatValue(m->AverageValue()), m->FormatValue(static_cast<float>(f->highest)),
             m->FormatValue(static_cast<float>(f->mean))});
    }
    return differences;
}

// Can be repeated as tests come in, since the status and the marks are set anew by each call.
// Without a standard the name noted earlier stays.
void CResultOcclusion::EvaluateAgainst(const std::shared_ptr<tavra::ILimitData>& limits,
                                       const std::shared_ptr<tavra::ILimitStandard>& standard) {
    // While the test runs, the same judgement as at its end (the limits are the standard's).
    (void)limits;
    status_ = 1;
    const tavra::Judgement judged = JudgeAndMark(*this, measurements_, standard);
    MarkTests(judged);
    status_ = tavra::StatusOf(judged.verdict);
    if (standard) standard_ = standard->Name();
}

// A null element leaves everything unchanged. On an abort the current status is handed to
// FinalStatus and its answer is kept, but the tests' marks and the standard's name stay as they
// were.
void CResultOcclusion::FinishEvaluation(tavra::ITestElement* element,
                                        const std::shared_ptr<tavra::ILimitStandard>& standard,
                                        bool aborted) {
    if (!element) return;
    if (!aborted) status_ = 1;
    tavra::Judgement judged;
    status_ = FinalStatus(element, *this, measurements_, standard, aborted, status_, &judged);
    if (aborted) return;
    MarkTests(judged);
    // Unlike EvaluateAgainst, a finished evaluation without a standard clears the name.
    standard_ = standard ? standard->Name() : QString();
}

// Gives each measurement of a test 2 when that test is among a row's failing ones, 1 when it was
// judged and is not, and 0 when no row judged it. If a row fails because of test 2 out of three,
// test 2 gets 2 while tests 1 and 3 get 1.
void CResultOcclusion::MarkTests(const tavra::Judgement& judged) {
    if (!tests_) return;
    // Each performed test's own measurements say whether that test is outside a limit.
    for (const auto& test : tests_->NewEnum()) {
        if (!test) continue;
        for (const char* key : COcclResult::Keys()) {
            const auto m = test->Item(QLatin1String(key));
            if (!m) continue;
            int status = 0;
            // Several rows may carry the same key. A 2 from one of them stands, because 1 is set
            // only over 0.
            for (const tavra::JudgedRow& row : judged.rows) {
                if (row.key != QLatin1String(key)) continue;
                if (row.failingTests.contains(test->TestNo())) status = 2;
                if ((row.outcome == tavra::JudgedRow::Passed || row.outcome == tavra::JudgedRow::Failed) &&
                    status == 0)
                    status = 1;
            }
            m->SetStatus(status);
        }
    }
}

// A quantity without a value is left out of the map rather than entered as 0. The test itself is
// still listed, so the size is the number of tests.
QList<tavra::SeriesTest> CResultOcclusion::Series() const {
    QList<tavra::SeriesTest> series;
    if (!tests_) return series;
    for (const auto& test : tests_->NewEnum()) {
        if (!test) continue;
        tavra::SeriesTest t;
        t.number = test->TestNo();
        for (const char* key : COcclResult::Keys()) {
            const auto m = test->Item(QLatin1String(key));
            const QVariant v = m ? m->RawValue() : QVariant();
            if (v.isValid() && !v.isNull()) t.values.insert(QLatin1String(key), v.toDouble());
        }
        series.append(t);
    }
    return series;
}

// The measurements keep their last values, maxima and means; just the list is emptied.
void CResultOcclusion::ClearTests() {
    if (tests_) tests_->Clear();
}

std::shared_ptr<tavra::IMeasurement> CResultOcclusion::Measurement(const QVariant& keyOrPosition) const {
    return MeasurementAt(measurements_, keyOrPosition);
}

std::shared_ptr<tavra::IDialog> CResultOcclusion::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    // The dialog is declared outside the guarded body, so it stays null if that body ends before
    // the assignment. shared_from_this needs this object to be owned by a shared_ptr.
    MUtils::Guard(kCResultOcclusionName, {}, [&] {
        dialog = FDialogWrapper::Create(
            QStringLiteral("NordalDravo.XDetailedResultOccl"),
            QVariant::fromValue(std::shared_ptr<tavra::IResultData>(shared_from_this())));
    });
    return dialog;
}

void CResultOcclusion::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    // An element that is null or has another name leaves the tests and the performer alone. A new
    // collection is made instead of clearing the old one, so whoever holds the pointer from
    // PerformedTests() keeps the earlier tests.
    if (!element.isNull() && element.Name() == QLatin1String(X::kResultItem)) {
        // What is stored replaces the tests of any earlier run.
        tests_ = std::make_shared<COcclResultColl>();
        performer_.clear();
    }
    LoadResultItem(element, log, kCResultOcclusionName,
                   {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, performer_, testedOn_},
                   nullptr, [&](const tavra::XmlElement& child) {
                       if (child.Name() == QLatin1String(X::kResultArchive)) tests_->Load(child, log);
                   });
}

tavra::XmlElement CResultOcclusion::Save(tavra::XmlDocument& document) {
    // The fields are listed in the same order as in Load; a field added to one has to be added to
    // the other. Without tests the child is a null element.
    return SaveResultItem(
        document, kCResultOcclusionName,
        {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, performer_, testedOn_},
        [&] { return QList<tavra::XmlElement>{tests_ ? tests_->Save(document) : tavra::XmlElement()}; });
}

// The worst alarm pressure of the series, not only its mean.
QString CResultOcclusion::KeyFigures(tavra::IReport& report) const {
    const QString alarm = FigureText(*this, QStringLiteral("ALPR"));
    const auto alpr = Measurement(QStringLiteral("ALPR"));
    const QList<tavra::SeriesTest> series = Series();
    std::optional<double> highest;
    for (const tavra::SeriesTest& t : series)
        if (const auto it = t.values.constFind(QStringLiteral("ALPR")); it != t.values.constEnd())
            highest = highest ? std::max(*highest, *it) : *it;
    // Three tests with alarm pressures 40, 55 and 49 report 55 as the highest. Several tests
    // without any alarm pressure fall through to the last text.
    if (series.size() > 1 && highest && alpr) {
        const QString unit = !alpr->Unit().isEmpty() ? QStringLiteral(" ") + alpr->Unit() : QString();
        return report.GetText(Module(),
                              QStringLiteral("T1776::%%1 tests, alarm pressure highest %%2, mean %%3"),
                              {QString::number(series.size()),
                               tavra::FormatPattern(*highest, alpr->ValueFormat()) + unit, alarm});
    }
    if (series.size() == 1)
        return report.GetText(Module(), QStringLiteral("T1775::1 test, alarm pressure %%1"), {alarm});
    // Reached with no listed test, or with several that lack an alarm pressure. The count then
    // comes from the TENO measurement and not from the list.
    return report.GetText(Module(), QStringLiteral("T1747::%%1 tests, mean alarm pressure %%2"),
                          {FigureText(*this, QStringLiteral("TENO")), alarm});
}

void CResultOcclusion::PrintReport(tavra::IReport* report, tavra::TestSetup*) {
    // An aborted series has nothing to show.
    if (!report || status_ == 3) return;
    // A standard exception while printing is reported here and does not reach the caller; what was
    // already added to the report stays.
    try {
        const auto text = [&](const char* reference) {
            return report->GetText(kModule, QString::fromUtf8(reference));
        };
        // Builds one heading cell with its leading bar, in italic and bold. Cells are joined as
        // they are, and a semicolon ends the row.
        const auto bold = [](const QString& cell) {
            return QStringLiteral("|{\\i\\b ") + tavra::TableText(cell) + QLatin1Char('}');
        };
        // The fixed columns take 560 + 2240 + 560 = 3360, and the rest is shared by four equal
        // ones. A width of 9360 gives 1500 each; arg puts that number into all four places.
        const int column = (report->Width(10) - 3360) / 4;
        const QString format = QStringLiteral("<+560|<2240|>+%1|>+%1|>+%1|^+!%1|<+560;").arg(column);
        const auto print = [&](const QString& heading, const QString& rows, int keepTogether) {
            // Without rows the heading is not printed either.
            if (rows.isEmpty()) return;
            report->SelectStyle(7);
            report->SetTableGrid(0);
            report->SetTableHeadingRepeat(1);
            report->AddTable(format, heading, rows, keepTogether, 0, 0);
        };

        const QString blank = bold(QStringLiteral(" "));
        print(blank + blank + blank + blank + blank + QLatin1Char(';'),
              tests_ ? tests_->ActualValueRows(*report) : QString(), COcclResultColl::kRowsPerGroup);

        // The series' figures, from its tests: highest, mean and lowest.
        QString rows;
        // The test number has no meaningful maximum or mean, so it gets no row. The lowest value
        // is not stored in the measurement and is computed here; where there is none, a space
        // fills the cell.
        for (const std::shared_ptr<CMeasurement>& m : measurements_) {
            if (m->Key() == QLatin1String("TENO")) continue;
            const auto f = FiguresOf(m->Key());
            const QString lowest = f ? m->FormatValue(static_cast<float>(f->lowest)) : QString();
            rows += QLatin1Char('|') + QString(6, QLatin1Char(' ')) +
                    tavra::TableText(report->GetText(kModule, m->DescriptionRef())) + QLatin1Char('|') +
                    tavra::TableText(m->FormatValue(m->MaxValue())) + QLatin1Char('|') +
                    tavra::TableText(m->FormatValue(m->AverageValue())) + QLatin1Char('|') +
                    tavra::TableText(lowest.isEmpty() ? QStringLiteral(" ") : lowest) + QLatin1Char('|') +
                    tavra::TableText(m->Unit()) + QLatin1Char(';');
        }
        print(bold(text(L::kMaxMeanValues)) + bold(text(L::kMax)) + bold(text(L::kMean)) +
                  bold(text("T2015::Min")) + bold(text(L::kUnit)) + QLatin1Char(';'),
              rows, 0);
        // Where the analyser's own running figures say otherwise, the page says so beside them.
        for (const QString& difference : AnalyserDifferences())
            report->AddParagraph(difference);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCResultOcclusionName);
    }
}

}  // namespace dravo
