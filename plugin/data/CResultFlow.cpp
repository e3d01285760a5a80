#include "CResultFlow.h"
#include "FDialogWrapper.h"
#include "PlugInText.h"

#include "CDravoResult.h"
#include "CDynamicArray.h"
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
const QString kCResultFlowName = QStringLiteral("CResultFlow");
const QString kMissingIntervals = QStringLiteral("MissingIntervals");
// A jump in numbering larger than this is a garbled line, not lost ones: nothing is filled in.
constexpr int kMaxFilledGap = 10000;

QString JoinNumbers(const QList<int>& numbers) {
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

// Only an invalid or null value counts as empty. A measured 0 is a value and prints as a number.
bool IsEmpty(const QVariant& value) {
    return !value.isValid() || value.isNull();
}
}  // namespace

CResultFlow::CResultFlow() = default;
CResultFlow::~CResultFlow() = default;

void CResultFlow::ResetResult(float setFlowRate) {
    lastInterval_ = -1;
    missing_.clear();
    records_.Clear();
    if (!flowData_) {
        flowData_ = std::make_shared<CDynamicArray>();
    } else {
        flowData_->Clear();
    }
    struct Row {
        const char* key;
        const char* description;
        const char* unit;
        const char* format;
        bool preset;
    };
    static const Row kRows[] = {
        {"MEFR", L::kMeanFlow, "ml/h", "# ##0.00", true},
        {"MIFR", L::kMinInstantFlow, "ml/h", "# ##0.00", true},
        {"MAFR", L::kMaxInstantFlow, "ml/h", "# ##0.00", true},
        {"CVOL", L::kCumulativeVolume, "ml", "# ##0.000", false},
        {"OERR", L::kOverallPercentageError, "%", "# ##0.0", false},
    };
    MeasurementList list;
    for (const Row& row : kRows) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(QLatin1String(row.key), QString::fromUtf8(row.description), QLatin1String(row.unit),
                      tavra::hvtNumber);
        m->SetValueFormat(QLatin1String(row.format));
        if (row.preset) m->SetPresetValue(setFlowRate);
        list.append(m);
    }
    measurements_ = list;
}

void CResultFlow::ApplyRecord(const CDravoResult& record) {
    if (record.ResultType() != ertFlow && record.ResultType() != ertFlow_Final) return;
    // Every interval and final line is kept as it came, the ones that measured nothing too.
    records_.Add(record.Line(), record.Received());
    const QVector<float> v = record.Values();
    if (v.size() <= eriFLOW_CUMULATIVEVOL) return;
    // A record numbered 0 (the analyser's closing record of a test stopped before its first
    // interval, or the zeros it sends after the end) measured nothing; one that goes back in number
    // belongs to an earlier test. Neither is a value, nor a sample.
    const int number = static_cast<int>(v[eriFLOW_INTERVALNO]);
    if (number <= 0 || number < lastInterval_) return;
    // A value the analyser marks unavailable (9999) is no reading: the measurement keeps what it had.
    const auto set = [&](const char* key, int field) {
        if (record.Unavailable(field)) return;
        if (const auto m = FindMeasurement(measurements_, QLatin1String(key))) m->SetValue(v[field]);
    };
    set("MIFR", eriFLOW_MINFLOW);
    set("MAFR", eriFLOW_MAXFLOW);
    set("MEFR", eriFLOW_MEANFLOW);
    set("CVOL", eriFLOW_CUMULATIVEVOL);
    const auto mean = FindMeasurement(measurements_, QStringLiteral("MEFR"));
    if (!record.Unavailable(eriFLOW_MEANFLOW) && mean) {
        if (const auto m = FindMeasurement(measurements_, QStringLiteral("OERR")))
            m->SetValue(mean->ErrorPercent());
    }
    if (flowData_) {
        if (!record.Unavailable(eriFLOW_MEANFLOW)) flowData_->UpdateOverallError(v[eriFLOW_MEANFLOW]);
        // A record repeating the last interval (the final one does) adds no sample: that interval
        // is in the curve already, and a second copy would count it twice in every window.
        // The cumulative volume goes with every sample: a curve from delivered volume is computed
        // from it, also over intervals whose instant flow the analyser could not measure.
        if (number > lastInterval_) {
            // Each sample sits at its own interval's time: one the analyser never sent (a line
            // lost on the wire) is a gap, not a reason to move every later sample one dT early.
            const int firstMissing = std::max(lastInterval_, 0) + 1;
            if (number - firstMissing <= kMaxFilledGap) {
                for (int missing = firstMissing; missing < number; ++missing) {
                    flowData_->AddUnavailable();
                    missing_.append(missing);
                }
            }
            if (record.Unavailable(eriFLOW_INSTANTFLOW)) {
                flowData_->AddUnavailable(v[eriFLOW_CUMULATIVEVOL]);
            } else {
                flowData_->Add(v[eriFLOW_INSTANTFLOW], v[eriFLOW_CUMULATIVEVOL]);
            }
        }
    }
    lastInterval_ = std::max(lastInterval_, number);
}

void CResultFlow::EvaluateAgainst(const std::shared_ptr<tavra::ILimitData>& limits,
                                  const std::shared_ptr<tavra::ILimitStandard>& standard) {
    // While the test runs, the same judgement as at its end (the limits are the standard's).
    (void)limits;
    // JudgeAndMark is given this object, so the status of the previous judgement is replaced
    // before it starts.
    status_ = 1;
    status_ = tavra::StatusOf(JudgeAndMark(*this, measurements_, standard).verdict);
    if (standard) standard_ = standard->Name();
}

// Without an element nothing changes. An aborted test goes to FinalStatus with its current status
// and then keeps its samples and the standard's name as they were. A completed one takes over the
// name, or clears it when there is no standard, unlike EvaluateAgainst, which then keeps the old
// name.
void CResultFlow::FinishEvaluation(tavra::ITestElement* element,
                                   const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) {
    if (!element) return;
    if (!aborted) status_ = 1;
    status_ = FinalStatus(element, *this, measurements_, standard, aborted, status_);
    if (aborted) return;
    standard_ = standard ? standard->Name() : QString();
    if (flowData_) flowData_->Trunc();
}

void CResultFlow::UpdatePeakLimits(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (flowData_) flowData_->UpdatePeakLimits(standard);
}

// A comment alone is enough to open the dialog. Without one, the status must be 1 or 2 and the
// curve needs two samples: a test with a single sample has no dialog.
bool CResultFlow::HasDialog() {
    if (!comment_.isEmpty()) return true;
    return (status_ == 1 || status_ == 2) && flowData_ && flowData_->Count() >= 2;
}

std::shared_ptr<tavra::IMeasurement> CResultFlow::Measurement(const QVariant& keyOrPosition) const {
    return MeasurementAt(measurements_, keyOrPosition);
}

std::shared_ptr<tavra::IDialog> CResultFlow::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    MUtils::Guard(kCResultFlowName, {}, [&] {
        // shared_from_this needs this result to be owned by a shared_ptr already. The pointer is
        // converted to IResultData before it is wrapped, since a QVariant is read back by the
        // exact type stored.
        dialog = FDialogWrapper::Create(
            QStringLiteral("NordalDravo.XDetailedResultFlow"),
            QVariant::fromValue(std::shared_ptr<tavra::IResultData>(shared_from_this())));
    });
    return dialog;
}

void CResultFlow::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    // The element normally resets the result first; a bare result still keeps its samples.
    if (!flowData_) flowData_ = std::make_shared<CDynamicArray>();
    records_.Clear();
    missing_.clear();
    performer_.clear();
    LoadResultItem(
        element, log, kCResultFlowName,
        {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, performer_, testedOn_},
        [&](const std::shared_ptr<CMeasurement>& m) {
            if (m->Key() == QLatin1String("MEFR")) flowData_->UpdateOverallError(m->ValueAsSingle());
        },
        [&](const tavra::XmlElement& child) {
            if (child.Name() == QLatin1String(X::kWaveformData)) flowData_->Load(child);
            if (child.Name() == QLatin1String(X::kRecords)) records_.Load(child);
            if (child.Name() == kMissingIntervals) {
                for (const QString& piece : child.Text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    bool ok = false;
                    const int n = piece.trimmed().toInt(&ok);
                    if (ok && n > 0) missing_.append(n);
                }
            }
        });
}

tavra::XmlElement CResultFlow::Save(tavra::XmlDocument& document) {
    return SaveResultItem(
        document, kCResultFlowName,
        {mtiid_, status_, comment_, measurements_, standard_, started_, ended_, performer_, testedOn_}, [&] {
            tavra::XmlElement missing;
            if (!missing_.isEmpty()) {
                missing = document.CreateElement(kMissingIntervals);
                missing.SetText(JoinNumbers(missing_));
            }
            return QList<tavra::XmlElement>{flowData_ ? flowData_->Save(document) : tavra::XmlElement(),
                                            missing, records_.Save(document)};
        });
}

QString CResultFlow::MissingIntervalsText(const tavra::IReport* report) const {
    if (missing_.isEmpty()) return {};
    const QString numbers = JoinNumbers(missing_);
    const QString reference = missing_.size() == 1 ? QStringLiteral("T2170::1 interval missing: %%1")
                                                   : QStringLiteral("T2171::%%1 intervals missing: %%2");
    const QStringList args =
        missing_.size() == 1 ? QStringList{numbers} : QStringList{QString::number(missing_.size()), numbers};
    return report ? report->GetText(kModule, reference, args) : tavra::GetText(kModule, reference, args);
}

QString CResultFlow::KeyFigures(tavra::IReport& report) const {
    return report.GetText(
        Module(), QStringLiteral("T1746::mean flow %%1, overall error %%2"),
        {FigureText(*this, QStringLiteral("MEFR")), FigureText(*this, QStringLiteral("OERR"))});
}

void CResultFlow::PrintReport(tavra::IReport* report, tavra::TestSetup* setup) {
    if (!report || status_ == 3 || measurements_.isEmpty()) return;
    try {
        const int column = (report->Width(10) - 3360) / 3;
        const QString format = QStringLiteral("<+560|<2240|>+%1|^+%1|<+!%1|<+560;").arg(column);
        const QString heading = QStringLiteral("|{\\i\\b ") +
                                tavra::TableText(report->GetText(kModule, QLatin1String(L::kResult))) +
                                QStringLiteral("}|{\\i\\b ") +
                                tavra::TableText(report->GetText(kModule, QLatin1String(L::kValue))) +
                                QStringLiteral("}|{\\i\\b ") +
                                tavra::TableText(report->GetText(kModule, QStringLiteral("20560::Error %"))) +
                                QStringLiteral("};");
        QString rows;
        for (const std::shared_ptr<CMeasurement>& m : measurements_) {
            const QVariant value = m->Value();
            // Nothing measured prints as an empty cell, neither as 0 nor as -100 %.
            const QString valueText =
                IsEmpty(value) ? QString()
                               : tavra::TableText(m->FormatValue(value) + QLatin1Char(' ') + m->Unit());
            const QString errorText =
                m->HasPreset() && !IsEmpty(value)
                    ? tavra::FormatPattern(m->ErrorPercent(), QStringLiteral("# ##0.0")) +
                          QStringLiteral(" %")
                    : QString();
            rows += QLatin1Char('|') + QString(6, QLatin1Char(' ')) +
                    tavra::TableText(report->GetText(kModule, m->DescriptionRef())) + QLatin1Char('|') +
                    valueText + QLatin1Char('|') + errorText + QLatin1Char(';');
        }
        if (!rows.isEmpty()) {
            report->SelectStyle(10);
            report->SetTableGrid(0);
            report->SetTableHeadingRepeat(1);
            report->AddTable(format, heading, rows, 0, 0, 0);
        }
        if (!missing_.isEmpty()) report->AddParagraph(MissingIntervalsText(report));
        if ((report->Options() & tavra::roPrintGraphs) && flowData_) flowData_->PrintReport(report, setup);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCResultFlowName);
    }
}

}  // namespace dravo
