#pragma once

#include <QMenu>

namespace tavra::window {

// File, Open recent: the last documents opened or saved, newest first, kept in host.ini.
class RecentMenu : public QMenu {
    Q_OBJECT
public:
    explicit RecentMenu(QWidget* parent = nullptr);
    // Puts `path` first in the list.
    static void Add(const QString& path);

signals:
    void OpenRequested(const QString& path);

private:
    void Fill();
};

}  // namespace tavra::window
