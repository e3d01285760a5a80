#pragma once

#include <QWidget>

#include <array>

class QToolButton;

namespace dravo {

// A bar of five scale buttons for one axis: zoom in (0), scroll one way (1), automatic scaling on
// or off (2), scroll the other way (3), zoom out (4). Button 2 toggles AutoScale and the pictures
// of all buttons between the automatic and the manual set; every click raises ScaleAction with
// the button's index, and clicks that arrive while one is being handled are ignored. Visible
// buttons line up without gaps, in index order.
class XGraphScale : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtons = 5;

    [[nodiscard]] bool AutoScale() const { return autoScale_; }
    void SetAutoScale(bool on);
    // Shows or hides a button and lines the bar up again.
    void EnableButton(int button, bool enabled);
    [[nodiscard]] bool ButtonEnabled(int button) const;
    [[nodiscard]] QToolButton* Button(int button) const;
    // Presses a button as a click would.
    void Click(int button);

signals:
    void ScaleAction(int egsAction);

protected:
    XGraphScale(Qt::Orientation orientation, const std::array<const char*, kButtons>& toolTips,
                QWidget* parent);
    void changeEvent(QEvent* event) override;

private:
    void Clicked(int button);
    void UpdatePictures();
    void LineUp();

    Qt::Orientation orientation_;
    std::array<QToolButton*, kButtons> buttons_{};
    std::array<bool, kButtons> enabled_{};
    std::array<const char*, kButtons> toolTips_{};
    bool autoScale_ = true;
    bool handling_ = false;
};

}  // namespace dravo
