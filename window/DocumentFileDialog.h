#pragma once

#include <QString>

class QWidget;

namespace tavra::window {

// A test document's file for one of the window's named dialogs ("Open", "SaveAs", "Template"):
// the host's scripted answer for that dialog when there is one ("cancel" is its cancel button),
// else the technician's choice when someone is there to make it. Empty: cancelled.
QString ChooseDocumentFile(const QString& dialogName, const QString& caption, const QString& proposal,
                           bool save, QWidget* parent);

}  // namespace tavra::window
