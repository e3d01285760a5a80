#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

class QComboBox;
class QLabel;

namespace tavra::window {

// File, New: which pump is to be tested. Manufacturer and model are completed from the template
// library and the archive's history; a model with a template starts from its sequence.
class NewDocumentDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewDocumentDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString Manufacturer() const;
    [[nodiscard]] QString Model() const;
    // The template the new document starts from; empty: none for this model.
    [[nodiscard]] QString TemplatePath() const { return template_; }
    [[nodiscard]] QComboBox* ManufacturerField() const { return manufacturer_; }
    [[nodiscard]] QComboBox* ModelField() const { return model_; }
    [[nodiscard]] QString Hint() const;

private:
    void FillModels();
    void Explain();

    QList<QPair<QString, QString>> known_;  // manufacturer, model
    QComboBox* manufacturer_ = nullptr;
    QComboBox* model_ = nullptr;
    QLabel* hint_ = nullptr;
    QString template_;
};

}  // namespace tavra::window
