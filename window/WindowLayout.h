#pragma once

class QSplitter;
class QWidget;

namespace tavra::window {

// The window's geometry and the positions of its two splitters (header above the body, the list of
// tests beside the selected test), kept in host.ini between sessions.
void SaveLayout(const QWidget& window, const QSplitter& main, const QSplitter& body);
void RestoreLayout(QWidget& window, QSplitter& main, QSplitter& body);

}  // namespace tavra::window
