#pragma once

#include "IGraphPipeline.h"

#include <QPointer>

namespace dravo {

class CGraphScale;
class Chart;

// Draws the flow samples against time: one point per sample, dT seconds apart, the set rate as a
// line and the instant-flow limits as one or two lines.
class CPipelineFlow : public IGraphPipeline {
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
    void SetXScale(std::int32_t iMin, std::int32_t iSpan, bool fAutoScale) override;
    void SetYScale(double rMin, double rSpan, bool fAutoScale) override;
    QString GetXLabel(const QVariant& iXValue) override;
    void LegendChange(std::int32_t iLegendIdx, bool fValue) override;

    // State, for the graph control and for tests.
    [[nodiscard]] float XPosition() const { return xPosition_; }
    [[nodiscard]] bool AutoX() const { return autoX_; }
    [[nodiscard]] bool AutoY() const { return autoY_; }
    [[nodiscard]] bool UpperEnabled() const { return upperEnabled_; }
    [[nodiscard]] bool LowerEnabled() const { return lowerEnabled_; }
    [[nodiscard]] float UpperValue() const { return upperValue_; }
    [[nodiscard]] float LowerValue() const { return lowerValue_; }

private:
    [[nodiscard]] Chart& chart() const;
    [[nodiscard]] double Step() const { return dT_ >= 1 ? dT_ : 1; }
    void ApplyXScale(const CGraphScale& g);
    void ApplyYScale(const CGraphScale& g);
    void ScaleYAutomatically();

    QPointer<XGraph> graph_;
    bool initialising_ = false;
    std::shared_ptr<CGraphSettings> settings_;
    float setRate_ = 0;
    std::int32_t dT_ = 0;
    float xPosition_ = 0;
    bool showLimits_ = false;
    bool autoX_ = true;
    bool autoY_ = true;
    bool upperEnabled_ = false;
    bool lowerEnabled_ = false;
    float upperValue_ = 0;
    float lowerValue_ = 0;
};

}  // namespace dravo
