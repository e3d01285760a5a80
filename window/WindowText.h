#pragma once

#include "tavra/Host.h"

#include <QLocale>
#include <QString>

namespace tavra::window {

// The window's texts come from the host's catalogue ("id::English text").
inline QString Tr(const char* reference, const QStringList& args = {}) {
    return GetText(QStringLiteral("Tavra"), QString::fromUtf8(reference), args);
}

// What a screen reader announces for a caption with an access key.
inline QString Plain(QString caption) {
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption;
}

// Dates and numbers as the window's language writes them.
inline QLocale UiLocale() {
    return host().language().Locale();
}

}  // namespace tavra::window
