/*
 * Decides whether a save may go ahead, testing the conditions from the firmest to the mildest. A
 * file open in another window or held by another writer is refused with a message and no choice; a
 * file changed on disk is put to the technician. Nothing is written here: the caller acts on the
 * returned value.
 */
#include "SaveCheck.h"

#include "WindowText.h"

#include "tavra/FileWrite.h"

#include <QDir>

namespace tavra::window {

SaveCheck CheckSave(const QString& absolute, bool openElsewhere, bool changedOnDisk) {
    const QString file = QDir::toNativeSeparators(absolute);
    if (openElsewhere) {
        host().messages().show(
            Tr("W2664::%%1 is open in another window. Save it there, or choose another name here.", {file}),
            QStringLiteral("tavra"), mb::OkOnly | mb::Exclamation);
        return SaveCheck::Refused;
    }
    // The call fills in pid, which the message shows so that the technician can tell which process
    // holds the file.
    if (qint64 pid = 0; HeldByAnotherWriter(absolute, &pid)) {
        // clang-format off
        host().messages().show(
            Tr("W2665::%%1 is being written by a test run (process %%2), which saves its measurements there when it ends. Choose another name, or save once the run has ended.", {file, QString::number(pid)}),
            QStringLiteral("tavra"), mb::OkOnly | mb::Exclamation);
        // clang-format on
        return SaveCheck::Refused;
    }
    if (!changedOnDisk) return SaveCheck::Go;
    // The values are the positions of the captions in the list below, so both must keep the same
    // order: the third button, Overwrite, is 2.
    enum { Reload, SaveElsewhere, Overwrite, Cancel };
    // clang-format off
    const int choice = host().messages().choose(
        Tr("W2770::%%1 was changed on disk since it was opened or saved here, perhaps by a test run that saved its results into it. Saving here would replace that version.\n\nReload shows that version here (the changes made here since are discarded).", {file}),
        {}, mb::Exclamation,
        {Tr("W2771::&Reload"), Tr("W2773::Save &as another file…"), Tr("W2774::&Overwrite"), Tr("W2775::Cancel")},
        Cancel, Cancel);
    // clang-format on
    switch (choice) {
        case Reload:
            return SaveCheck::Reload;
        case SaveElsewhere:
            return SaveCheck::SaveElsewhere;
        case Overwrite:
            // Overwriting needs no value of its own: for the caller it is an ordinary save.
            return SaveCheck::Go;
        // Cancel ends here, and so does an unexpected number, so the newer file is not replaced
        // without a clear answer.
        default:
            return SaveCheck::Refused;
    }
}

}  // namespace tavra::window
