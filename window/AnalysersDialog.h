#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace tavra::window {

// The analysers' calibrations: when each was last calibrated and when it is due, as certificates
// print them, and below every calibration of the analyser chosen. A row chosen fills the fields;
// Record adds what the fields say to that analyser's history.
class AnalysersDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnalysersDialog(QWidget* parent = nullptr);
    [[nodiscard]] QTableWidget* Table() const { return table_; }
    [[nodiscard]] QListWidget* History() const { return history_; }
    // The table afresh from the calibration book, with analyser `select` chosen.
    void Fill(const QString& select = {});
    void ShowHistory(const QString& serial);
    // Records the serial number and dates typed; false (and said) when they are not complete.
    bool Record();

private:
    QTableWidget* table_ = nullptr;
    QListWidget* history_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QDateEdit* calibrated_ = nullptr;
    QDateEdit* due_ = nullptr;
};

}  // namespace tavra::window
