#pragma once

#include <QString>

namespace tavra::window {

// A message on the desktop for a technician who is not looking at the window: the freedesktop
// notification service on the session bus. Nothing happens when no such service runs, and the call
// never waits for it.
void NotifyDesktop(const QString& summary, const QString& body);

}  // namespace tavra::window
