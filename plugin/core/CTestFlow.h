#pragma once

#include "CTestElement.h"

namespace dravo {

class CResultFlow;

// The flow (volumetric) test, TestID 100.
class CTestFlow : public CTestElement {
public:
    CTestFlow();
    QVariant GetMeasurementList() override;
    void PrepareResult(bool reset) override;
    [[nodiscard]] std::shared_ptr<CResultFlow> FlowResult() const;
    [[nodiscard]] QStringList Contradictions() const override;
    [[nodiscard]] QString KindName() const override { return QStringLiteral("flow"); }
    [[nodiscard]] QString HelpPage() const override { return QStringLiteral("FlowHelp.htm"); }

protected:
    [[nodiscard]] std::shared_ptr<CTestElement> CreateSame() const override;
    [[nodiscard]] std::shared_ptr<tavra::IConfigData> CreateConfiguration() const override;
    void EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) override;
    void FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) override;
    void StartConnected() override;
    bool ProcessRecord(const CDravoResult& record) override;
    static constexpr int kLostIntervalsAllowed = 3;
    void KeepStopRecord(const CDravoResult& record) override { applyRecord(record); }
    void StopRunning() override;
    void ConnectionLostResult() override;
    [[nodiscard]] int SilenceLimitMs() const override;

private:
    // The record goes into the result and the window; no decision about the test's end.
    void applyRecord(const CDravoResult& record);
    // The analyser ended the test on its own with its final record.
    void finishTest();

    bool stopping_ = false;
};

}  // namespace dravo
