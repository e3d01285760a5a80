#pragma once

#include "CObservationWindow.h"
#include "CPipelineBase.h"

#include <vector>

namespace dravo {

class CGraphScale;
class Chart;

// Draws the trumpet curves: per observation window that has been filled at least once, its
// largest (channel 0) and smallest (channel 1) percentage error against the window's length, and
// the overall percentage error as a line.
class CPipelineTrumpet : public CPipelineBase {
public:
    // One drawn window.
    struct WindowPoint {
        std::int32_t window = 0;  // 1-based, as the curve numbers them
        std::int32_t length = 0;  // seconds
        float min = 0;
        float max = 0;
    };
    // The windows of `curve` that the samples up to `iIndex` have filled at least once, inside
    // the curve's analysis range, shortest first. Windows that can never fill (shorter than one
    // interval) and windows without a percentage are left out.
    [[nodiscard]] static std::vector<WindowPoint> FilledWindows(const CTrumpetCurve& curve,
                                                                std::int32_t iIndex, std::int32_t dT);
    // The same into `points` (emptied first), reusing its storage.
    static void FilledWindows(const CTrumpetCurve& curve, std::int32_t iIndex, std::int32_t dT,
                              std::vector<WindowPoint>& points);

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
    [[nodiscard]] bool ShowsTrumpetCurve() const override { return true; }

    [[nodiscard]] std::int32_t LongestDrawnWindow() const { return longest_; }
    [[nodiscard]] float LowestMinimum() const { return lowest_; }
    [[nodiscard]] float HighestMaximum() const { return highest_; }

private:
    void ScaleYAutomatically() override;
    [[nodiscard]] double AutoXSpan() const override;

    std::int32_t longest_ = 0;
    float lowest_ = 0;
    float highest_ = 0;
    bool anyDrawn_ = false;
    // The chart point of each window (by window number - 1), -1 while not drawn, and the errors
    // it shows (a point is only touched when they change).
    std::vector<int> pointOf_;
    std::vector<WindowPoint> shown_;
    std::vector<WindowPoint> filled_;

    // Which windows the samples so far have filled at least once, inside the analysis range.
    struct FillBounds {
        FillBounds(const CTrumpetCurve& curve, std::int32_t iIndex, std::int32_t dT);
        // A window shorter than one interval never fills; one not yet filled once with available
        // samples waits.
        [[nodiscard]] bool Filled(const CObservationWindow& w) const {
            return w.Count() > 0 && static_cast<std::int64_t>(w.Count()) + start <= available &&
                   w.HasExtremes();
        }
        std::int32_t start = 0;
        std::int64_t available = 0;
    };  // kept between samples: no allocation per sample
};

}  // namespace dravo
