/*
 * Finds out which file a document is opened from or saved to, and proposes a name for it.
 * ChooseDocumentFile does the asking, and ChooseFileToSave calls it with the save dialog's
 * settings. ProposedFile builds on LastFolder, which reads the setting that RememberFolder writes.
 */
#include "DocumentFileDialog.h"

#include "WindowStatus.h"
#include "WindowText.h"

#include "tavra/HostDocument.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavra::window {

QString ChooseDocumentFile(const QString& dialogName, const QString& caption, const QString& proposal,
                           bool save, QWidget* parent) {
    // Looked up before the mode is checked, so a scripted answer also works with nobody at the
    // screen.
    if (const auto answer = host().dialogs().answer(dialogName))
        return answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0 ? QString() : *answer;
    // Outside Gui mode a modal dialog would wait for someone to close it, so this counts as
    // cancelled.
    if (host().messages().mode() != InteractionMode::Gui) return {};
    QFileDialog dialog(parent, caption, proposal, Tr("W2320::Test documents (*.xml);;All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an ending gets one: flow becomes flow.xml.
    if (save) dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString ChooseFileToSave(const QString& proposal, QWidget* parent) {
    return ChooseDocumentFile(QStringLiteral("SaveAs"), Tr("W2321::Save the test document"), proposal, true,
                              parent);
}

QString LastFolder() {
    return host().setting(QStringLiteral("LastFolder"), QDir::homePath());
}

void RememberFolder(const QString& path) {
    host().setSetting(QStringLiteral("LastFolder"), QFileInfo(path).absolutePath());
}

QString ProposedFile(const HostDocument* document, const QString& suffix) {
    QStringList parts;
    if (document) parts << WindowStatus::PumpOf(*document) << document->title.trimmed();
    // Empty parts would leave stray blanks in the joined name.
    parts.removeAll(QString());
    QString name = parts.isEmpty() ? Tr("W2300::Untitled") : parts.join(QLatin1Char(' '));
    // Nothing that would make it a path, or that a shared folder refuses.
    static const QRegularExpression refused(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    // Done before the folder is added: a title of Flow 3/4 becomes Flow 3-4 and does not name a
    // subfolder. The suffix is added afterwards, unchanged.
    name.replace(refused, QStringLiteral("-"));
    return QDir(LastFolder()).filePath(name + suffix);
}

}  // namespace tavra::window
