#include "RecoveryOffer.h"

#include "StatusLook.h"
#include "WindowText.h"

#include "tavra/HostDocument.h"
#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QFile>

namespace tavra::window {

void RecoveryOffer::Offer(const QString& onlyFor, const std::function<void(const recovery::Copy&)>& restore) {
    for (const recovery::Copy& copy : recovery::Left()) {
        if (!onlyFor.isEmpty() && copy.documentPath != onlyFor) continue;
        if (offered_.contains(copy.file)) continue;
        offered_.insert(copy.file);
        // What the copy holds, as the technician knows the document.
        HostDocument probe;
        HostLog log;
        try {
            probe.Load(copy.file, log);
        } catch (const std::exception& e) {
            SayUnreadable(copy.file, ErrorText(e), recovery::SetAside(copy.file));
            continue;
        }
        QStringList tests;
        for (const auto& element : probe.Elements())
            tests << QStringLiteral("  %1: %2").arg(element->Info()->Name(), LookOf(element).text);
        const QString name = copy.documentPath.isEmpty() ? Tr("W2300::Untitled") : copy.documentPath;
        const QString text = Tr("W2331::tavra ended without saving \"%%1\".\nLast written: %%2\nTests:\n%%3",
                                {name, host().language().DateText(copy.written),
                                 tests.isEmpty() ? Tr("W2332::  (none)") : tests.join(QLatin1Char('\n'))});
        switch (Ask(text)) {
            case Answer::Restore:
                restore(copy);
                break;
            case Answer::Discard:
                QFile::remove(copy.file);
                break;
            case Answer::Later:
                break;
        }
    }
}

RecoveryOffer::Answer RecoveryOffer::Ask(const QString& text) {
    // A scripted run names the button; unattended, nothing is decided for the technician.
    if (const auto scripted = host().dialogs().answer(QStringLiteral("Recovery"))) {
        if (*scripted == QLatin1String("Restore")) return Answer::Restore;
        if (*scripted == QLatin1String("Discard")) return Answer::Discard;
        return Answer::Later;
    }
    if (host().messages().mode() != InteractionMode::Gui) return Answer::Later;
    const int pressed =
        host().messages().choose(text, Tr("W2333::Recover unsaved work"), mb::Question,
                                 {Tr("W2334::&Restore"), Tr("W2335::&Discard"), Tr("W2336::&Later")}, 0, 2);
    return pressed == 0 ? Answer::Restore : pressed == 1 ? Answer::Discard : Answer::Later;
}

void RecoveryOffer::SayUnreadable(const QString& file, const QString& error, const QString& aside) {
    host().messages().show(
        Tr("W2330::The recovery file %%1 cannot be read: %%2\nIt is kept as %%3.", {file, error, aside}),
        QStringLiteral("tavra"), mb::OkOnly | mb::Exclamation);
}

}  // namespace tavra::window
