// `tavra history`: every test a pump ever had, from the archive; indexing stored documents; the
// trend of its mean-flow error.
#include "Archive.h"
#include "CliOutput.h"
#include "Command.h"
#include "TrendChart.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QTextStream>

#include <sys/stat.h>

namespace tavra::app {

namespace {

// Carries out `tavra history` in its five modes: listing a pump's tests, importing a folder,
// drawing a trend, preparing the tables and checking an archive file. RunHistory parses the
// arguments, insists on exactly one mode, finds the configured archive and then branches. The
// check runs before the archive is opened; the other modes need Open to succeed. Import, trend and
// listing also wait first for records this bench still has queued. A listing turns the entries
// into JSON and text side by side, both drawing on one Kinds object for what the plug-in knows of
// a test.
constexpr qint64 kMaxImportBytes = archive::Archive::kMaxDocumentBytes;

// The stored code becomes a verdict and then that verdict's key, so the JSON field "verdict" and
// the text lines use the same word for the same status.
QString StatusText(int status) {
    return VerdictKey(VerdictOfRecord(status));
}

// A figure that was not stored becomes JSON null, not 0, so a reader can tell "not measured" from
// a measured zero and the key is there either way.
QJsonValue Number(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// The kinds of test of the plug-in the archive's tests were made with: what a row's kind is called
// and which figures it has are theirs.
struct Kinds {
    HostDocument holder;  // keeps the plug-in
    // Declared after holder, so it is destroyed before it: the plug-in's list goes while the
    // document that keeps the plug-in still exists. Keep this order. It stays null when the
    // plug-in cannot be had.
    std::shared_ptr<TestList> list;
    Kinds() {
        IgnoreErrors([&] {
            if (const auto plugIn = holder.PlugIn(QStringLiteral("Dravo"))) list = plugIn->Tests();
        });
    }
    // Null when there is no list or the list does not know the kind. Callers have to test for it;
    // KindName then says "other" and Figures gives no text, so a listing still works without the
    // plug-in.
    [[nodiscard]] std::shared_ptr<ITestElement> Of(const archive::TestRow& t) const {
        return list ? list->FindByTestID(t.kind) : nullptr;
    }
};

// The kind decides which columns of the row are read: a series has alarm pressure, alarm time and
// bolus, another test has flow figures. Without a known kind neither wording can be chosen, so the
// result is empty.
QString Figures(const archive::TestRow& t, const Kinds& kinds) {
    // A missing value prints as "-" in place of a number. With two digits 99.5 reads "99.50"; with
    // none, 12.4 reads "12".
    const auto n = [](const std::optional<double>& v, int digits) {
        return v ? QString::number(*v, 'f', digits) : QStringLiteral("-");
    };
    const auto kind = kinds.Of(t);
    if (!kind) return {};
    // The bare percent sign after %2 is followed by a comma, not a digit, so arg() leaves it as
    // text. A mean flow of 99.5 with an error of -0.5 and no minimum gives "mean flow 99.50 ml/h,
    // error -0.50 %, min -, ...".
    if (!kind->IsSeries())
        return QStringLiteral("mean flow %1 ml/h, error %2 %, min %3, max %4")
            .arg(n(t.meanFlow, 2), n(t.overallError, 2), n(t.minFlow, 2), n(t.maxFlow, 2));
    return QStringLiteral("%1 tests, mean alarm pressure %2 mmHg, alarm time %3 s, bolus %4 ml")
        .arg(n(t.performedTests, 0), n(t.meanAlarmPressure, 1), n(t.alarmTime, 0), n(t.bolus, 2));
}

// Covers both an unknown kind and a kind with an empty name, so the JSON field "kind" is never an
// empty string.
QString KindName(const archive::TestRow& t, const Kinds& kinds) {
    const auto kind = kinds.Of(t);
    const QString name = kind ? kind->KindName() : QString();
    return name.isEmpty() ? QStringLiteral("other") : name;
}

// Builds the event "document" for one archived document, with its tests and analysers as nested
// arrays; both arrays are present, though empty, when the entry has none.
QJsonObject EntryJson(const archive::HistoryEntry& e, const Kinds& kinds) {
    QJsonArray tests, analysers;
    for (const auto& t : e.tests) {
        // Flow and occlusion figures are written for every test, whatever its kind; those that do
        // not apply come out as null through Number. "status" is the stored code, "verdict" the
        // word derived from it.
        tests.append(QJsonObject{{"position", t.position},
                                 {"kind", KindName(t, kinds)},
                                 {"name", t.name},
                                 {"standard", t.standard},
                                 {"status", t.status},
                                 {"verdict", StatusText(t.status)},
                                 {"meanFlow", Number(t.meanFlow)},
                                 {"overallError", Number(t.overallError)},
                                 {"minFlow", Number(t.minFlow)},
                                 {"maxFlow", Number(t.maxFlow)},
                                 {"performedTests", Number(t.performedTests)},
                                 {"meanAlarmPressure", Number(t.meanAlarmPressure)},
                                 {"alarmPressureUnit", "mmHg"},
                                 {"alarmTime", Number(t.alarmTime)},
                                 {"bolus", Number(t.bolus)}});
    }
    for (const auto& a : e.analysers)
        analysers.append(QJsonObject{{"model", a.model}, {"serial", a.serial}, {"firmware", a.firmware}});
    return {{"event", "document"},
            {"path", e.path},
            {"title", e.title},
            {"created", e.created},
            {"technician", e.technician},
            {"saved", e.saved},
            {"bench", e.bench},
            {"manufacturer", e.manufacturer},
            {"model", e.model},
            {"serial", e.serial},
            {"asset", e.asset},
            {"analysers", analysers},
            {"tests", tests}};
}

// The reader's counterpart of EntryJson: a line for the document, a line for the pump with its
// analysers, then one line for each test. Parts that are empty, such as the bench or the
// analysers, are left out together with their surrounding words.
QString EntryText(const archive::HistoryEntry& e, const Kinds& kinds) {
    QStringList lines;
    QStringList analysers;
    for (const auto& a : e.analysers)
        analysers << QStringLiteral("%1 S/N %2 FW %3").arg(a.model, a.serial, a.firmware);
    lines << QStringLiteral("%1  %2  %3%4")
                 .arg(host().language().DateText(e.created),
                      e.technician.isEmpty() ? QStringLiteral("(technician not named)") : e.technician,
                      e.path, e.bench.isEmpty() ? QString() : QStringLiteral("  (saved on %1)").arg(e.bench));
    lines << QStringLiteral("  pump %1 %2, S/N %3, asset %4%5")
                 .arg(e.manufacturer, e.model, e.serial, e.asset,
                      analysers.isEmpty() ? QString() : QStringLiteral("; analyser ") + analysers.join(", "));
    // The number fills %1 first; the four texts then go in with a single arg() call. That call
    // does not look for markers inside the texts it inserts, so a test name containing something
    // like "%3" is printed as it stands.
    for (const auto& t : e.tests)
        lines << QStringLiteral("  %1. %2: %3%4  %5")
                     .arg(t.position)
                     .arg(t.name, StatusText(t.status),
                          t.standard.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(t.standard),
                          Figures(t, kinds));
    return lines.join('\n');
}

// Records the documents below a folder one at a time. A fault in one file is reported, counted and
// passed over; a fault of the archive itself ends the run. Needs an archive that is already open.
int Import(archive::Archive& archive, const QString& folder, const CliOutput& out) {
    // Resolved first: the same folder reached through a link is the same documents.
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() gives an empty string for a path that does not exist, so this catches a
    // missing folder as well as a path that is a plain file.
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        CliOutput::error(QStringLiteral("--import %1: not a folder").arg(folder));
        return ExitDocument;
    }
    int imported = 0, skipped = 0;
    // Each refusal goes through here, so the count in the closing event matches the number of
    // "skipped" messages.
    const auto skip = [&](const QString& why) {
        ++skipped;
        CliOutput::error(QStringLiteral("skipped %1").arg(why));
    };
    // System: a device or a pipe named *.xml is listed, to be refused by name rather than read.
    QDirIterator it(root, {QStringLiteral("*.xml")}, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order. Sorting makes repeated runs go the same way and settles
    // which name is used when several lead to the same file.
    files.sort();
    QSet<QString> seen;
    for (const QString& listed : files) {
        const QString file = QFileInfo(listed).canonicalFilePath();
        // A link whose target is gone has no canonical path.
        if (file.isEmpty()) {
            skip(QStringLiteral("%1: it leads nowhere").arg(listed));
            continue;
        }
        if (seen.contains(file)) continue;  // a link to a document imported already
        // Noted before the checks below, so a file refused under one name is not tried, reported
        // and counted a second time under another.
        seen.insert(file);
        struct stat info {};
        // The type is tested before anything opens the file, because opening a named pipe for
        // reading can block until somebody writes to it.
        if (::stat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            skip(QStringLiteral("%1: not a regular file").arg(listed));
            continue;
        }
        // A file of exactly the limit is still accepted. The shift by 20 turns bytes into whole MB
        // for the message: 16777216 >> 20 is 16.
        if (info.st_size > kMaxImportBytes) {
            skip(QStringLiteral("%1: larger than %2 MB, not a test document")
                     .arg(listed)
                     .arg(kMaxImportBytes >> 20));
            continue;
        }
        // A new document and log for each file, so nothing read from one file is carried into the
        // record of the next.
        HostDocument document;
        HostLog log;
        QFile in(file);
        QByteArray bytes;
        try {
            // The file is read twice: Load parses it into the document that is described, and the
            // raw bytes are then taken to go into the record beside it. A file that does not parse
            // never reaches the archive.
            document.Load(file, log);
            if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(in.errorString().toStdString());
            // Asks for one byte more than is allowed. The size was measured earlier and the file
            // may have grown since: getting limit + 1 bytes shows that without reading an
            // endlessly growing file to its end.
            bytes = in.read(kMaxImportBytes + 1);
            if (bytes.size() > kMaxImportBytes)
                throw std::runtime_error("it grew past the size limit while read");
        } catch (const std::exception& e) {
            // A HostError may carry a fuller text of its own, which is used alone; any other
            // exception gets the file's name put in front of its message.
            const auto* h = dynamic_cast<const HostError*>(&e);
            skip(h && !h->detail().isEmpty()
                     ? h->detail()
                     : QStringLiteral("%1: %2").arg(listed, QString::fromUtf8(e.what())));
            continue;
        }
        // A file that names no document of its own has the identity its path names (read so by
        // the document itself): importing it again, or saving it, replaces its entry.
        const archive::DocumentRecord record = archive::DocumentRecord::Describe(document, file, bytes);
        QString error;
        if (!archive.Record(record, &error)) {
            // What is wrong with the archive is wrong for every document after this one too: said
            // once, and the import ends there.
            if (archive.LastFailure() != archive::Failure::Other) {
                CliOutput::error(QStringLiteral("--import stopped at %1: the archive %2: %3")
                                     .arg(listed, archive.Where().Describe(), error));
                // The same event name as at a normal end, but with the extra key "stopped" naming
                // the file at which the run ended. A reader of the JSON can tell an incomplete
                // import by that key.
                out.emitEvent(QJsonObject{{"event", "import"},
                                          {"imported", imported},
                                          {"skipped", skipped},
                                          {"stopped", listed}},
                              QStringLiteral("%1 document(s) imported, %2 skipped, the rest not tried")
                                  .arg(imported)
                                  .arg(skipped));
                return ExitDocument;
            }
            // Failure::Other concerns this document alone, so the next one is still worth trying.
            skip(QStringLiteral("%1: it cannot be recorded: %2").arg(listed, error));
            continue;
        }
        ++imported;
        out.emitEvent(QJsonObject{{"event", "imported"}, {"path", file}},
                      QStringLiteral("imported %1").arg(file));
    }
    out.emitEvent(QJsonObject{{"event", "import"}, {"imported", imported}, {"skipped", skipped}},
                  QStringLiteral("%1 document(s) imported, %2 skipped").arg(imported).arg(skipped));
    // One skipped file is enough for a non-zero exit code, even though the others were imported. A
    // folder without any *.xml ends with 0 and 0 and counts as success.
    return skipped > 0 ? ExitDocument : ExitOk;
}

// The order of the steps matters: usage errors are settled before the archive is touched, the
// check comes before Open, and the queue is emptied before anything is read for a listing or a
// trend.
int RunHistory(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The pump's history from the archive (TAVRA_ARCHIVE, or the setting archive in host.ini: empty for\n"
        "TAVRA_HOME/archive.sqlite, postgresql://user@host:port/db for a department's server, off).\n\n"
        "  tavra history SERIAL|ASSET [--json]     every test of that pump, newest first\n"
        "  tavra history --import DIR              record every test document in DIR (again: replaced)\n"
        "  tavra history --trend SERIAL --png FILE its mean-flow error over the years, as a picture\n"
        "  tavra history --init-schema             make or update the archive's tables (once, by the\n"
        "                                          database's owner; benches then need no more right than\n"
        "                                          to read and write rows)\n"
        "  tavra history --check                   read an archive file whole with SQLite's integrity "
        "check"));
    AddHelpOption(parser);
    parser.addPositionalArgument(QStringLiteral("pump"),
                                 QStringLiteral("Serial or asset number of the pump."));
    parser.addOptions({{"json", "One JSON object per line."},
                       {"import", "Record every test document in this folder.", "DIR"},
                       {"trend", "Draw the mean-flow error of this pump (serial or asset number).", "SERIAL"},
                       {"png", "Where the trend picture goes.", "FILE"},
                       {"init-schema", "Make or update the archive's tables, then end."},
                       {"check", "Check an SQLite archive file whole, then end."}});
    // parse() takes the first entry for the program's name and skips it, hence the one put in
    // front. Unlike process() it does not end the program on an error, so the exit code stays in
    // this function's hands.
    if (!parser.parse(QStringList{QStringLiteral("tavra history")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    // Asked before the modes are counted, since --help alone names no mode and would otherwise be
    // refused.
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra history")) << "\n"
                            << ExitCodeTable();
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    const bool importing = parser.isSet("import"), trend = parser.isSet("trend"),
               init = parser.isSet("init-schema"), check = parser.isSet("check");
    // Each mode counts as 1 and the sum has to be 1. No arguments give 0, and a serial number
    // together with --trend gives 2; both are refused. Two pumps count as one mode, which is why
    // the number of positionals is tested separately.
    if (int(importing) + int(trend) + int(init) + int(check) + int(!positional.isEmpty()) != 1 ||
        positional.size() > 1 || (trend && !parser.isSet("png"))) {
        CliOutput::error(
            QStringLiteral("history: give a serial or asset number, or --import DIR, or --trend SERIAL "
                           "--png FILE, or --init-schema, or --check"));
        return ExitUsage;
    }
    QString error;
    const auto location = archive::Location::Configured(&error);
    // A setting that cannot be understood is a usage error; an archive that is switched off,
    // tested next, is a valid setting and gets a different exit code.
    if (!location) {
        CliOutput::error(error);
        return ExitUsage;
    }
    if (location->kind == archive::Location::Kind::Off) {
        CliOutput::error(QStringLiteral("the archive is off (setting archive=off or TAVRA_ARCHIVE=off)"));
        return ExitDocument;
    }
    const QString where = location->Describe();
    archive::Archive archive(*location);
    if (check) {
        if (location->kind != archive::Location::Kind::Sqlite) {
            CliOutput::error(
                QStringLiteral("--check reads an SQLite archive file; a server's tables are checked "
                               "by its administrator with the server's own tools"));
            return ExitUsage;
        }
        // Connected only: a damaged file is what is to be looked at, not refused.
        QString found;
        // False means that the check could not be carried out. Damage is not a failure of the
        // call: it comes back as text in `found`, where empty means sound.
        if (!archive.Check(&found, &error)) {
            CliOutput::error(QStringLiteral("the archive %1: %2").arg(where, error));
            return ExitDocument;
        }
        const CliOutput out(parser.isSet("json"));
        // The faults arrive as lines of one text. For JSON they are split into an array, with an
        // explicitly empty one for a sound file, because splitting an empty text would give one
        // empty entry.
        out.emitEvent(
            QJsonObject{
                {"event", "check"},
                {"archive", where},
                {"sound", found.isEmpty()},
                {"faults", found.isEmpty() ? QJsonArray() : QJsonArray::fromStringList(found.split('\n'))}},
            found.isEmpty() ? QStringLiteral("the archive %1 is sound").arg(where)
                            : QStringLiteral("the archive %1 is damaged:\n%2").arg(where, found));
        return found.isEmpty() ? ExitOk : ExitDocument;
    }
    if (!archive.Open(&error)) {
        CliOutput::error(QStringLiteral("the archive %1: %2").arg(where, error));
        return ExitDocument;
    }
    const CliOutput out(parser.isSet("json"));
    // Nothing is left to do here but to report the version, since Open has succeeded by now. It
    // returns before the queue is replayed, so preparing the tables does not wait for pending
    // records.
    if (init) {
        out.emitEvent(
            QJsonObject{
                {"event", "schema"}, {"archive", location->Describe()}, {"version", archive.SchemaVersion()}},
            QStringLiteral("the archive %1 is at schema %2")
                .arg(location->Describe())
                .arg(archive.SchemaVersion()));
        return ExitOk;
    }
    // Saves of this bench that still wait go in first, a while: the history then holds them.
    archive::Recorder::Replay();
    // The wait is in milliseconds, the constant in seconds. Running out of time is no error: the
    // command goes on with what the archive holds and warns on the error channel that records are
    // lacking.
    if (!archive::Recorder::WaitIdle(archive::Archive::kDeadlineSeconds * 1000)) {
        const int waiting = static_cast<int>(
            QDir(archive::Recorder::QueueFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
        // The queue is counted after the wait has ended, so it may have emptied by then; nothing
        // is said in that case.
        if (waiting > 0)
            CliOutput::error(
                QStringLiteral("%1 record(s) saved on this bench still wait in %2 for the archive; "
                               "what follows lacks them")
                    .arg(waiting)
                    .arg(archive::Recorder::QueueFolder()));
    }
    if (importing) return Import(archive, parser.value("import"), out);

    const QString pump = trend ? parser.value("trend") : positional.first();
    const auto history = archive.History(pump, &error);
    // The error text decides, not the list: an empty list without an error simply means that the
    // archive has no test of this pump.
    if (!error.isEmpty()) {
        CliOutput::error(QStringLiteral("the archive %1: %2").arg(where, error));
        return ExitDocument;
    }
    // Without documents there is nothing to draw, so this is a failure and no picture is written.
    // The plain listing treats the same case as an answer and ends with success.
    if (trend && history.isEmpty()) {
        CliOutput::error(QStringLiteral("no test of pump %1 in the archive %2: no trend drawn")
                             .arg(pump, location->Describe()));
        return ExitFailure;
    }
    if (trend) {
        if (!window::TrendChart::SavePng(history, parser.value("png"), &error)) {
            CliOutput::error(error);
            return ExitDocument;
        }
        out.emitEvent(QJsonObject{{"event", "trend"},
                                  {"png", QFileInfo(parser.value("png")).absoluteFilePath()},
                                  {"documents", history.size()}},
                      QStringLiteral("trend of %1 (%2 document(s)): %3")
                          .arg(pump)
                          .arg(history.size())
                          .arg(parser.value("png")));
        return ExitOk;
    }
    // Made once and only for a listing, so the plug-in is not looked for again with each entry,
    // and not at all by the modes that returned above.
    const Kinds kinds;
    for (const auto& entry : history)
        out.emitEvent(EntryJson(entry, kinds), EntryText(entry, kinds));
    // Closes the listing with the number of documents. It is sent for an empty history too, so a
    // reader of the JSON gets a final event either way.
    out.emitEvent(QJsonObject{{"event", "history"}, {"pump", pump}, {"documents", history.size()}},
                  history.isEmpty()
                      ? QStringLiteral("no test of pump %1 in the archive %2").arg(pump, location->Describe())
                      : QStringLiteral("%1 document(s) of pump %2").arg(history.size()).arg(pump));
    return ExitOk;
}

// Hands the name, the summary line and RunHistory to the command table when the program's static
// objects are built; nothing else in this file refers to RunHistory.
const CommandRegistration historyCommand(
    {QStringLiteral("history"), QStringLiteral("the pump's history from the archive; --import DIR; --trend"),
     RunHistory});

}  // namespace

}  // namespace tavra::app
