#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tavra {
class HostDocument;
}

namespace tavra::app {

// A line for the terminal in the chosen language (--language): a text reference ("T2034::passed")
// looked up in the host's catalogue, its %%1 ... filled with `args`.
QString Text(const char* reference, const QStringList& args = {});

// Output of the diagnostic commands: human-readable lines, or one JSON object per line.
class CliOutput {
public:
    explicit CliOutput(bool json) : json_(json) {}
    [[nodiscard]] bool json() const { return json_; }
    // The same output for one of several runs at once: every line it prints starts with `tag`, and
    // every JSON event it prints carries `fields`.
    [[nodiscard]] CliOutput Tagged(const QString& tag, const QJsonObject& fields) const;
    [[nodiscard]] const QJsonObject& Fields() const { return fields_; }
    // Prints `event` as JSON, or `text` as a plain line.
    void emitEvent(const QJsonObject& event, const QString& text) const;
    // A failure explained to the user (always on stderr).
    static void error(const QString& text);
    // The same, tagged as this output's lines are.
    void say(const QString& text) const;
    // This output's part of the status line (runs at once share one line, each its part).
    void progress(const QString& text) const;
    // This output's part of the status line is done; the line stays when it was the only one.
    void endProgress() const;
    // Routes the host's message boxes to the output (and to stderr).
    void routeMessages() const;
    // Messages about the test `source` (its element's ID) are printed as `tagged` prints its lines.
    static void TagSource(const QString& source, const CliOutput& tagged);
    // A line of progress rewritten in place (only on a terminal; any other output clears it first).
    static void status(const QString& text);
    // Ends a status line so that what follows starts on a line of its own.
    static void endStatus();
    // Whether standard output is a terminal.
    [[nodiscard]] static bool terminal();

private:
    bool json_;
    QString tag_;
    QJsonObject fields_;
};

// Records a document saved at `path` in the pump's history; says on stderr (once) when the
// archive cannot be reached and the record waits. False when the record could not even be put
// into the queue (a full disk, an archive setting that cannot be used): the document is saved,
// its history entry is not, and the command should end with ExitDocument.
[[nodiscard]] bool RecordInArchive(const HostDocument& document, const QString& path);
// Whether two paths name one file (through links, when it exists).
bool SameFile(const QString& a, const QString& b);

// Stops waits on Ctrl-C / SIGTERM.
void InstallInterruptHandler();
bool Interrupted();

// Runs the event loop for up to `seconds`, or until `until` is true (checked every 50 ms) or the
// user interrupts. Returns false when interrupted.
bool WaitFor(double seconds, const std::function<bool()>& until = {});

// Before the program ends: RecordInArchive returned at once, its record waiting in the queue for
// the archive's thread. That thread gets a few seconds to take what waits; what still waits is
// said on stderr (once). False when the thread is stuck in a statement (the program should then
// end without waiting for it).
bool FinishArchive();

}  // namespace tavra::app
