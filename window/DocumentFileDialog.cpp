#include "DocumentFileDialog.h"

#include "WindowText.h"

#include <QFileDialog>

namespace tavra::window {

QString ChooseDocumentFile(const QString& dialogName, const QString& caption, const QString& proposal,
                           bool save, QWidget* parent) {
    if (const auto answer = host().dialogs().answer(dialogName))
        return answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0 ? QString() : *answer;
    if (host().messages().mode() != InteractionMode::Gui) return {};
    QFileDialog dialog(parent, caption, proposal, Tr("W2320::Test documents (*.xml);;All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace tavra::window
