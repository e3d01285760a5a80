#pragma once

#include "tavra/Host.h"

#include <QString>

namespace tavra::session {

// The session's texts come from the host's catalogue ("id::English text"), as the window's do.
inline QString Text(const char* reference, const QStringList& args = {}) {
    return GetText(QStringLiteral("Tavra"), QString::fromUtf8(reference), args);
}

}  // namespace tavra::session
