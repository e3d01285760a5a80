#pragma once

#include <QWidget>

class QLabel;

namespace dravo {

class CDravoResult;

// The live panel of an occlusion test: the analyser's elapsed time and the pressure.
class XTempResultsOccl : public QWidget {
    Q_OBJECT
public:
    explicit XTempResultsOccl(QWidget* parent = nullptr);

    void DisplayResults(const CDravoResult& record);
    void Initialize(const QString& pressureUnitName);

    [[nodiscard]] QString ElapsedText() const;
    [[nodiscard]] QString PressureText() const;
    [[nodiscard]] QString PressureUnitText() const;

private:
    void showPressure(const QString& text);

    QLabel* lblTimeElapsed_ = nullptr;
    QLabel* lblPressure_ = nullptr;
    QLabel* lblPressureUnit_ = nullptr;
};

}  // namespace dravo
