#pragma once

#include <QSize>

class QMainWindow;
class QScreen;
class QSplitter;
class QWidget;

namespace tavra::window {

// The document window's central layout: the header above the body, and in the body the list of
// tests beside the selected test. Its geometry and both splitters' positions are kept in host.ini
// between sessions.
class WindowLayout {
public:
    WindowLayout(QMainWindow* window, QWidget* header, QWidget* list, QWidget* selected);

    void Save() const;
    // The geometry kept, else the opening size.
    void Restore();
    // 1280×800, or less where the screen's available area is smaller.
    [[nodiscard]] static QSize OpeningSize(const QScreen* screen);

private:
    QMainWindow* window_;
    QSplitter* main_ = nullptr;
    QSplitter* body_ = nullptr;
};

}  // namespace tavra::window
