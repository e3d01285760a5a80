#pragma once

#include "Recovery.h"

#include <QDialog>

class QTableWidget;

namespace tavra::window {

// The recovery copies no window holds (left by a crash, or kept for later): restore or delete.
class RecoveryFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecoveryFilesDialog(QWidget* parent = nullptr);
    [[nodiscard]] QTableWidget* Table() const { return table_; }
    void Fill();
    void RestoreSelected();
    void DeleteSelected();

signals:
    void RestoreRequested(const tavra::session::recovery::Copy& copy);

private:
    QTableWidget* table_ = nullptr;
    QList<session::recovery::Copy> copies_;
};

}  // namespace tavra::window
