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
#include "tavra/Platform.h"
#include "tavra/XmlValue.h"

#include <algorithm>

namespace dravo {

namespace X = MXmlConstants;
namespace L = MLanguageID;

namespace {
const QString kCResultOcclusionName = QStringLiteral("CResultOcclusion");
}  // namespace

CResultOcclusion::CResultOcclusion() = default;
CResultOcclusion::~CResultOcclusion() = default;

void CResultOcclusion::InitMeasurements(const CConfigOcclusion* config) {
    const QString pressure = config ? MUtils::PressureUnitName(config->PressureUnit()) : QString();
    struct Row {
        const char* key;
        const char* description;
        QString unit;
        const char* format;
        int type;
    };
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
    measurements_ = list;
    if (!tests_) tests_ = std::make_shared<COcclResultColl>();
}

void CResultOcclusion::ApplyRecord(const CDravoResult& record) {
    if (record.ResultType() != ertOccl) return;
    const QVector<float> v = record.Values();
    if (v.size() <= eriOCCL_STOPPRESSURE_MEAN) return;
    if (const auto m = FindMeasurement(measurements_, QStringLiteral("TENO"))) m->SetValue(v[eriOCCL_TESTNO]);
    const auto take = [&](const char* key, int actual) {
        const auto m = FindMeasurement(measurements_, QLatin1String(key));
        if (!m) return;
        m->SetValue(v[actual]);
        m->SetMaxValue(v[actual + 1]);
        m->SetAverageValue(v[actual + 2]);
    };
    take("ALPR", eriOCCL_ALARMPRESSURE_ACTUAL);
    take("ALTI", eriOCCL_ALARMTIME_ACTUAL);
    take("BOLU", eriOCCL_BOLUS_ACTUAL);
    take("STPR", eriOCCL_STOPPRESSURE_ACTUAL);

    if (!FindMeasurement(measurements_, QStringLiteral("TENO"))) return;
    auto test = std::make_shared<COcclResult>();
    test->Initialize(measurements_);
    if (!tests_) tests_ = std::make_shared<COcclResultColl>();
    // The analyser numbers a new series from 1 again.
    if (test->TestNo() == 1) tests_->Clear();
    // A number already listed stays out; its values remain in the measurements.
    tests_->Add(test);
}

void CResultOcclusion::ApplyRecordAsTest(const CDravoResult& record, int testNo) {
    if (record.ResultType() != ertOccl) return;
    const QVector<float> v = record.Values();
    if (v.size() <= eriOCCL_STOPPRESSURE_MEAN) return;
    if (!tests_) tests_ = std::make_shared<COcclResultColl>();
    if (const auto m = FindMeasurement(measurements_, QStringLiteral("TENO"))) {
        m->SetValue(static_cast<float>(testNo));
    } else {
        return;
    }
    const auto take = [&](const char* key, int actual) {
        const auto m = FindMeasurement(measurements_, QLatin1String(key));
        if (!m) return;
        const float value = v[actual];
        float max = value;
        double sum = value;
        int n = 1;
        for (const auto& test : tests_->NewEnum()) {
            const auto item = test ? test->Item(QLatin1String(key)) : nullptr;
            if (!item || test->TestNo() == testNo) continue;
            const float own = item->RawValue().toFloat();
            max = std::max(max, own);
            sum += own;
            ++n;
        }
        m->SetValue(value);
        m->SetMaxValue(max);
        m->SetAverageValue(static_cast<float>(sum / n));
    };
    take("ALPR", eriOCCL_ALARMPRESSURE_ACTUAL);
    take("ALTI", eriOCCL_ALARMTIME_ACTUAL);
    take("BOLU", eriOCCL_BOLUS_ACTUAL);
    take("STPR", eriOCCL_STOPPRESSURE_ACTUAL);
    auto test = std::make_shared<COcclResult>();
    test->Initialize(measurements_);
    tests_->Remove(COcclResultColl::KeyOf(testNo));
    tests_->Add(test);
}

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

void CResultOcclusion::FinishEvaluation(tavra::ITestElement* element,
                                        const std::shared_ptr<tavra::ILimitStandard>& standard,
                                        bool aborted) {
    if (!element) return;
    if (!aborted) status_ = 1;
    tavra::Judgement judged;
    status_ = FinalStatus(element, *this, measurements_, standard, aborted, status_, &judged);
    if (aborted) return;
    MarkTests(judged);
    standard_ = standard ? standard->Name() : QString();
}

void CResultOcclusion::MarkTests(const tavra::Judgement& judged) {
    if (!tests_) return;
    // Each performed test's own measurements say whether that test is outside a limit.
    for (const auto& test : tests_->NewEnum()) {
        if (!test) continue;
        for (const char* key : COcclResult::Keys()) {
            const auto m = test->Item(QLatin1String(key));
            // The latest test shares its objects with the result's own measurements, whose status is
            // the series' (set by the judgement): that one stays.
            if (!m || m == FindMeasurement(measurements_, QLatin1String(key))) continue;
            int status = 0;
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

void CResultOcclusion::ClearTests() {
    if (tests_) tests_->Clear();
}

std::shared_ptr<tavra::IMeasurement> CResultOcclusion::Measurement(const QVariant& keyOrPosition) const {
    return MeasurementAt(measurements_, keyOrPosition);
}

std::shared_ptr<tavra::IDialog> CResultOcclusion::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    MUtils::Guard(kCResultOcclusionName, {}, [&] {
        dialog = FDialogWrapper::Create(
            QStringLiteral("NordalDravo.XDetailedResultOccl"),
            QVariant::fromValue(std::shared_ptr<tavra::IResultData>(shared_from_this())));
    });
    return dialog;
}

void CResultOcclusion::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    if (!element.isNull() && element.Name() == QLatin1String(X::kResultItem)) {
        // What is stored replaces the tests of any earlier run.
        tests_ = std::make_shared<COcclResultColl>();
    }
    LoadResultItem(element, log, kCResultOcclusionName,
                   {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, testedOn_},
                   nullptr, [&](const tavra::XmlElement& child) {
                       if (child.Name() == QLatin1String(X::kResultArchive)) tests_->Load(child, log);
                   });
}

tavra::XmlElement CResultOcclusion::Save(tavra::XmlDocument& document) {
    return SaveResultItem(document, kCResultOcclusionName,
                          {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, testedOn_},
                          [&] { return tests_ ? tests_->Save(document) : tavra::XmlElement(); });
}

void CResultOcclusion::PrintReport(tavra::IReport* report, tavra::TestSetup*) {
    // An aborted series has nothing to show.
    if (!report || status_ == 3) return;
    try {
        const auto text = [&](const char* reference) {
            return report->GetText(kModule, QString::fromUtf8(reference));
        };
        const auto bold = [](const QString& cell) {
            return QStringLiteral("|{\\i\\b ") + tavra::TableText(cell) + QLatin1Char('}');
        };
        const int column = (report->Width(10) - 3360) / 4;
        const QString format = QStringLiteral("<+560|<2240|>+%1|>+%1|>+%1|^+!%1|<+560;").arg(column);
        const auto print = [&](const QString& heading, const QString& rows, int keepTogether) {
            if (rows.isEmpty()) return;
            report->SelectStyle(7);
            report->SetTableGrid(0);
            report->SetTableHeadingRepeat(1);
            report->AddTable(format, heading, rows, keepTogether, 0, 0);
        };

        const QString blank = bold(QStringLiteral(" "));
        print(blank + blank + blank + blank + blank + QLatin1Char(';'),
              tests_ ? tests_->ActualValueRows(*report) : QString(), COcclResultColl::kRowsPerGroup);

        QString rows;
        for (const std::shared_ptr<CMeasurement>& m : measurements_) {
            if (m->Key() == QLatin1String("TENO")) continue;
            rows += QLatin1Char('|') + QString(6, QLatin1Char(' ')) +
                    tavra::TableText(report->GetText(kModule, m->DescriptionRef())) + QLatin1Char('|') +
                    tavra::TableText(m->FormatValue(m->MaxValue())) + QLatin1Char('|') +
                    tavra::TableText(m->FormatValue(m->AverageValue())) + QStringLiteral("| |") +
                    tavra::TableText(m->Unit()) + QLatin1Char(';');
        }
        print(bold(text(L::kMaxMeanValues)) + bold(text(L::kMax)) + bold(text(L::kMean)) + blank +
                  bold(text(L::kUnit)) + QLatin1Char(';'),
              rows, 0);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCResultOcclusionName);
    }
}

}  // namespace dravo
