#include "CliOutput.h"

#include "Archive.h"
#include "FTestGuide.h"

#include "tavra/Host.h"
#include "tavra/Messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::app {

QString Text(const char* reference, const QStringList& args) {
    return GetText(QStringLiteral("Tavra"), QString::fromUtf8(reference), args);
}

namespace {
// This is the type the language lets a signal handler write while ordinary code reads it.
volatile std::sig_atomic_t g_interrupted = 0;
bool g_statusShown = false;

// Takes a status line off the terminal before other output.
void ClearStatus() {
    if (!g_statusShown) return;
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so the next output starts on a clean line.
    std::fputs("\r\x1b[K", stdout);
    std::fflush(stdout);
    g_statusShown = false;
}
void OnSignal(int) {
    g_interrupted = 1;
}
}  // namespace

// The new output takes over only the JSON choice. Tagging an already tagged output replaces its
// tag and fields instead of adding to them.
CliOutput CliOutput::Tagged(const QString& tag, const QJsonObject& fields) const {
    CliOutput tagged(json_);
    tagged.tag_ = tag;
    tagged.fields_ = fields;
    return tagged;
}

namespace {
// Every line of `text` after `tag`.
QString WithTag(const QString& tag, const QString& text) {
    if (tag.isEmpty()) return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = tag + QLatin1Char(' ') + line;
    return lines.join(QLatin1Char('\n'));
}

// The parts of the status line, by the tag of the run they belong to.
QMap<QString, QString>& StatusParts() {
    // The map is sorted by tag, so each run's part keeps its place in the line however often the
    // others update. An untagged output uses the empty key.
    static QMap<QString, QString> parts;
    return parts;
}
}  // namespace

void CliOutput::emitEvent(const QJsonObject& event, const QString& text) const {
    ClearStatus();
    if (json_) {
        QJsonObject tagged = event;
        // A field the event already has wins over the output's own field of the same name.
        for (auto it = fields_.begin(); it != fields_.end(); ++it)
            if (!tagged.contains(it.key())) tagged.insert(it.key(), it.value());
        std::fputs(QJsonDocument(tagged).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    } else {
        std::fputs(WithTag(tag_, text).toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
    }
    // Stdout is buffered when it goes to a pipe; flushing lets a reader get each event as it
    // happens.
    std::fflush(stdout);
}

void CliOutput::say(const QString& text) const {
    error(WithTag(tag_, text));
}

void CliOutput::progress(const QString& text) const {
    StatusParts().insert(tag_, WithTag(tag_, text));
    status(QStringList(StatusParts().values()).join(QStringLiteral(" \u00b7 ")));
}

void CliOutput::endProgress() const {
    StatusParts().remove(tag_);
    // The last part to finish leaves the line standing and ends it with a newline. Otherwise the
    // line is redrawn without this part.
    if (StatusParts().isEmpty()) {
        endStatus();
    } else {
        status(QStringList(StatusParts().values()).join(QStringLiteral(" \u00b7 ")));
    }
}

void CliOutput::error(const QString& text) {
    ClearStatus();
    std::fputs(("tavra: " + text + "\n").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

namespace {
QString AnswerName(int answer) {
    switch (answer) {
        case mb::AnswerOk:
            return QStringLiteral("ok");
        case mb::AnswerCancel:
            return QStringLiteral("cancel");
        case mb::AnswerAbort:
            return QStringLiteral("abort");
        case mb::AnswerRetry:
            return QStringLiteral("retry");
        case mb::AnswerIgnore:
            return QStringLiteral("ignore");
        case mb::AnswerYes:
            return QStringLiteral("yes");
        case mb::AnswerNo:
            return QStringLiteral("no");
        default:
            return QString::number(answer);
    }
}
}  // namespace

namespace {
QHash<QString, std::pair<QString, QJsonObject>>& SourceTags() {
    static QHash<QString, std::pair<QString, QJsonObject>> tags;
    return tags;
}
}  // namespace

void CliOutput::TagSource(const QString& source, const CliOutput& tagged) {
    if (!source.isEmpty()) SourceTags().insert(source, {tagged.tag_, tagged.fields_});
}

void CliOutput::routeMessages() const {
    const bool json = json_;
    host().messages().onMessage = [json, this](const MessageRecord& record) {
        // A message about one of several runs at once says whose it is.
        const auto tag = SourceTags().value(record.source);
        const auto withFields = [&tag](QJsonObject event) {
            for (auto it = tag.second.begin(); it != tag.second.end(); ++it)
                if (!event.contains(it.key())) event.insert(it.key(), it.value());
            return event;
        };
        // A question the run answers for itself is the window's, not the reader's: the run says
        // what it does instead. Machine readers still see it, with the answer given.
        if ((record.style & 0x0F) != mb::OkOnly) {
            if (json)
                emitEvent(withFields(QJsonObject{
                              {"event", "question"}, {"text", record.text}, {"answer", AnswerName(record.answer)}}),
                          QString());
            return;
        }
        ClearStatus();
        std::fputs((WithTag(tag.first, "message: " + record.text) + "\n").toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        if (json) emitEvent(withFields(QJsonObject{{"event", "message"}, {"text", record.text}}), QString());
    };
}

void CliOutput::status(const QString& text) {
    // Returning early keeps escape codes out of files and pipes, and leaves g_statusShown false so
    // that ClearStatus writes none either.
    if (!terminal()) return;
    std::fputs(("\r" + text + "\x1b[K").toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    g_statusShown = true;
}

void CliOutput::endStatus() {
    if (!g_statusShown) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    g_statusShown = false;
}

bool CliOutput::terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Call this once the application object exists, since its instance is handed to the dialog
// watcher.
void InstallInterruptHandler() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The test guide ends its test itself, keeping what was measured; any other dialog open at
    // Ctrl-C is closed, so that the run can end.
    EndModalDialogsWhen(QCoreApplication::instance(), &Interrupted,
                        [](QWidget* modal) { return qobject_cast<dravo::FTestGuide*>(modal) != nullptr; });
}

bool Interrupted() {
    return g_interrupted != 0;
}

bool WaitFor(double seconds, const std::function<bool()>& until) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Interrupted() || deadline.hasExpired() || (until && until())) loop.quit();
    });
    tick.start();
    // The condition is tried once before the loop starts, so a wait that is already over returns
    // at once without processing events.
    if (!(until && until()) && !deadline.hasExpired()) loop.exec();
    // True covers both a met condition and a time-out; a caller that needs to tell them apart has
    // to test the condition again.
    return !Interrupted();
}

bool SameFile(const QString& a, const QString& b) {
    // Two names of one file on disk (hard links too) are one file.
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A file not yet written is named by its folder, through links, and its own name.
    const auto resolved = [](const QString& path) {
        const QFileInfo info(path);
        if (info.exists()) return info.canonicalFilePath();
        const QString folder = info.absoluteDir().canonicalPath();
        return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
    };
    return resolved(a) == resolved(b);
}

bool RecordInArchive(const HostDocument& document, const QString& path) {
    const auto recorded = archive::Recorder::RecordSaved(document, path);
    if (recorded.outcome == archive::Recorder::Outcome::Failed) {
        CliOutput::error(QStringLiteral("%1 is saved, but it is not recorded in the pump's history: %2")
                             .arg(QDir::toNativeSeparators(path), recorded.message));
        return false;
    }
    if (!recorded.message.isEmpty()) CliOutput::error(QStringLiteral("archive: ") + recorded.message);
    return true;
}

bool FinishArchive() {
    // A statement's time-out and a little: a record under way is finished, nothing new is started.
    bool stopped = true;
    // Finish takes milliseconds. The extra second lets a statement that runs into its own time-out
    // come back before the wait is given up.
    const auto left = archive::Recorder::Finish((archive::Archive::kTimeoutSeconds + 1) * 1000, &stopped);
    if (!left.message.isEmpty()) CliOutput::error(QStringLiteral("archive: ") + left.message);
    return stopped;
}

}  // namespace tavra::app
