// Any line from the analyser decodes without crashing, and a recognised one has its full layout.
#include "CDravoResult.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    dravo::CDravoResult r;
    const bool ok = r.Parse(line);
    const qsizetype n = r.Values().size();
    if (ok != (r.ResultType() != dravo::ertUndetermined)) std::abort();
    if (ok && n != 2 && n != 3 && n != 7 && n != 13) std::abort();
    return 0;
}
