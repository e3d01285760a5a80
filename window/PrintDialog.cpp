/*
 * Asks for the file name and the choice of graphs, and leaves the printing to the caller, who can
 * read both through Path and IncludeGraphs. The line edit holds the one copy of the path: the
 * proposal starts it, typing or the file browser changes it, and each change decides whether Print
 * is enabled. Path completes the name only as it is read.
 */
#include "PrintDialog.h"

#include "WindowText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavra::window {

PrintDialog::PrintDialog(const QString& proposal, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Plain(Tr("W2016::&Print to PDF…")));
    setAccessibleName(windowTitle());
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(Tr("W2400::&File:"), this);
    path_ = new QLineEdit(proposal, this);
    path_->setAccessibleName(Plain(label->text()));
    path_->setMinimumWidth(420);
    label->setBuddy(path_);
    auto* browse = new QPushButton(Tr("W2401::&Browse…"), this);
    browse->setAccessibleName(Plain(browse->text()));
    graphs_ = new QCheckBox(Tr("W2402::Include &graphs"), this);
    graphs_->setAccessibleName(Plain(graphs_->text()));
    graphs_->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr("W2403::&Print"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(Plain(Tr("W2403::&Print")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr("W2404::Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(Tr("W2404::Cancel"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(path_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(graphs_, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 3);
    // textChanged does not fire for the proposal given to the constructor, so with an empty one
    // the button starts enabled; this check keeps the dialog open then.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!path_->text().trimmed().isEmpty()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(path_, &QLineEdit::textChanged, this, [buttons](const QString& text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, windowTitle(), path_->text(), Tr("W2405::PDF files (*.pdf)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        // Cancelling the file browser leaves the path as it was.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path_->setText(dialog.selectedFiles().constFirst());
    });
}

QString PrintDialog::Path() const {
    QString path = path_->text().trimmed();
    // A suffix already there is kept: pump gives pump.pdf, while pump.v2 has the suffix v2 and
    // stays as it is. Empty input stays empty rather than becoming .pdf.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    return path;
}

bool PrintDialog::IncludeGraphs() const {
    return graphs_->isChecked();
}

}  // namespace tavra::window
