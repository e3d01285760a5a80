#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QKeyEvent;
class QMainWindow;
class QMenu;
class QWidget;

namespace tavra {
class IPlugIn;
}

namespace tavra::window {

class FittingToolBar;
class RecentMenu;
class WindowMenu;

// The document window's actions, each made once (caption, standard shortcut, icon, object name)
// and put in the menu bar, the tool bar and the list of tests. The window connects each to what it
// does and enables them. An action that opens a modal window carries a flag saying so.
class WindowActions {
public:
    // Makes the actions as children of `window` and fills its menu bar and tool bar. Add test
    // opens the test kinds of `plugIn` (none: null), each passed to `add` when chosen; the keys that
    // mean something else in a text field act on `list` only.
    WindowActions(QMainWindow* window, const std::shared_ptr<IPlugIn>& plugIn,
                  const std::function<void(int)>& add, QWidget* list);

    // Whether `action` opens a modal window: such an entry answers at once, and the window opens
    // from the event loop right after, never inside another window's test while it waits for the
    // analyser.
    [[nodiscard]] static bool OpensModalWindow(const QAction* action);
    // A key of the list pressed in a control of the window that has no use for it (not a text
    // field): the list's action runs, and true. False when the key is not one of them.
    bool TriggerListKey(QKeyEvent* event, QWidget* focus) const;

    QAction* newDocument = nullptr;
    QAction* newFromTemplate = nullptr;
    QAction* open = nullptr;
    QAction* save = nullptr;
    QAction* saveAs = nullptr;
    QAction* saveAsTemplate = nullptr;
    QAction* print = nullptr;
    QAction* newWindow = nullptr;
    QAction* closeWindow = nullptr;
    QAction* quit = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* addTest = nullptr;
    QAction* duplicate = nullptr;
    QAction* remove = nullptr;
    QAction* moveUp = nullptr;
    QAction* moveDown = nullptr;
    QAction* rename = nullptr;
    QAction* perform = nullptr;
    QAction* performAll = nullptr;
    QAction* ports = nullptr;
    QAction* analysers = nullptr;
    QAction* preferences = nullptr;
    QAction* recoveryFiles = nullptr;
    QAction* history = nullptr;
    QAction* help = nullptr;
    QAction* about = nullptr;

    QMenu* addMenu = nullptr;
    RecentMenu* recent = nullptr;
    WindowMenu* windowMenu = nullptr;
    FittingToolBar* toolBar = nullptr;
    // Insert, Delete, F2 and Alt+Up/Down: the list's own keys.
    QList<QAction*> listActions;

private:
    enum class Opens { InPlace, ModalWindow };
    QAction* Make(const char* objectName, const char* text, const QKeySequence& shortcut = {},
                  Opens opens = Opens::InPlace);

    QMainWindow* window_;
};

}  // namespace tavra::window
