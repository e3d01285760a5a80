// Whatever a user types as time spans or range: a status, never a crash, a hang or a huge expansion.
#include "CTrumpetCurveRange.h"
#include "CTrumpetCurveSetting.h"
#include "tavra/Host.h"

#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir home;
    static bool once = (tavra::host().setHome(home.path()), true);
    (void)once;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (auto unit : {dravo::etu_dT, dravo::etu_Minutes, dravo::etu_HHMM}) {
        dravo::CTrumpetCurveSetting s;
        s.SetUnit(unit);
        if (s.Parse(text) == dravo::epsSuccess) {
            if (s.SpanList().size() > dravo::CTrumpetCurveSetting::kMaxSpanCount) std::abort();
        }
        dravo::CTrumpetCurveRange r;
        r.Parse(unit, text);
        (void)r.RangeString();
        if (!r.IsEmpty()) (void)r.IsApplicable(100, 5);
    }
    tavra::host().errors().clear();
    return 0;
}
