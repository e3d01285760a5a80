#pragma once

#include "IGraphPipeline.h"

#include <QPointer>

namespace dravo {

class CGraphScale;
class Chart;

// What the flow and the trumpet pipeline share: the graph they draw into, the stored graph
// settings, and how the user's scale choices reach the chart and the settings.
class CPipelineBase : public IGraphPipeline {
public:
    void SetXScale(std::int32_t iMin, std::int32_t iSpan, bool fAutoScale) override;
    void SetYScale(double rMin, double rSpan, bool fAutoScale) override;
    // Time labels "hh:mm:ss" on the x axis of both graphs.
    QString GetXLabel(const QVariant& iXValue) override;

    [[nodiscard]] bool AutoX() const { return autoX_; }
    [[nodiscard]] bool AutoY() const { return autoY_; }

protected:
    [[nodiscard]] Chart& chart() const;
    [[nodiscard]] double Step() const { return dT_ >= 1 ? dT_ : 1; }
    // The scale of this graph in the stored settings (flow or trumpet).
    [[nodiscard]] CGraphScale& StoredScale() const;
    // Half the height given to a y range that would otherwise have none.
    [[nodiscard]] double YHalfWidth() const;
    // The x span that automatic scaling shows now.
    [[nodiscard]] virtual double AutoXSpan() const = 0;
    virtual void ScaleYAutomatically() = 0;
    // The stored scale put on the chart and the scale bars.
    void ApplyXScale(const CGraphScale& g);
    void ApplyYScale(const CGraphScale& g);

    QPointer<XGraph> graph_;
    bool initialising_ = false;
    std::shared_ptr<CGraphSettings> settings_;
    std::int32_t dT_ = 0;
    bool autoX_ = true;
    bool autoY_ = true;
};

}  // namespace dravo
