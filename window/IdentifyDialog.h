#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavra::window {

// Asked before a document's first test when its certificate could not name the pump (no serial or
// asset number) or who tested it: measuring first and finding out at the printer wastes the test.
class IdentifyDialog : public QDialog {
    Q_OBJECT
public:
    IdentifyDialog(const QString& serial, const QString& asset, const QString& technician,
                   QWidget* parent = nullptr);

    [[nodiscard]] QString Serial() const;
    [[nodiscard]] QString Asset() const;
    [[nodiscard]] QString Technician() const;
    [[nodiscard]] QPushButton* OkButton() const { return ok_; }

private:
    void Check();

    QLineEdit* serial_ = nullptr;
    QLineEdit* asset_ = nullptr;
    QLineEdit* technician_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tavra::window
