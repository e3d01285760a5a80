#pragma once

#include "DriverTypes.h"
#include "MUtils.h"

#include "tavra/Host.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace dravo {

// The plug-in's name (the driver's `kModule`) as the module of its texts in the language catalogue
// and as the source of the errors it raises.
static_assert(std::string_view(kModule) == MUtils::kPlugInName);
inline QString Module() {
    return QLatin1String(kModule);
}

// One of the plug-in's own texts in the chosen language.
inline QString Text(const char* reference, const QStringList& args = {}) {
    return tavra::GetText(Module(), QLatin1String(reference), args);
}

}  // namespace dravo
