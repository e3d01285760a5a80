#pragma once

#include <cstdint>

namespace tavra {
class IReportDrawing;
}

namespace dravo {

// Passes the lines of a curve drawn from left to right on to the report, merging what lands in one
// page column: the vertical parts there become one line from their lowest to their highest point,
// and a horizontal line that continues the previous one at the same height extends it. What is
// inked stays the same, but a curve of many more samples than the page has columns costs a few
// lines per column instead of two per sample.
class CColumnMerger {
public:
    explicit CColumnMerger(tavra::IReportDrawing& drawing) : drawing_(drawing) {}
    ~CColumnMerger();
    CColumnMerger(const CColumnMerger&) = delete;
    CColumnMerger& operator=(const CColumnMerger&) = delete;

    void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Draws what is held back; also done when the merger ends.
    void Flush();

private:
    void FlushColumn();
    void FlushRow();

    tavra::IReportDrawing& drawing_;
    bool haveColumn_ = false;
    std::int32_t columnX_ = 0;
    std::int32_t columnTop_ = 0;
    std::int32_t columnBottom_ = 0;
    bool haveRow_ = false;
    std::int32_t rowY_ = 0;
    std::int32_t rowX1_ = 0;
    std::int32_t rowX2_ = 0;
};

}  // namespace dravo
