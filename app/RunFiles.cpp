/*
 * Looks after the files of a measuring run, from the checks that can turn it down beforehand to
 * the saved document, report and closing event at its end. The thread through it is the partial
 * copy beside the target: it is written before measuring, goes once a fuller file has been
 * written, and is examined at the next start if a run ended without removing it. Failures to load
 * or save become messages on CliOutput together with a return value or a raised exit code.
 * Notifier stands apart: it keeps its own list of started processes, which Wait empties.
 */
#include "RunFiles.h"

#include "CliOutput.h"
#include "Command.h"
#include "Recovery.h"
#include "TestRun.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/StoredTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <utility>

namespace tavra::app {

namespace {

// Why no file can be written at `path`; empty when one can.
QString WhyNotWritable(const QString& path) {
    const QFileInfo info(path);
    QString why;
    // The order gives the most specific reason: a folder at the path is reported as such before
    // its parent or its permissions are looked at.
    if (info.isDir()) {
        why = QStringLiteral("it is a folder");
    } else if (!info.absoluteDir().exists()) {
        why = QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
    } else if (info.exists() && !info.isWritable()) {
        why = QStringLiteral("the file is not writable");
    } else {
        // Permission flags do not settle whether a folder takes new files, so one is really
        // created. The X's become a unique name, so no existing file is touched, and the probe is
        // deleted when it goes out of scope. An existing writable file is refused too if its
        // folder takes no new one, since the partial copy is made beside it.
        QTemporaryFile probe(info.absoluteDir().filePath(QStringLiteral(".tavra-probe-XXXXXX")));
        if (!probe.open()) why = QStringLiteral("the folder %1 is not writable").arg(info.absolutePath());
    }
    return why;
}

}  // namespace

bool CheckWritable(const QString& option, const QString& path) {
    const QString why = WhyNotWritable(path);
    if (why.isEmpty()) return true;
    // One arg() call with all three strings fills the places in a single pass, so a "%1" inside a
    // path is not replaced in turn.
    CliOutput::error(QStringLiteral("%1 %2 cannot be written: %3").arg(option, path, why));
    return false;
}

TargetLock::TargetLock(const QString& target) : lock_(WriterLockPath(target)) {
    // Zero switches off expiry by age, so a run longer than QLockFile's default of 30 s does not
    // lose its lock while it is still measuring.
    lock_.setStaleLockTime(0);  // a lock whose process has ended is taken over
}

bool TargetLock::Take(const QString& target, const QString& refused) {
    // A timeout of 0 means one attempt without waiting. The lock is held until lock_ is destroyed,
    // so the TargetLock has to live as long as the writing it protects.
    if (lock_.tryLock(0)) return true;
    if (lock_.error() != QLockFile::LockFailedError) {
        // Not another run: the folder takes no file (missing, read-only, full).
        QString why = WhyNotWritable(target);
        // The target itself can pass the check although the lock could not be made, so a reason is
        // supplied here rather than leaving the message without one.
        if (why.isEmpty()) why = QStringLiteral("no lock file can be made beside it");
        CliOutput::error(QStringLiteral("%1 cannot be written: %2; %3").arg(target, why, refused));
        return false;
    }
    qint64 pid = 0;
    QString hostName, application;
    lock_.getLockInfo(&pid, &hostName, &application);
    CliOutput::error(QStringLiteral("%1 is being written by another run (process %2 on %3); %4")
                         .arg(target)
                         .arg(pid)
                         .arg(hostName.isEmpty() ? QStringLiteral("this machine") : hostName, refused));
    return false;
}

QString KeepUnsaved(const HostDocument& document, const QString& target, const QString& partial) {
    QStringList failures;
    QString written;
    // Sets `written` only after Write has returned, so a non-empty `written` means that file is
    // complete. A failure is collected instead of ending the search for a place.
    const auto attempt = [&](const QString& file, const QByteArray& bytes, FileAccess access) {
        try {
            session::recovery::Write(file, bytes, access);
            written = file;
        } catch (const std::exception& e) {
            failures << ErrorText(e);
        }
    };
    // The partial copy's own path comes first, and the recovery folder is tried only if that fails
    // or no partial path was given.
    if (!partial.isEmpty())
        attempt(partial, session::recovery::Partial(document, nullptr), FileAccess::Shared);
    if (written.isEmpty()) {
        // A copy that names its document: the window offers it back at its next start.
        attempt(session::recovery::FileFor(target, QCoreApplication::applicationPid()),
                session::recovery::Compose(document, QFileInfo(target).absoluteFilePath(), nullptr),
                FileAccess::Private);
        // The partial copy holds less than this one: resuming it would lose the rest.
        if (!written.isEmpty() && !partial.isEmpty()) QFile::remove(partial);
    }
    if (written.isEmpty()) {
        QString text =
            QStringLiteral(
                "what was measured could not be written anywhere, and is lost when this run ends (%1)")
                .arg(failures.join(QStringLiteral("; ")));
        // Both attempts failed, but an earlier partial copy may still be on disk. It is named so
        // that the user does not take it for the whole measurement.
        if (!partial.isEmpty() && QFileInfo::exists(partial))
            text += QStringLiteral("; %1 holds only what was measured before it could no longer be written")
                        .arg(QDir::toNativeSeparators(partial));
        return text;
    }
    return QStringLiteral("everything measured is kept in %1 (tavra run --resume %1 --save FILE)")
        .arg(QDir::toNativeSeparators(written));
}

bool SavedAfter(const QString& partial, const QString& target) {
    const QFileInfo copy(partial), saved(target);
    // Only a strictly older document is ruled out. With equal times, say both 10:00:05 on a coarse
    // file clock, the contents below decide.
    if (!copy.exists() || !saved.exists() || saved.lastModified() < copy.lastModified()) return false;
    HostDocument a, b;
    HostLog log;
    try {
        a.Load(partial, log);
        b.Load(target, log);
    } catch (const std::exception&) {
        // A file that cannot be loaded proves nothing, so the answer is false and the caller
        // treats the copy as one still worth resuming.
        return false;
    }
    // Without a stored identity in the copy the two cannot be matched, even if the identities
    // compare equal after loading.
    if (!a.IdentityStored() || a.identity != b.identity) return false;
    // Every test the copy holds a result of is in the document, measured at the same moment.
    QSet<QString> measured;
    // Start times serve as the key for a result. The comparison goes one way: the document may
    // hold more results than the copy, but not fewer.
    for (const auto& element : b.Elements())
        if (element->Result() && !element->Result()->PerformedStart().isEmpty())
            measured.insert(element->Result()->PerformedStart());
    for (const auto& element : a.Elements()) {
        if (!element->Result()) continue;
        const QString started = element->Result()->PerformedStart();
        // A result without a start time cannot be looked up, so it counts as not saved. A copy
        // with no results at all passes the loop and is left over if the identity matched.
        if (started.isEmpty() || !measured.contains(started)) return false;
    }
    return true;
}

bool RefuseLeftPartial(const QString& target) {
    const QString partial = target + QStringLiteral(".partial");
    if (!QFileInfo::exists(partial)) return false;
    // Asked first because the advice is the opposite: a copy the document already covers should be
    // removed, any other one resumed.
    if (SavedAfter(partial, target)) {
        CliOutput::error(
            QStringLiteral("%1 is left over from the run that saved %2 after it: %2 holds everything "
                           "it does. Remove %1, then start again. Nothing was sent to the analyser.")
                .arg(partial, target));
        return true;
    }
    HostDocument left;
    HostLog log;
    QString what;
    try {
        left.Load(partial, log);
        const QString pump = left.device.serialNo.trimmed().isEmpty() ? QStringLiteral("(no serial number)")
                                                                      : left.device.serialNo.trimmed();
        // Starts from the document's creation time and ends at the last element whose result has a
        // start time, so a copy without results still gets a date.
        QString when = left.created;
        for (const auto& element : left.Elements()) {
            if (element->Result() && !element->Result()->PerformedStart().isEmpty())
                when = element->Result()->PerformedStart();
        }
        what = QStringLiteral("holds an interrupted test of pump %1 from %2")
                   .arg(pump, ReadStoredTime(when).isValid() ? host().language().DateText(when)
                                                             : QStringLiteral("an unknown date"));
    } catch (const std::exception& e) {
        // An unreadable copy still blocks the run: it may be the only record, and the user decides
        // what becomes of it.
        what = QStringLiteral("holds an interrupted run that cannot be read (%1)").arg(ErrorText(e));
    }
    CliOutput::error(
        QStringLiteral("%1 %2: `tavra run --resume %1 --save %3`, or remove it. Nothing was sent to "
                       "the analyser.")
            .arg(partial, what, target));
    return true;
}

namespace {

// The bench's own script, and whatever it starts, never needs the archive server's password: a
// password or passphrase in the environment stays with this process (the file that holds one,
// PGPASSFILE, names no secret itself).
QProcessEnvironment NotifyEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list, so removing from env does not disturb the loop. PGPASSWORD
    // matches and goes; PGPASSFILE contains neither word and stays.
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("PG")) &&
            (name.contains(QLatin1String("PASSWORD")) || name.contains(QLatin1String("PASSPHRASE"))))
            env.remove(name);
    }
    return env;
}

}  // namespace

Notifier::Notifier(QString command) : command_(std::move(command)) {}

Notifier::~Notifier() {
    Wait();
}

void Notifier::Send(const QJsonObject& event) {
    if (command_.isEmpty()) return;
    // Splits on spaces and honours double quotes, without a shell: pipes, redirections and
    // variables in the command are passed on as plain arguments.
    const QStringList words = QProcess::splitCommand(command_);
    auto* p = new QProcess;
    // The command's standard output is discarded so that it cannot mix with the run's own, while
    // its errors still reach the user.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setProcessEnvironment(NotifyEnvironment());
    p->start(words.first(), words.mid(1));
    if (!p->waitForStarted(5000)) {
        CliOutput::error(QStringLiteral("the notify command could not be started: %1").arg(p->errorString()));
        delete p;
        return;
    }
    // The event is one line of JSON. Closing the channel gives the command an end of input,
    // without which one that reads to the end would wait on.
    p->write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
    p->closeWriteChannel();
    QElapsedTimer started;
    started.start();
    // From here the list owns the process, and Wait deletes it. The timer is kept with it so that
    // the limit counts from this command's start.
    running_.append({p, started});
}

void Notifier::Wait() {
    // Taking the list out leaves it empty, so the destructor's call after an explicit Wait finds
    // nothing to delete twice.
    for (const auto& [p, started] : std::exchange(running_, {})) {
        // A command started 12 s ago gets 18 s more, one started 40 s ago gets 0. As the limits
        // overlap, several commands do not add up to several times 30 s.
        const qint64 left = std::max<qint64>(0, kLimitMs - started.elapsed());
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(static_cast<int>(left))) {
            p->kill();
            // Lets the killed process be collected before its QProcess is deleted.
            p->waitForFinished(2000);
            CliOutput::error(QStringLiteral("the notify command did not end within %1 s and was stopped")
                                 .arg(kLimitMs / 1000));
        } else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            // A crashed command has no meaningful exit code, so -1 is shown for it. The run's exit
            // code is not touched.
            CliOutput::error(QStringLiteral("the notify command failed (exit %1); the run's result stands")
                                 .arg(p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1));
        }
        delete p;
    }
}

void WarnUnidentified(const HostDocument& document, const QString& what) {
    // Either number is enough, and one made only of spaces counts as missing.
    const bool pump =
        document.device.serialNo.trimmed().isEmpty() && document.device.assetNo.trimmed().isEmpty();
    if (pump)
        CliOutput::error(
            QStringLiteral("warning: %1 names neither the pump's serial nor its asset number: its "
                           "certificate cannot pass (--pump-serial or --pump-asset names it)")
                .arg(what));
    if (document.technician.trimmed().isEmpty())
        CliOutput::error(QStringLiteral("warning: %1 names nobody as testing: its certificate cannot pass "
                                        "(--technician names who tests)")
                             .arg(what));
}

bool StartPartial(const HostDocument& document, const QString& partial, const QString& what) {
    try {
        // Does not look at what is already at this path, so a copy left by an earlier run has to
        // be dealt with through RefuseLeftPartial first.
        session::recovery::Write(partial, session::recovery::Partial(document, nullptr), FileAccess::Shared);
        return true;
    } catch (const std::exception& e) {
        CliOutput::error(QStringLiteral("cannot keep a partial copy of %1, the run does not start: %2")
                             .arg(what, ErrorText(e)));
        // A write that failed midway may leave a fragment, which the next start would take for an
        // interrupted run.
        QFile::remove(partial);
        return false;
    }
}

QJsonObject EndRun(const HostDocument& document, const RunEnd& end, bool measured, const CliOutput& out,
                   QJsonObject closing, int& rc) {
    // The code only goes up: an rc of 3 stays 3 when 1 is raised, so a later, lesser problem does
    // not hide an earlier one.
    const auto raise = [&rc](int code) { rc = std::max(rc, code); };
    QString savedTo, reportTo;
    // A run that measured nothing never replaces a document already at that path.
    const bool leftAsItWas = !end.save.isEmpty() && !measured && QFileInfo::exists(end.save);
    if (leftAsItWas) {
        out.say(QStringLiteral("nothing was measured: %1 was left as it was").arg(end.save));
        // With nothing measured the copy holds no result to keep, and leaving it would make
        // RefuseLeftPartial turn down the next run.
        QFile::remove(end.partial);
    } else if (!end.save.isEmpty()) {
        const QString absolute = QFileInfo(end.save).absoluteFilePath();
        try {
            // Saving comes before removing the copy, so that one of them exists at every moment. A
            // run that ends between the two leaves both, the case SavedAfter recognises.
            document.Save(absolute);
            savedTo = absolute;
            QFile::remove(end.partial);  // the document holds everything the copy did
            // The document stays saved and is reported as such even if the archive did not take
            // it; only the exit code tells of it.
            if (!RecordInArchive(document, savedTo)) raise(ExitDocument);
        } catch (const std::exception& e) {
            out.say(QStringLiteral("cannot save the document: ") + ErrorText(e));
            out.say(KeepUnsaved(document, end.save, end.partial));
            raise(ExitDocument);
        }
    }
    if (!end.report.isEmpty() && !leftAsItWas) {
        bool complete = false;
        if (WriteReport(document, end.standard, end.graphs, end.report, out, &complete))
            reportTo = QFileInfo(end.report).absoluteFilePath();
        // An incomplete report is still named in the closing lines, but raises the exit code just
        // like one that was not written.
        if (reportTo.isEmpty() || !complete) raise(ExitDocument);
    }
    // The run's verdict is the document's, as its certificate and `tavra report` give it: 0 only
    // when every test passed.
    const HostDocument::Verdict overall = document.Overall();
    if (overall != HostDocument::Verdict::Passed) raise(ExitFailure);
    const QString verdict = HostDocument::VerdictName(overall).toLower();
    QStringList lines{QStringLiteral("result: %1").arg(verdict)};
    lines << (!savedTo.isEmpty()    ? QStringLiteral("test document: %1").arg(savedTo)
              : leftAsItWas         ? QStringLiteral("test document: left as it was")
              : !end.save.isEmpty() ? QStringLiteral("test document: NOT SAVED (see above)")
                                    : QStringLiteral("test document: not saved (no --save)"));
    if (!reportTo.isEmpty()) lines << QStringLiteral("report: %1").arg(reportTo);
    closing.insert("event", "document");
    closing.insert("verdict", verdict);
    // Has to come after every raise above, so that the event carries the code the caller finds in
    // rc.
    closing.insert("exitCode", rc);
    closing.insert("saved", !savedTo.isEmpty());
    if (!savedTo.isEmpty()) closing.insert("document", savedTo);
    if (!reportTo.isEmpty()) closing.insert("report", reportTo);
    out.emitEvent(closing, lines.join('\n'));
    return closing;
}

}  // namespace tavra::app
