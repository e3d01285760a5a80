#pragma once

#include "tavra/Host.h"
#include "tavra/Language.h"

#include <QLocale>
#include <QString>

namespace tavra::window {

// The window's texts come from the host's catalogue ("id::English text").
inline QString Tr(const char* reference, const QStringList& args = {}) {
    return GetText(QStringLiteral("Tavra"), QString::fromUtf8(reference), args);
}

// Dates and numbers as the window's language writes them.
inline QLocale UiLocale() {
    return host().language().Locale();
}

}  // namespace tavra::window
