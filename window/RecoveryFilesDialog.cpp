/*
 * Lists the recovery copies that Left reports and lets the selected one be restored or deleted.
 * Rows are filled in the order of copies_, and the two button handlers use the current row as an
 * index into it, so the table and the list must change together, in Fill. Restoring is left to
 * whoever receives RestoreRequested; deleting is done here. Both read the list again afterwards.
 */
#include "RecoveryFilesDialog.h"

#include "PickTable.h"
#include "WindowText.h"

#include "tavra/Host.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavra::window {

RecoveryFilesDialog::RecoveryFilesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Plain(Tr("W2035::&Recovery files…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Tr("W2340::&Unsaved work left by windows that ended without saving:"), this);
    table_ = PickTable(Plain(label->text()), {Tr("W2341::Document"), Tr("W2342::Last written")}, this);
    label->setBuddy(table_);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(label);
    layout->addWidget(table_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restore = buttons->addButton(Tr("W2334::&Restore"), QDialogButtonBox::ActionRole);
    QPushButton* remove = buttons->addButton(Tr("W2343::De&lete"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(Tr("W2344::&Close"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {restore, remove, close})
        b->setAccessibleName(Plain(b->text()));
    connect(restore, &QPushButton::clicked, this, &RecoveryFilesDialog::RestoreSelected);
    connect(remove, &QPushButton::clicked, this, &RecoveryFilesDialog::DeleteSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Fill();
    resize(640, 300);
}

void RecoveryFilesDialog::Fill() {
    copies_ = session::recovery::Left();
    // Dropping the old rows first lets row numbers start at 0 again, in step with the new copies_.
    table_->setRowCount(0);
    for (const session::recovery::Copy& copy : copies_) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(copy.documentPath.isEmpty() ? Tr("W2300::Untitled")
                                                                                  : copy.documentPath));
        table_->setItem(row, 1, new QTableWidgetItem(host().language().DateText(copy.written)));
    }
    if (!copies_.isEmpty()) table_->selectRow(0);
}

void RecoveryFilesDialog::RestoreSelected() {
    const int row = table_->currentRow();
    // currentRow is -1 when nothing is selected, as with an empty table, and the click then does
    // nothing.
    if (row < 0 || row >= copies_.size()) return;
    // With a direct connection the receiver has finished when emit returns, so Fill then lists
    // what is still left. It must not run earlier: it replaces copies_, which holds the copy being
    // passed.
    emit RestoreRequested(copies_.at(row));
    Fill();
}

void RecoveryFilesDialog::DeleteSelected() {
    const int row = table_->currentRow();
    if (row < 0 || row >= copies_.size()) return;
    // The name comes from the table cell, not from documentPath, so a document that was never
    // saved is asked about as untitled.
    if (host().messages().show(Tr("W2345::Delete the unsaved work of \"%%1\"? It cannot be brought back.",
                                  {table_->item(row, 0)->text()}),
                               windowTitle(), mb::YesNo | mb::Question) != mb::AnswerYes)
        return;
    QFile::remove(copies_.at(row).file);
    Fill();
}

}  // namespace tavra::window
