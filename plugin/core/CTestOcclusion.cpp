#include "CTestOcclusion.h"

#include "CConfigOcclusion.h"
#include "CDravoChannel.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultOcclusion.h"
#include "CTestParams.h"
#include "FTestGuide.h"
#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/Limits.h"

#include <cmath>

namespace dravo {

CTestOcclusion::CTestOcclusion() : CTestElement(QStringLiteral("CTestOcclusion")) {}

std::shared_ptr<CTestElement> CTestOcclusion::CreateSame() const {
    return std::make_shared<CTestOcclusion>();
}

std::shared_ptr<tavra::IConfigData> CTestOcclusion::CreateConfiguration() const {
    return std::make_shared<CConfigOcclusion>();
}

QVariant CTestOcclusion::GetMeasurementList() {
    return MeasurementList({{"TENO", MLanguageID::kPerformedTests},
                            {"ALPR", MLanguageID::kAlarmPressure},
                            {"ALTI", MLanguageID::kAlarmTime},
                            {"BOLU", MLanguageID::kBolus},
                            {"STPR", MLanguageID::kStopPressure}});
}

std::shared_ptr<CResultOcclusion> CTestOcclusion::OcclusionResult() const {
    return std::dynamic_pointer_cast<CResultOcclusion>(Result());
}

void CTestOcclusion::PrepareResult(bool) {
    if (OcclusionResult()) return;
    auto result = std::make_shared<CResultOcclusion>();
    if (const auto config = std::dynamic_pointer_cast<CConfigOcclusion>(Configuration()))
        result->InitMeasurements(config.get());
    base_->SetResult(result);
}

QStringList CTestOcclusion::Contradictions() const {
    QStringList found;
    const auto result = OcclusionResult();
    const auto tests = result ? result->PerformedTests() : nullptr;
    if (!result || result->Status() == 3 || !tests || tests->Count() == 0) return found;
    const auto& own = result->Measurements();
    if (const auto teno = FindMeasurement(own, QStringLiteral("TENO"));
        teno && !teno->RawValue().isNull() && teno->RawValue().isValid() &&
        MUtils::WholeNumber(teno->ValueAsSingle()) != tests->Count())
        found << Text(
            "T2007::%%1 performed tests are counted, %%2 are stored",
            {QString::number(MUtils::WholeNumber(teno->ValueAsSingle())), QString::number(tests->Count())});
    // A series written while every test shared the last test's values: all its tests alike, while
    // the maximum or mean stored with it says they were not.
    const QList<std::shared_ptr<COcclResult>> list = tests->NewEnum();
    if (list.size() >= 2) {
        bool alike = true, figuresDiffer = false;
        for (const char* key : COcclResult::Keys()) {
            const auto first = list.first()->Item(QLatin1String(key));
            const QVariant v = first ? first->RawValue() : QVariant();
            for (const auto& t : list) {
                const auto item = t ? t->Item(QLatin1String(key)) : nullptr;
                const QVariant own = item ? item->RawValue() : QVariant();
                if (own.isValid() != v.isValid() || (v.isValid() && own != v)) alike = false;
            }
            const auto m = FindMeasurement(own, QLatin1String(key));
            if (m && v.isValid() && !v.isNull()) {
                for (const QVariant& stored : {m->MaxValue(), m->AverageValue()})
                    if (stored.isValid() && !stored.isNull() &&
                        std::fabs(tavra::DecimalOf(stored.toFloat()) - tavra::DecimalOf(v.toFloat())) >
                            tavra::RoundingOf(stored.toFloat()) + 1e-7)
                        figuresDiffer = true;
            }
        }
        if (alike && figuresDiffer) {
            found << Text("T2008::the values of this series' tests were not kept");
            return found;
        }
    }
    // The series' maximum and mean agree with its tests.
    for (const char* key : COcclResult::Keys()) {
        const auto m = FindMeasurement(own, QLatin1String(key));
        const auto f = result->FiguresOf(QLatin1String(key));
        if (!m || !f) continue;
        const QVariant max = m->MaxValue(), mean = m->AverageValue();
        const auto off = [&f](const QVariant& stored, double lo, double hi) {
            if (!stored.isValid() || stored.isNull()) return false;
            const double r =
                tavra::RoundingOf(stored.toFloat()) + f->rounding + 1e-7 * std::max(1.0, std::fabs(hi));
            const double x = tavra::DecimalOf(stored.toFloat());
            return x < lo - r || x > hi + r;
        };
        if (off(max, f->highest, f->highest) || off(mean, f->lowest, f->highest))
            found << Text(
// clang-format off
                "T2009::%%1: the stored maximum %%2 and mean %%3 do not agree with its tests (lowest %%4, highest %%5)",
// clang-format on
                {Text(m->DescriptionRef().toUtf8().constData()), m->FormatValue(max), m->FormatValue(mean),
                 m->FormatValue(static_cast<float>(f->lowest)),
                 m->FormatValue(static_cast<float>(f->highest))});
    }
    return found;
}

void CTestOcclusion::EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (auto result = OcclusionResult()) result->EvaluateAgainst(Limits(), standard);
}

void CTestOcclusion::FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) {
    if (auto result = OcclusionResult()) result->FinishEvaluation(this, standard, aborted);
}

void CTestOcclusion::StartConnected() {
    // Lines the analyser sent after the last test's result are still queued on the kept
    // connection: taken now, none of them can be mistaken for the reply to the next command.
    DriverCall([&] {
        for (int i = 0; i < 200 && instrument_ && instrument_->Channel(); ++i) {
            const int before = instrument_->Channel()->MsgCount();
            if (before == 0) break;
            const std::unique_ptr<CDravoResult> stale = instrument_->GetResult();
            if (stale && stale->ResultType() == ertOccl_Intermediate && guide_)
                guide_->ShowIntermediate(*stale);
            if (instrument_->Channel() && instrument_->Channel()->MsgCount() == before)
                break;  // another channel's
        }
    });
    if (!instrument_) return;
    if (guide_) guide_->SetCaption(shared_from_this(), instrument_->MTIData());
    PrepareResult(false);
    const auto result = OcclusionResult();
    const auto config = std::dynamic_pointer_cast<CConfigOcclusion>(Configuration());
    if (!result || !config) return;
    result->SetStatus(0);
    CTestParams params;
    if (config->ReversingPump()) {
        params.SetOcclTestParams(config->FlowRate(), 0, true, config->ReverseDelay());
    } else {
        params.SetOcclTestParams(config->FlowRate(), 0, false, -1);
    }
    // The first test of a series starts the analyser's counters afresh, so that its maxima and
    // means never take in another series (another pump's).
    if (!result->PerformedTests() || result->PerformedTests()->Count() == 0)
        DriverCall([&] { instrument_->ResetOcclusionResults(); });
    if (!instrument_) return;
    SendPressureUnit(config->PressureUnit());
    if (!instrument_) return;
    DriverCall([&] { instrument_->Prime(); });
    if (!instrument_) return;
    // The series' measurements are those of its completed tests: they are set afresh for its first
    // test only, so that a series cut off in a later test still shows what it measured.
    const bool first = !result->PerformedTests() || result->PerformedTests()->Count() == 0;
    if (first) result->InitMeasurements(config.get());
    if (guide_) guide_->ShowResult(result);
    awaitingResult_ = false;
    if (SendStart(params, MLanguageID::kOcclusionInProgress)) {
        awaitingResult_ = true;
        if (first || result->PerformedStart().isEmpty()) {
            result->MarkStarted();
            result->SetPerformer(run_ ? run_->Performer() : QString());
        }
        result->SetMTIID(MUtils::RegisterInstrument(run_.get(), instrument_->MTIData()));
        result->SetAnalyserWhenTested(MUtils::WhenTested(instrument_->MTIData().get()));
    }
}

bool CTestOcclusion::ProcessRecord(const CDravoResult& record) {
    if (record.ResultType() != ertOccl) {
        if (guide_) guide_->ShowIntermediate(record);
        return false;
    }
    awaitingResult_ = false;
    const auto result = OcclusionResult();
    if (result) {
        // The analyser counts every occlusion since its counters were last reset; this series is
        // the element's own. When the two disagree, its maxima and means come from its own tests.
        const int own = result->PerformedTests() ? result->PerformedTests()->Count() : 0;
        const QVector<float> v = record.Values();
        const int counted = v.size() > eriOCCL_TESTNO ? static_cast<int>(v.at(eriOCCL_TESTNO)) : 0;
        if (counted == own + 1) {
            result->ApplyRecord(record);
        } else {
            qWarning(
                "occlusion series: the analyser counted test %d, this series holds %d before it; its "
                "maxima and means are computed from this series' own tests",
                counted, own);
            result->ApplyRecordAsTest(record, own + 1);
        }
        result->EvaluateAgainst(Limits(), run_ ? run_->SelectedStandard() : nullptr);
    }
    if (guide_) {
        guide_->StopResultTimer();
        Status(QString());
        guide_->ShowResult(result);
        guide_->ShowIntermediate(record);
        guide_->ShowReadyState();
    }
    // The instrument stays connected for the next test of the series.
    DriverCall([&] {
        if (instrument_) instrument_->StopPrime();
    });
    return true;
}

void CTestOcclusion::StopRunning() {
    // Stop opens the clamp; the occlusion result is still to come, so the timer keeps polling.
    // Records already queued are taken first, so that the clamp's reply is never mistaken for one.
    if (!instrument_) return;
    if (TakeQueued()) return;  // the occlusion result was in already
    if (!instrument_ || (guide_ && !guide_->Running())) return;
    if (instrument_->TestIDRunning() != MUtils::kOcclusionTest) {
        // No test was started on the analyser: there is no clamp to open.
        Status(QString());
        if (guide_) guide_->ShowReadyState();
        return;
    }
    bool opened = false;
    // A clamp command lost on the line is sent once more at once; an analyser that acknowledges
    // neither would leave the test waiting for a result that never comes.
    DriverCall([&] {
        if (instrument_) opened = instrument_->OpenClamp();
        if (!opened && instrument_ && !instrument_->IsConnectionLost()) opened = instrument_->OpenClamp();
    });
    if (opened) {
        Status(Text(MLanguageID::kClampOpened));
    } else if (instrument_ && !instrument_->IsConnectionLost() && !LinkLost()) {
        EndUnanswered(Text(MLanguageID::kClampUnanswered));
    }
}

void CTestOcclusion::KeepStopRecord(const CDravoResult& record) {
    // Only the result of a test started and not yet answered: an analyser repeating the last
    // result at the stop adds no test to the series.
    if (record.ResultType() == ertOccl && awaitingResult_) ProcessRecord(record);
}

void CTestOcclusion::ResetTests() {
    if (instrument_) {
        DriverCall([&] { instrument_->ResetOcclusionResults(); });
        ReleaseInstrument();
    }
    if (const auto result = OcclusionResult()) result->ClearTests();
    if (guide_) guide_->ShowResult(Result());
}

void CTestOcclusion::ConnectionLostResult() {
    // The performed tests stay as they are; the test that was running has no result, so the series
    // did not end as the technician ran it and is never passed: aborted, unless a test started
    // after a new connection completes it.
    const auto result = OcclusionResult();
    if (!result || !result->PerformedTests() || result->PerformedTests()->Count() == 0) return;
    if (guide_ && guide_->Running()) {
        result->SetStatus(3);
    } else {
        result->EvaluateAgainst(Limits(), run_ ? run_->SelectedStandard() : nullptr);
    }
}

}  // namespace dravo
