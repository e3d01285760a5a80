#pragma once

#include <QMenu>

class QMainWindow;

namespace tavra::window {

// The Window menu: every document window open in this process by its title, the one it belongs to
// checked, and keys to go to the next and the previous one, so that a technician testing two pumps
// moves between them without the mouse.
class WindowMenu : public QMenu {
    Q_OBJECT
public:
    explicit WindowMenu(QMainWindow* window);

    // The document windows open now, in the order they were opened.
    [[nodiscard]] static QList<QMainWindow*> OpenWindows();
    // Brings the window `step` places after (before, when negative) `from` to the front; the one
    // brought, or null when no other window is open.
    static QMainWindow* Step(QMainWindow* from, int step);

    QAction* next = nullptr;
    QAction* previous = nullptr;

private:
    // Lists the open windows; on every opening of the menu.
    void Fill();

    QMainWindow* window_;
};

}  // namespace tavra::window
