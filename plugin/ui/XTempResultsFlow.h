#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QFrame;

namespace dravo {

class CDravoResult;

// The live panel of a flow test: the test clock (elapsed, remaining) and the latest mean flow,
// cumulative volume and pressure of the analyser's intermediate records. Laid out in twips on a
// dark background; keeps no history.
class XTempResultsFlow : public QWidget {
    Q_OBJECT
public:
    explicit XTempResultsFlow(QWidget* parent = nullptr);
    ~XTempResultsFlow() override;

    void AdjustTime(std::int32_t seconds);
    void InitTimeIndicators(std::int32_t testTime, std::int32_t delayTime);
    void DisplayResults(const CDravoResult& record);
    void Initialize(const QString& pressureUnitName);

    // Shown texts, for the window and for tests.
    [[nodiscard]] QString ElapsedText() const;
    [[nodiscard]] QString RemainingText() const;
    [[nodiscard]] QString MeanFlowText() const;
    [[nodiscard]] QString CumulativeVolumeText() const;
    [[nodiscard]] QString PressureText() const;
    [[nodiscard]] QString PressureUnitText() const;
    [[nodiscard]] std::int32_t Elapsed() const { return elapsed_; }
    // Whether the value frames and unit labels are shown (the panel is wide enough).
    [[nodiscard]] bool FramesShown() const;

    void UpdateTimes(bool count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::int32_t testTime_ = 0;
    std::int32_t delayTime_ = 0;
    std::int32_t elapsed_ = 0;
    struct Labels;
    Labels* l_ = nullptr;  // the labels themselves are owned through Qt parenting
};

}  // namespace dravo
