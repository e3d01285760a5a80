#pragma once

#include "CTestElement.h"

namespace dravo {

class CResultOcclusion;

// The occlusion test, TestID 200.
class CTestOcclusion : public CTestElement {
public:
    CTestOcclusion();
    // The occlusion element lists its own measurements.
    QVariant GetMeasurementList() override;
    void PrepareResult(bool reset) override;
    [[nodiscard]] std::shared_ptr<CResultOcclusion> OcclusionResult() const;
    [[nodiscard]] QStringList Contradictions() const override;
    [[nodiscard]] QString KindName() const override { return QStringLiteral("occlusion"); }
    // A series of occlusions, each judged on its own.
    [[nodiscard]] bool IsSeries() const override { return true; }
    [[nodiscard]] QString HelpPage() const override { return QStringLiteral("OcclHelp.htm"); }

protected:
    [[nodiscard]] std::shared_ptr<CTestElement> CreateSame() const override;
    [[nodiscard]] std::shared_ptr<tavra::IConfigData> CreateConfiguration() const override;
    void EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) override;
    void FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) override;
    void StartConnected() override;
    bool ProcessRecord(const CDravoResult& record) override;
    void StopRunning() override;
    void ConnectionLostResult() override;
    void KeepStopRecord(const CDravoResult& record) override;
    void ResetTests() override;

private:
    bool awaitingResult_ = false;  // a test was started on the analyser and its result has not come
};

}  // namespace dravo
