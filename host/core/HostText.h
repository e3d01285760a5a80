#pragma once

#include "tavra/Host.h"

#include <QString>
#include <QStringList>

namespace tavra {

// The host's own name: the source of the errors it raises and the module of its texts in the
// language catalogue.
inline const QString kSource = QStringLiteral("Tavra");
inline const QString kModule = kSource;

// One of the host's own texts in the chosen language.
inline QString Text(const char* reference, const QStringList& args = {}) {
    return GetText(kModule, QString::fromUtf8(reference), args);
}

}  // namespace tavra
