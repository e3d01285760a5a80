#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QTableWidget;

namespace tavra {
class ITestElement;
}

namespace tavra::window {

// The head of the Result tab: the verdict and the standard it was judged against, why a stored
// verdict does not stand, when and on which analyser the test was performed, every measurement
// with its limits and its own verdict, and a series test by test. The same judgement as the
// certificate's.
class ResultSummary : public QWidget {
    Q_OBJECT
public:
    explicit ResultSummary(QWidget* parent = nullptr);

    // Shows the result of `element` (nothing when it has none); `analyser` names the analyser it
    // was measured on, empty when unknown.
    void Show(const std::shared_ptr<ITestElement>& element, const QString& analyser);

    [[nodiscard]] QString VerdictText() const;
    [[nodiscard]] QTableWidget* Measurements() const { return measurements_; }
    [[nodiscard]] QTableWidget* Series() const { return series_; }

private:
    QLabel* verdict_ = nullptr;
    QLabel* standard_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* performed_ = nullptr;
    QTableWidget* measurements_ = nullptr;
    QLabel* seriesCaption_ = nullptr;
    QTableWidget* series_ = nullptr;
};

}  // namespace tavra::window
