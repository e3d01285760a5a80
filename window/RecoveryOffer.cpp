/*
 * Goes through the recovery copies left behind, loads each new one into a temporary document to
 * describe it, and asks what to do. Restoring is handed to the caller's function, discarding
 * deletes the file, and Later leaves it where it is. A copy that fails to load is set aside and
 * reported, and the loop goes on. SettleInterruptedRun is a separate step for the restored
 * document: it finds the interrupted run by the ID recorded for the copy.
 */
#include "RecoveryOffer.h"

#include "StatusLook.h"
#include "WindowText.h"

#include "tavra/HostDocument.h"
#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Limits.h"
#include "tavra/TestObjects.h"

#include <QFile>

namespace tavra::window {

namespace {

// The interrupted run a copy of a re-run holds beside the earlier result; null when none.
std::shared_ptr<ITestElement> InterruptedRun(const HostDocument& document, const recovery::Copy& copy) {
    const QString id = recovery::InterruptedRunOf(copy.file);
    if (id.isEmpty()) return nullptr;
    // An ID with no matching element gives null, the same as no recorded ID, so callers have a
    // single case to test.
    for (const auto& element : document.Elements())
        if (element->ID() == id) return element;
    return nullptr;
}

// How long the interrupted run measured: from its start to the last copy written of it.
QString MeasuredText(const ITestElement& run, const recovery::Copy& copy) {
    const auto result = run.Result();
    // Without a result, or with a start that is not an ISO date, the time stays invalid and the
    // length is given as 0 seconds.
    const QDateTime started =
        result ? QDateTime::fromString(result->PerformedStart(), Qt::ISODate) : QDateTime();
    // A start at 10:00:00 and a copy written at 10:02:30 give 150 seconds. A copy time before the
    // start, as after a clock change, would be negative and is raised to 0.
    const qint64 s = started.isValid() ? std::max<qint64>(0, started.secsTo(copy.written)) : 0;
    return LimitTimeText(static_cast<double>(s));
}

}  // namespace

void RecoveryOffer::Offer(const QString& onlyFor, const std::function<void(const recovery::Copy&)>& restore) {
    for (const recovery::Copy& copy : recovery::Left()) {
        // The paths are compared as exact strings. When a document is named, copies of untitled
        // documents are passed over too, as their path is empty.
        if (!onlyFor.isEmpty() && copy.documentPath != onlyFor) continue;
        if (offered_.contains(copy.file)) continue;
        // Noted before loading and asking, so a copy answered with Later or found unreadable is
        // not taken up again by this object.
        offered_.insert(copy.file);
        // What the copy holds, as the technician knows the document.
        HostDocument probe;
        HostLog log;
        try {
            // The probe serves the description alone and is gone after this round; restore
            // receives the copy and not the loaded document.
            probe.Load(copy.file, log);
        } catch (const std::exception& e) {
            // SetAside runs while the arguments are built, so the message can name the place where
            // the file is now kept.
            SayUnreadable(copy.file, ErrorText(e), recovery::SetAside(copy.file));
            continue;
        }
        const QString text = Describe(copy, probe);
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

QString RecoveryOffer::Describe(const recovery::Copy& copy, const HostDocument& probe) {
    QStringList tests;
    for (const auto& element : probe.Elements())
        tests << QStringLiteral("  %1: %2").arg(element->Info()->Name(), LookOf(element).text);
    const QString name = copy.documentPath.isEmpty() ? Tr("W2300::Untitled") : copy.documentPath;
    QString text = Tr("W2331::tavra ended without saving \"%%1\".\nLast written: %%2\nTests:\n%%3",
                      {name, host().language().DateText(copy.written),
                       tests.isEmpty() ? Tr("W2332::  (none)") : tests.join(QLatin1Char('\n'))});
    // clang-format off
    if (const auto run = InterruptedRun(probe, copy))
        text += QLatin1Char('\n') + Tr("W2951::A test was being performed again: the earlier result is kept; the interrupted run measured %%1.",
                                        {MeasuredText(*run, copy)});
    // clang-format on
    return text;
}

RecoveryOffer::Answer RecoveryOffer::Ask(const QString& text) {
    // A scripted run names the button; unattended, nothing is decided for the technician.
    if (const auto scripted = host().dialogs().answer(QStringLiteral("Recovery"))) {
        // A scripted answer other than these two names counts as Later, so a misspelt one deletes
        // nothing.
        if (*scripted == QLatin1String("Restore")) return Answer::Restore;
        if (*scripted == QLatin1String("Discard")) return Answer::Discard;
        return Answer::Later;
    }
    if (host().messages().mode() != InteractionMode::Gui) return Answer::Later;
    const int pressed =
        host().messages().choose(text, Tr("W2333::Recover unsaved work"), mb::Question,
                                 {Tr("W2334::&Restore"), Tr("W2335::&Discard"), Tr("W2336::&Later")}, 0, 2);
    // The numbers follow the order of the captions above: 0 is Restore, 1 is Discard. What remains
    // becomes Later, which keeps the file.
    return pressed == 0 ? Answer::Restore : pressed == 1 ? Answer::Discard : Answer::Later;
}

bool RecoveryOffer::SettleInterruptedRun(HostDocument& document, const recovery::Copy& copy) {
    const auto run = InterruptedRun(document, copy);
    // False covers both a copy without an interrupted run and a run the technician keeps; in
    // either case the document is unchanged.
    if (!run) return false;
    // clang-format off
    const QString asked =
        Tr("W2952::\"%%1\" was interrupted after %%2. The earlier result is kept in any case.\nKeep the interrupted run beside it as a test of its own?",
           {run->Info()->Name(), MeasuredText(*run, copy)});
    // clang-format on
    if (host().messages().show(asked, Tr("W2333::Recover unsaved work"), mb::YesNo | mb::Question) ==
        mb::AnswerYes)
        return false;
    // The local pointer keeps the run alive after the document lets go of it, so it can still be
    // terminated. An error from Terminate is ignored, because the run is already out and the
    // result stays true.
    document.RemoveElement(run);
    IgnoreErrors([&] { run->Terminate(); });
    return true;
}

void RecoveryOffer::SayUnreadable(const QString& file, const QString& error, const QString& aside) {
    host().messages().show(
        Tr("W2330::The recovery file %%1 cannot be read: %%2\nIt is kept as %%3.", {file, error, aside}),
        QStringLiteral("tavra"), mb::OkOnly | mb::Exclamation);
}

}  // namespace tavra::window
