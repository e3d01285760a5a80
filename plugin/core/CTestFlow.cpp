#include "CTestFlow.h"
#include "Protocol.h"

#include "CConfigFlow.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "CTestParams.h"
#include "FTestGuide.h"
#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/HostError.h"
#include "tavra/Limits.h"
#include "tavra/Platform.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace dravo {

CTestFlow::CTestFlow() : CTestElement(QStringLiteral("CTestFlow")) {}

std::shared_ptr<CTestElement> CTestFlow::CreateSame() const {
    return std::make_shared<CTestFlow>();
}

std::shared_ptr<tavra::IConfigData> CTestFlow::CreateConfiguration() const {
    return std::make_shared<CConfigFlow>();
}

QVariant CTestFlow::GetMeasurementList() {
    return MeasurementList({{"MEFR", MLanguageID::kMeanFlow},
                            {"MIFR", MLanguageID::kMinInstantFlow},
                            {"MAFR", MLanguageID::kMaxInstantFlow}});
}

std::shared_ptr<CResultFlow> CTestFlow::FlowResult() const {
    return std::dynamic_pointer_cast<CResultFlow>(Result());
}

void CTestFlow::PrepareResult(bool reset) {
    auto result = FlowResult();
    bool created = false;
    if (!result) {
        result = std::make_shared<CResultFlow>();
        base_->SetResult(result);
        created = true;
    }
    if (!reset && !created) return;
    const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
    if (!config) return;
    result->ResetResult(config->FlowRate());
    if (const auto data = result->FlowData()) {
        data->Initialize(config->FlowRate(), static_cast<std::int16_t>(config->InterrogationTime()),
                         config->TestTime(), config->TrumpetCurveSetting());
    }
}

void CTestFlow::EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (auto result = FlowResult()) result->EvaluateAgainst(Limits(), standard);
}

void CTestFlow::FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) {
    if (auto result = FlowResult()) result->FinishEvaluation(this, standard, aborted);
}

void CTestFlow::StartConnected() {
    PrepareResult(true);
    const auto result = FlowResult();
    const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
    if (!result || !config) return;
    result->SetStatus(0);
    CTestParams params;
    params.SetFlowTestParams(config->FlowRate(), config->BackPressure(), config->InterrogationTime(),
                             config->TestTime(), config->DelayTime());
    if (guide_) {
        guide_->SetCaption(shared_from_this(), instrument_->MTIData());
        guide_->InitTimeIndicators(config->TestTime(), config->DelayTime());
    }
    SendPressureUnit(config->PressureUnit());
    if (!instrument_) return;  // the link went while the unit was set
    // Lines queued on this channel before the start (a killed run's, an earlier test's) can never be
    // records of this test: they go before the start command is sent.
    if (const auto channel = instrument_->Channel()) {
        const short active = static_cast<short>(instrument_->MTIInfo().ActiveChannel);
        int dropped = 0;
        while (dropped < 100000 && !channel->RetrieveMsg(active).isEmpty())
            ++dropped;
        if (dropped > 0) qInfo("flow test: %d line(s) queued before the start were dropped", dropped);
    }
    if (SendStart(params, MLanguageID::kFlowInProgress)) {
        result->MarkStarted();
        result->SetPerformer(run_ ? run_->Performer() : QString());
        result->SetMTIID(MUtils::RegisterInstrument(run_.get(), instrument_->MTIData()));
        result->SetAnalyserWhenTested(MUtils::WhenTested(instrument_->MTIData().get()));
    }
}

bool CTestFlow::ProcessRecord(const CDravoResult& record) {
    const auto type = record.ResultType();
    if (type == ertFlow_Intermediate || type == ertOccl || type == ertOccl_Intermediate) {
        if (guide_) guide_->ShowIntermediate(record);
        return false;
    }
    if (type != ertFlow && type != ertFlow_Final) return false;
    // A record numbered beyond the intervals this test has cannot be one of its own (a line left
    // over from a longer test): it neither adds to the result nor ends the test.
    if (const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
        config && config->InterrogationTime() > 0 && !record.Values().isEmpty()) {
        const int intervals = config->TestTime() / config->InterrogationTime() + 1;
        if (static_cast<int>(record.Values().at(eriFLOW_INTERVALNO)) > intervals) {
            qInfo("flow test: a record of interval %d cannot belong to a test of %d intervals; ignored",
                  static_cast<int>(record.Values().at(eriFLOW_INTERVALNO)), intervals);
            return false;
        }
    }
    // The final record repeats the count of intervals the analyser sent. One that claims many more
    // than arrived is a line left over from another test (a killed run's): this test goes on. A
    // few lost to a noisy line are allowed for.
    if (const auto result = FlowResult(); type == ertFlow_Final && result && !record.Values().isEmpty()) {
        const int claimed = static_cast<int>(record.Values().at(eriFLOW_INTERVALNO));
        if (claimed > std::max(result->LastInterval(), 0) + kLostIntervalsAllowed) {
            qInfo("flow test: a final record of %d intervals after %d received cannot end this test; ignored",
                  claimed, std::max(result->LastInterval(), 0));
            return false;
        }
    }
    applyRecord(record);
    if (type != ertFlow_Final) return false;
    // Inside a stop the stop decides how the test ended.
    if (!stopping_) finishTest();
    return true;
}

void CTestFlow::applyRecord(const CDravoResult& record) {
    const auto type = record.ResultType();
    const auto result = FlowResult();
    const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
    if (result) {
        result->ApplyRecord(record);
        // The measurement ended with the analyser's final record, not when the result is accepted.
        if (type == ertFlow_Final && result->PerformedEnd().isEmpty()) result->MarkEnded();
        result->EvaluateAgainst(Limits(), run_ ? run_->SelectedStandard() : nullptr);
    }
    if (!guide_) return;
    guide_->ShowResult(result);
    if (config) {
        const QVector<float> v = record.Values();
        const int interval = v.isEmpty() ? 0 : static_cast<int>(v.at(eriFLOW_INTERVALNO));
        if (type != ertFlow_Final) {
            guide_->AdjustTime(config->DelayTime() + interval * config->InterrogationTime());
        } else if (!stopping_ || interval * config->InterrogationTime() >= config->TestTime()) {
            guide_->AdjustTime(config->TestTime() + config->DelayTime());
        }
        // Stopped early, the final record ends the test at the time it had reached.
    }
}

void CTestFlow::finishTest() {
    ReleaseInstrument();
    Status(QString());
    MUtils::ShowMessage(QLatin1String(MLanguageID::kTestCompleted), 64);
    if (guide_) {
        Status(QString());
        guide_->ShowReadyState();
    }
}

void CTestFlow::StopRunning() {
    // The timer stops before the analyser is told to stop, so no poll competes with the stop.
    if (guide_) guide_->StopResultTimer();
    if (!instrument_ || stopping_) {
        ReleaseInstrument();
        Status(QString());
        return;
    }
    stopping_ = true;
    // Records that arrived before the stop are taken first; a final one among them means the
    // test had already ended on its own.
    if (TakeQueued()) {
        stopping_ = false;
        finishTest();
        return;
    }
    const std::shared_ptr<CDravoVTI> held = instrument_;
    if (held) {
        DriverCall([&] { held->StopTest(); });
        // What the analyser sent while it stopped is measured data too; its final record, when
        // it came, gives the overall values.
        for (const CDravoResult& record : held->TakeStopRecords()) {
            if (OnRecord()) tavra::IgnoreErrors([&] { OnRecord()(*this, record); });
            tavra::IgnoreErrors([&] { applyRecord(record); });
        }
    }
    stopping_ = false;
    ReleaseInstrument();
    Status(QString());
    // Stopped before the analyser ended the test: what was measured is kept, as aborted.
    if (const auto result = FlowResult()) {
        result->SetStatus(3);
        if (result->PerformedEnd().isEmpty()) result->MarkEnded();
    }
}

QStringList CTestFlow::Contradictions() const {
    QStringList found;
    const auto result = FlowResult();
    const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
    if (!result || result->Status() == 3) return found;
    const auto value = [&](const char* key) -> std::optional<float> {
        const auto m = FindMeasurement(result->Measurements(), QLatin1String(key));
        if (!m || !m->RawValue().isValid() || m->RawValue().isNull()) return std::nullopt;
        return m->ValueAsSingle();
    };
    const auto text = [&](const char* key, float x) {
        const auto m = FindMeasurement(result->Measurements(), QLatin1String(key));
        return m ? m->FormatValue(x) + QLatin1Char(' ') + m->Unit() : QString::number(x);
    };
    const auto mean = value("MEFR"), lowest = value("MIFR"), highest = value("MAFR"), volume = value("CVOL");
    // Each figure may be off by the rounding of the text it came in.
    const auto above = [](float a, float b) {
        return tavra::DecimalOf(a) - tavra::DecimalOf(b) > tavra::RoundingOf(a) + tavra::RoundingOf(b) + 1e-9;
    };
    if (mean && lowest && above(*lowest, *mean))
        found << Text("T2001::the minimum instant flow %%1 is above the mean flow %%2",
                      {text("MIFR", *lowest), text("MEFR", *mean)});
    if (mean && highest && above(*mean, *highest))
        found << Text("T2002::the mean flow %%1 is above the maximum instant flow %%2",
                      {text("MEFR", *mean), text("MAFR", *highest)});
    if (!config) return found;
    const int testTime = config->TestTime(), interval = config->InterrogationTime();
    // A test ended as configured holds every interval of its test time.
    if (interval > 0 && result->FlowData()) {
        const int expected = testTime / interval;
        const int held = result->FlowData()->Count();
        if (held < expected)
            found << Text("T2003::it holds %%1 of the %%2 intervals its test time and interval call for",
                          {QString::number(held), QString::number(expected)});
    }
    // The volume delivered over the test time at the mean flow, within the rounding of both.
    if (mean && volume && testTime > 0) {
        const double hours = testTime / 3600.0;
        const double expected = tavra::DecimalOf(*mean) * hours;
        const double tolerance = tavra::RoundingOf(*mean) * hours + tavra::RoundingOf(*volume);
        if (std::fabs(tavra::DecimalOf(*volume) - expected) > tolerance * (1 + 1e-9) + 1e-9)
            found << Text(
                // clang-format off
                "T2004::the cumulative volume %%1 does not agree with the mean flow %%2 over the test time %%3 (%%4 ml)",
                // clang-format on
                {text("CVOL", *volume), text("MEFR", *mean), MUtils::FormatSeconds(testTime),
                 tavra::FormatPattern(expected, QStringLiteral("# ##0.000"))});
    }
    // The limits were computed around the rate the test was configured with.
    for (const char* key : {"MEFR", "MIFR", "MAFR"}) {
        const auto m = FindMeasurement(result->Measurements(), QLatin1String(key));
        if (!m || !m->HasPreset()) continue;
        if (tavra::DecimalOf(m->Preset()) != tavra::DecimalOf(config->FlowRate())) {
            found << Text(
                "T2005::the set rate %%1 ml/h is not the rate %%2 ml/h its limits were computed from",
                {tavra::ValueToText(config->FlowRate()), tavra::ValueToText(m->Preset())});
            break;
        }
    }
    return found;
}

int CTestFlow::SilenceLimitMs() const {
    const auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
    return protocol::SilenceLimitMs(config ? config->InterrogationTime() : 0);
}

void CTestFlow::ConnectionLostResult() {
    // Every sample received so far stays; the test itself did not finish.
    if (const auto result = FlowResult()) result->SetStatus(3);
}

}  // namespace dravo
