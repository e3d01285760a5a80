#pragma once

#include <QString>

class QWidget;

namespace tavra {
class HostDocument;
}

namespace tavra::window {

// A test document's file for one of the window's named dialogs ("Open", "SaveAs", "Template"):
// the host's scripted answer for that dialog when there is one ("cancel" is its cancel button),
// else the technician's choice when someone is there to make it. Empty: cancelled.
QString ChooseDocumentFile(const QString& dialogName, const QString& caption, const QString& proposal,
                           bool save, QWidget* parent);

// The file a document is saved to, asked for in the SaveAs dialog; empty: cancelled.
QString ChooseFileToSave(const QString& proposal, QWidget* parent);

// The folder the next file dialog opens in: the last one a document was opened from or saved to
// (kept in host.ini), at first the home folder.
QString LastFolder();
// The folder of `path` becomes the last folder.
void RememberFolder(const QString& path);
// A file in the last folder for `document`, ending in `suffix`: named by the pump's serial (else
// asset) number and the document's title, so that each pump's document has a name of its own.
QString ProposedFile(const HostDocument* document, const QString& suffix);

}  // namespace tavra::window
