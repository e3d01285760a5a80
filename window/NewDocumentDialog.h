#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>

#include "Templates.h"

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

    // Whether a dialog's search of the archive is still under way (a server that does not answer
    // keeps it to the archive's time-out): the program does not end normally under it.
    [[nodiscard]] static bool Searching();
    // Adds pump models to those offered (the archive's arrive from its own thread).
    void Know(const QList<QPair<QString, QString>>& models);

private:
    void FillModels();
    void Explain();
    void ExplainText();

    QList<templates::Entry> templates_;     // read once, as the dialog opened
    QList<QPair<QString, QString>> known_;  // manufacturer, model
    QSet<QString> seen_;
    QComboBox* manufacturer_ = nullptr;
    QComboBox* model_ = nullptr;
    QLabel* hint_ = nullptr;
    QString template_;
};

}  // namespace tavra::window
