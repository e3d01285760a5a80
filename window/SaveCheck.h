#pragma once

#include <QString>

namespace tavra::window {

// What is to happen to a save into the file at `absolute`.
enum class SaveCheck {
    Go,             // write it
    Refused,        // said why; nothing written
    Reload,         // the technician takes the newer file instead
    SaveElsewhere,  // the technician chooses another file
};

// A file open in another window (`openElsewhere`) is refused: whichever saved last would silently
// undo the other's work. So is one a test run is writing. A file written since it was read or saved
// here (`changedOnDisk`, a test run saved its results into it) is asked about: saving would
// replace the newer file without a word.
[[nodiscard]] SaveCheck CheckSave(const QString& absolute, bool openElsewhere, bool changedOnDisk);

}  // namespace tavra::window
