#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace tavra::window {

// The analysers' calibrations: when each was last calibrated and when it is due, as certificates
// print them. A row chosen fills the fields; Record stores what the fields say.
class AnalysersDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnalysersDialog(QWidget* parent = nullptr);
    [[nodiscard]] QTableWidget* Table() const { return table_; }
    void Fill();
    // Records the serial number and dates typed; false (and said) when they are not complete.
    bool Record();

private:
    QTableWidget* table_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QDateEdit* calibrated_ = nullptr;
    QDateEdit* due_ = nullptr;
};

}  // namespace tavra::window
