#pragma once

#include "CPipelineBase.h"

namespace dravo {

class CGraphScale;
class Chart;

// Draws the flow samples against time: one point per sample, dT seconds apart, the set rate as a
// line and the instant-flow limits as one or two lines.
class CPipelineFlow : public CPipelineBase {
public:
    void Initialize(XGraph* xgrGraph) override;
    void Clear() override;
    void DrawValue(std::span<const float> arBuffer, std::int32_t iIndex,
                   const CTrumpetCurve* ctcCurve) override;
    void DrawBuffer(std::span<const float> arBuffer, std::int32_t iCount) override;
    void SetLimit(const std::shared_ptr<tavra::ILimit>& ilm, float rSetRate) override;
    void SetOverallPctError(float rError) override;
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                          std::int32_t iInterval, std::int32_t iLength) override;
    void LegendChange(std::int32_t iLegendIdx, bool fValue) override;

    // State, for the graph control and for tests.
    [[nodiscard]] float XPosition() const { return xPosition_; }
    [[nodiscard]] bool UpperEnabled() const { return upperEnabled_; }
    [[nodiscard]] bool LowerEnabled() const { return lowerEnabled_; }
    [[nodiscard]] float UpperValue() const { return upperValue_; }
    [[nodiscard]] float LowerValue() const { return lowerValue_; }

private:
    void ScaleYAutomatically() override;
    [[nodiscard]] double AutoXSpan() const override;

    float setRate_ = 0;
    float xPosition_ = 0;
    bool showLimits_ = false;
    bool upperEnabled_ = false;
    bool lowerEnabled_ = false;
    float upperValue_ = 0;
    float lowerValue_ = 0;
};

}  // namespace dravo
