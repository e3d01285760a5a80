#include "WindowMenu.h"

#include "WindowText.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>

namespace tavra::window {

namespace {

// Every window that has a Window menu, in the order they were made.
QList<QPointer<QMainWindow>>& Made() {
    static QList<QPointer<QMainWindow>> windows;
    return windows;
}

void Bring(QMainWindow* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

WindowMenu::WindowMenu(QMainWindow* window) : QMenu(Tr("W2954::Open win&dows"), window), window_(window) {
    setObjectName(QStringLiteral("WindowMenu"));
    Made().removeAll(nullptr);
    Made() << window;
    next = new QAction(Tr("W2955::&Next window"), window);
    next->setObjectName(QStringLiteral("NextWindow"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    previous = new QAction(Tr("W2956::&Previous window"), window);
    previous->setObjectName(QStringLiteral("PreviousWindow"));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    for (QAction* a : {next, previous}) {
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
    }
    connect(next, &QAction::triggered, this, [this] { Step(window_, +1); });
    connect(previous, &QAction::triggered, this, [this] { Step(window_, -1); });
    connect(this, &QMenu::aboutToShow, this, &WindowMenu::Fill);
    Fill();
}

QList<QMainWindow*> WindowMenu::OpenWindows() {
    QList<QMainWindow*> open;
    for (const QPointer<QMainWindow>& w : Made())
        if (w && w->isVisible()) open << w.data();
    return open;
}

QMainWindow* WindowMenu::Step(QMainWindow* from, int step) {
    const QList<QMainWindow*> open = OpenWindows();
    if (open.size() < 2) return nullptr;
    const qsizetype at = std::max<qsizetype>(0, open.indexOf(from));
    const qsizetype size = open.size();
    QMainWindow* to = open.at(((at + step) % size + size) % size);
    Bring(to);
    return to;
}

void WindowMenu::Fill() {
    clear();
    addActions({next, previous});
    addSeparator();
    int n = 0;
    for (QMainWindow* w : OpenWindows()) {
        ++n;
        // The first nine are reached by their number.
        const QString number = n <= 9 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n);
        QString title = w->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = addAction(number + title);
        entry->setCheckable(true);
        entry->setChecked(w == window_);
        QPointer<QMainWindow> target(w);
        connect(entry, &QAction::triggered, this, [target] {
            if (target) Bring(target);
        });
    }
}

}  // namespace tavra::window
