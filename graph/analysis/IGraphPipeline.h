#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <span>

namespace tavra {
class ILimit;
}

namespace dravo {

class CGraphSettings;
class CTrumpetCurve;
class XGraph;

// Turns a flow sample array's events and the user's scale actions into chart operations. A graph
// control creates one for its graph type and attaches it to the array it shows.
class IGraphPipeline {
public:
    virtual ~IGraphPipeline() = default;

    virtual void Initialize(XGraph* xgrGraph) = 0;
    virtual void Clear() = 0;
    virtual void DrawValue(std::span<const float> arBuffer, std::int32_t iIndex,
                           const CTrumpetCurve* ctcCurve) = 0;
    // Draws samples 0 .. iCount (iCount is the last index).
    virtual void DrawBuffer(std::span<const float> arBuffer, std::int32_t iCount) = 0;
    virtual void SetLimit(const std::shared_ptr<tavra::ILimit>& ilm, float rSetRate) = 0;
    virtual void SetOverallPctError(float rError) = 0;
    virtual void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                                  std::int32_t iInterval, std::int32_t iLength) = 0;
    virtual void SetXScale(std::int32_t iMin, std::int32_t iSpan, bool fAutoScale) = 0;
    virtual void SetYScale(double rMin, double rSpan, bool fAutoScale) = 0;
    virtual QString GetXLabel(const QVariant& iXValue) = 0;
    virtual void LegendChange(std::int32_t iLegendIdx, bool fValue) = 0;

    // Library-internal: true for the trumpet pipeline, which is redrawn whole after the array
    // recalculates its curve; the flow pipeline is left alone.
    [[nodiscard]] virtual bool ShowsTrumpetCurve() const { return false; }
};

}  // namespace dravo
