#pragma once

#include <QString>

#include <cstdint>

namespace tavra {
class IReport;
class IReportDrawing;
}  // namespace tavra

namespace dravo {

class CGraphScale;
class CPrinterCoordinates;

// The page layout shared by the printed graphs: a shadowed white box with a title, the time axis,
// the value axis with its title, and the message shown instead of a curve. Lengths are twips of
// the report page.
class CPrintGraph {
public:
    virtual ~CPrintGraph() = default;

    // The data area of the box, set by DrawFrame.
    [[nodiscard]] std::int32_t PlotLeft() const { return plotLeft_; }
    [[nodiscard]] std::int32_t PlotTop() const { return plotTop_; }
    [[nodiscard]] std::int32_t PlotRight() const { return plotRight_; }
    [[nodiscard]] std::int32_t PlotBottom() const { return plotBottom_; }

protected:
    // The report's font of both graphs and the two line styles they draw with.
    static inline const QString kArial = QStringLiteral("Arial");
    static constexpr int kSolid = 0;
    static constexpr int kDotted = 2;
    CPrintGraph() = default;

    // Takes the report and its drawing surface; false when the report cannot draw.
    bool Begin(tavra::IReport* report);
    void DrawFrame();
    void DrawXAxis(const CPrinterCoordinates& coordinates);
    void DrawYAxis(const CPrinterCoordinates& coordinates);
    void DrawYTitle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    void DrawNoData();
    void SetReportFont(const QString& name, double size, bool bold, bool italic, int alignment);
    // Plain style and the print position below the box.
    void End();
    // The range to draw: the scale's, widened where it has no width (at least `minimumX` across,
    // `halfY` either side of a single value), turned round where it is reversed.
    static void PaperRange(const CGraphScale& scale, float minimumX, float halfY, float& xMin, float& yMin,
                           float& xMax, float& yMax);
    // A page coordinate from a computed one, halves to even.
    static std::int32_t Twips(double value);

    tavra::IReport* report_ = nullptr;
    tavra::IReportDrawing* drawing_ = nullptr;
    std::int32_t plotLeft_ = 0;
    std::int32_t plotTop_ = 0;
    std::int32_t plotRight_ = 0;
    std::int32_t plotBottom_ = 0;
    QString title_;
    QString unit_;
};

}  // namespace dravo
