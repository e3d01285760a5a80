#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;

namespace dravo {

// One legend entry of the graph: a check box, a key in the line's colour and a caption. A click on
// the caption or anywhere on the entry toggles the check box, which raises Click.
class XGraphLegend : public QWidget {
    Q_OBJECT
public:
    explicit XGraphLegend(QWidget* parent = nullptr);

    [[nodiscard]] QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);
    [[nodiscard]] QColor ForeColor() const { return foreColor_; }
    void SetForeColor(const QColor& color);
    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString& caption);
    // The check box: 0 or 1.
    [[nodiscard]] std::int16_t Value() const;
    void SetValue(std::int16_t value);
    // Whether the entry is in use; an entry not in use takes no room in the legend row.
    [[nodiscard]] bool Visible() const { return inUse_; }
    void SetVisible(bool visible);
    // The widget itself shown or hidden by the owner's layout.
    void SetShown(bool shown) { QWidget::setVisible(shown); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QCheckBox* CheckBox() const { return check_; }

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyColors();

    QCheckBox* check_ = nullptr;
    QLabel* caption_ = nullptr;
    QColor backColor_{64, 64, 64};
    QColor foreColor_{255, 255, 255};
    bool inUse_ = true;
};

}  // namespace dravo
