/*
 * Arranges a document window as two nested splitters, the header above and the list beside the
 * selected test below, and carries their sizes from one run to the next through the host's
 * settings.
 */
#include "WindowLayout.h"

#include "WindowText.h"

#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

namespace tavra::window {

WindowLayout::WindowLayout(QMainWindow* window, QWidget* header, QWidget* list, QWidget* selected)
    : window_(window) {
    body_ = new QSplitter(Qt::Horizontal, window);
    body_->setObjectName(QStringLiteral("Body"));
    body_->addWidget(list);
    body_->addWidget(selected);
    // Extra width is shared 2 to 5 between list and test; extra height goes to the body alone, as
    // the header keeps a factor of 0.
    body_->setStretchFactor(0, 2);
    body_->setStretchFactor(1, 5);
    body_->setChildrenCollapsible(false);
    main_ = new QSplitter(Qt::Vertical, window);
    main_->setObjectName(QStringLiteral("Main"));
    main_->addWidget(header);
    main_->addWidget(body_);
    main_->setStretchFactor(1, 1);
    main_->setChildrenCollapsible(false);
    window->setCentralWidget(main_);
}

QSize WindowLayout::OpeningSize(const QScreen* screen) {
    const QSize wanted(1280, 800);
    // On a screen with 1366 × 768 available, 1350 × 720 remain and the window opens at 1280 × 720.
    if (!screen) return wanted;
    // The frame is the window manager's and unknown before the window is shown: room is kept for a
    // title bar and borders, so that the status bar stays on the screen.
    return wanted.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
}

void WindowLayout::Save() const {
    // The states are binary, so they are stored as Base64 text; Restore must decode the same keys
    // in the same way.
    host().setSetting(QStringLiteral("WindowGeometry"),
                      QString::fromLatin1(window_->saveGeometry().toBase64()));
    host().setSetting(QStringLiteral("MainSplitter"), QString::fromLatin1(main_->saveState().toBase64()));
    host().setSetting(QStringLiteral("BodySplitter"), QString::fromLatin1(body_->saveState().toBase64()));
}

void WindowLayout::Restore() {
    const auto bytes = [](const QString& key) {
        return QByteArray::fromBase64(host().setting(key).toLatin1());
    };
    const QByteArray g = bytes(QStringLiteral("WindowGeometry"));
    // A missing geometry and one Qt refuses both end in the opening size.
    if (g.isEmpty() || !window_->restoreGeometry(g)) window_->resize(OpeningSize(window_->screen()));
    if (const QByteArray s = bytes(QStringLiteral("MainSplitter")); !s.isEmpty()) main_->restoreState(s);
    if (const QByteArray s = bytes(QStringLiteral("BodySplitter")); !s.isEmpty()) {
        body_->restoreState(s);
    } else {
        // Together 1280, the wanted opening width; in a narrower window the splitter scales them.
        body_->setSizes({460, 820});
    }
}

}  // namespace tavra::window
