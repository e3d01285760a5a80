#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace tavra::window {

// Where the PDF report goes and whether it carries the graphs.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(const QString& proposal, QWidget* parent = nullptr);
    [[nodiscard]] QString Path() const;
    [[nodiscard]] bool IncludeGraphs() const;
    [[nodiscard]] QLineEdit* PathField() const { return path_; }
    [[nodiscard]] QCheckBox* GraphsBox() const { return graphs_; }

private:
    QLineEdit* path_ = nullptr;
    QCheckBox* graphs_ = nullptr;
};

}  // namespace tavra::window
