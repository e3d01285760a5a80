#include "CTestFlow.h"

#include "CConfigFlow.h"
#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "MLanguageID.h"
#include "MUtils.h"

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

}  // namespace dravo
