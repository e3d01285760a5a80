/*
 * Hosts the control that the plug-in's setup object creates, and ties the dialog's buttons to that
 * object's saving and loading. The docked page holds the edits; accepting and rejecting both end
 * in done, which saves or reloads the settings before the page is unloaded. Apply does the same
 * saving while the dialog stays open.
 */
#include "PreferencesDialog.h"

#include "DockedDialog.h"
#include "WindowText.h"

#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavra::window {

PreferencesDialog::PreferencesDialog(const std::shared_ptr<ISetup>& setup, QWidget* parent)
    : QDialog(parent), setup_(setup) {
    setWindowTitle(Plain(Tr("W2031::P&references…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    page_ = new DockedDialog(windowTitle(), this);
    // Stays null when CreateDialog yields nothing; Dock is called even so, with the text for that
    // case.
    std::shared_ptr<IDialog> dialog;
    IgnoreErrors([&] { dialog = setup_->CreateDialog(); });
    page_->Dock(dialog, Tr("W2410::The plug-in has no preferences to set."));
    layout->addWidget(page_, 1);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    const QList<std::pair<QDialogButtonBox::StandardButton, QString>> captions{
        {QDialogButtonBox::Ok, Tr("W2411::OK")},
        {QDialogButtonBox::Cancel, Tr("W2404::Cancel")},
        {QDialogButtonBox::Apply, Tr("W2412::&Apply")}};
    for (const auto& [which, caption] : captions) {
        buttons->button(which)->setText(caption);
        buttons->button(which)->setAccessibleName(Plain(caption));
    }
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &PreferencesDialog::Apply);
    // Allows at least 560 by 420 for the page, plus 24 by 80 around it: a page of 700 by 300 opens
    // at 724 by 500.
    resize(page_->Page()->size().expandedTo(QSize(560, 420)) + QSize(24, 80));
}

PreferencesDialog::~PreferencesDialog() {
    // Covers a dialog destroyed without going through done; after done this is a second Unload.
    page_->Unload();
}

void PreferencesDialog::Apply() {
    IgnoreErrors([&] { setup_->RegSave(0, QString()); });
}

void PreferencesDialog::done(int result) {
    if (result == QDialog::Accepted) {
        Apply();
    } else {
        // What was edited but not applied is read back from where it is stored.
        IgnoreErrors([&] { setup_->RegLoad(0, QString()); });
    }
    page_->Unload();
    QDialog::done(result);
}

}  // namespace tavra::window
