#pragma once

#include <QWidget>

class QToolButton;

namespace dravo {

// A pair of small arrow buttons stacked beside a text box; the owner does the stepping.
class XUpDown : public QWidget {
    Q_OBJECT
public:
    explicit XUpDown(const QString& accessibleName, QWidget* parent = nullptr);
    // Names the pair and its two buttons after the value they step, through the catalogue.
    void SetAccessibleCaption(const QString& caption);
    [[nodiscard]] QToolButton* UpButton() const { return up_; }
    [[nodiscard]] QToolButton* DownButton() const { return down_; }

signals:
    void Up();
    void Down();

private:
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

}  // namespace dravo
