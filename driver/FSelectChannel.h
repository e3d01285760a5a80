#pragma once

#include <QDialog>

class QPushButton;

namespace dravo {

// Asks which channel of a two-channel analyser to use: button "1" (or key 1) for the first,
// "2" (or key 2) for the second; closing the window chooses none (-1).
class FSelectChannel : public QDialog {
    Q_OBJECT
public:
    explicit FSelectChannel(QWidget* parent = nullptr);

    // Shows the dialog modally, above all other windows, and returns 0, 1 or -1.
    int SelectChannel();
    [[nodiscard]] int Selection() const { return selection_; }

    QPushButton* cmdFirst = nullptr;
    QPushButton* cmdSecond = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(int channel);
    int selection_ = -1;
};

}  // namespace dravo
