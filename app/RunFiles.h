#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QString>

#include <utility>

class QProcess;

namespace tavra {
class HostDocument;
}

namespace tavra::app {

class CliOutput;

// Whether a file can be written at `path` (its folder exists and takes a new file); when not, said
// on stderr as "WHAT PATH cannot be written: why", before anything runs.
bool CheckWritable(const QString& option, const QString& path);

// A run writing the document at `target` holds this lock for its whole length: a second run aimed at
// the same file refuses at once instead of overwriting the first one's partial copy or document, and
// so does any other command that would save there meanwhile.
class TargetLock {
public:
    explicit TargetLock(const QString& target);
    // False, said on stderr with `refused` (what the caller does not do), when another run holds it.
    bool Take(const QString& target, const QString& refused = QStringLiteral("this run does not start"));

private:
    QLockFile lock_;
};

// A partial copy left by an interrupted run is the only record of what it measured: a new run at the
// same path must not overwrite it. True, with what it holds and how to go on said on stderr, when
// there is one.
bool RefuseLeftPartial(const QString& target);

// Says, before anything is measured, what keeps `document` from certifying its pump (no serial or
// asset number, nobody named as testing), and how to mend it. `what` names the document.
void WarnUnidentified(const HostDocument& document, const QString& what);

// Whether the document at `target` was saved after `partial` was last written, is the same document
// and holds every result the copy holds (measured at the same moments): then the copy is left over
// from a run that ended between saving its document and removing it, and resuming the copy would
// write an older state over the document.
bool SavedAfter(const QString& partial, const QString& target);

// After the document could not be saved at `target`: writes it whole where it can, its partial copy
// `partial` first, then TAVRA_HOME's recovery folder, so that one file holds every measurement (a
// partial copy the full disk stopped earlier holds only some). Returns what to tell the user: the
// file that holds it and how to go on, or plainly that it could be written nowhere.
QString KeepUnsaved(const HostDocument& document, const QString& target, const QString& partial);

// Writes the partial copy `partial` of `document` once before the analyser is touched: a run whose
// measurements could not be kept does not start. False, said on stderr with `what` (the run's
// document), when it cannot be written; nothing is left behind then.
bool StartPartial(const HostDocument& document, const QString& partial, const QString& what);

// Where a run's document and report go at its end.
struct RunEnd {
    QString save;      // the document's file; empty: none asked for (no --save)
    QString partial;   // its partial copy, which goes once the document holds everything
    QString report;    // the PDF report; empty: none asked for
    QString standard;  // the report judges against the standard of this name; empty: each test's own
    bool graphs = true;
};

// The end of every run: the document saved whatever the outcome (one that measured nothing never
// replaces a file already there), recorded in the pump's history, its report printed, and last
// the closing event: where each went and the document's verdict, the one its certificate prints.
// `closing` holds the fields the event starts from; `rc` is raised to ExitDocument when a file
// could not be written and to ExitFailure when the document did not pass. Returns the event.
QJsonObject EndRun(const HostDocument& document, const RunEnd& end, bool measured, const CliOutput& out,
                   QJsonObject closing, int& rc);

// Tells whoever the bench set up (a message, a ticket) that a run ended: the command (no shell)
// with the closing event on its standard input. It runs beside the tests still running; whatever it
// does, the run's result stands. A command still running when the program ends gets 30 s from its
// start; a failing one is said.
class Notifier {
public:
    explicit Notifier(QString command);  // empty: none
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    void Send(const QJsonObject& event);
    // Waits for every command sent, and says which failed.
    void Wait();

private:
    static constexpr qint64 kLimitMs = 30000;
    QString command_;
    QList<std::pair<QProcess*, QElapsedTimer>> running_;
};

}  // namespace tavra::app
