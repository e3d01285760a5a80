#include "CTestOcclusion.h"

#include "CConfigOcclusion.h"
#include "CResultOcclusion.h"
#include "MLanguageID.h"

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

void CTestOcclusion::EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (auto result = OcclusionResult()) result->EvaluateAgainst(Limits(), standard);
}

void CTestOcclusion::FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) {
    if (auto result = OcclusionResult()) result->FinishEvaluation(this, standard, aborted);
}

}  // namespace dravo
