/*
 * Hooks into the end of a test and, if neither of its windows is active a moment later, marks the
 * document window and sends a desktop notice.
 */
#include "UnwatchedNotice.h"

#include "DesktopNotice.h"
#include "WindowText.h"

#include "tavra/TestGuide.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace tavra::window {

namespace {

void TellIfUnwatched(XTgToolbar* toolbar) {
    QWidget* guide = toolbar->window();
    auto* owner = guide ? qobject_cast<QMainWindow*>(guide->parentWidget()) : nullptr;
    if (!owner) return;
    QWidget* active = QApplication::activeWindow();
    // No active window at all means another application is in front, which counts as unwatched, as
    // does any further window of this process.
    if (active && (active == guide || active == owner)) return;
    QApplication::alert(owner);
    const QString how =
        toolbar->StatusText().isEmpty() ? Tr("W2371::The test has ended.") : toolbar->StatusText();
    NotifyDesktop(Tr("W2370::tavra: %%1", {guide->windowTitle()}),
                  owner->windowTitle() + QLatin1Char('\n') + how);
}

}  // namespace

void TellWhenTestsEndUnwatched() {
    if (XTgToolbar::OnTestEnded()) return;
    // With the toolbar as the timer's context, the call is dropped if the toolbar is destroyed
    // during the wait.
    XTgToolbar::OnTestEnded() = [](XTgToolbar* toolbar) {
        // The guide says how the test ended right after: read then.
        QTimer::singleShot(300, toolbar, [toolbar] { TellIfUnwatched(toolbar); });
    };
}

}  // namespace tavra::window
