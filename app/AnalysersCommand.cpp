// `tavra analysers`: each analyser's last calibration and when it is due, printed on certificates.
#include "CliOutput.h"
#include "Command.h"

#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QTextStream>

namespace tavra::app {

namespace {

// Handles one call in order: parse, help, then `list` or `set`, each of which returns by itself.
// Whatever matches neither falls through to the usage line at the end.
int RunAnalysers(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Each analyser's last calibration and its due date, by serial number (kept in analysers.json\n"
        "under TAVRA_HOME). Certificates print them beside the analyser; a test on an analyser past\n"
        "its due date asks (the window) or warns (tavra run; --require-calibration refuses).\n\n"
        "  list                                                  the recorded analysers\n"
        "  set SERIAL --calibrated YYYY-MM-DD --due YYYY-MM-DD   record a calibration"));
    AddHelpOption(parser);
    // The description is read back and set again, so the shared exit code table follows the
    // command's own text in the help.
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                                 QStringLiteral("list|set SERIAL"));
    parser.addOptions({{"calibrated", "Date of the last calibration.", "YYYY-MM-DD"},
                       {"due", "Date the next calibration is due.", "YYYY-MM-DD"},
                       {"json", "One JSON object per line on stdout."}});
    // parse is used rather than process, which would end the program itself on an error; this way
    // the command returns its own exit code. The parser skips the first entry as the program name,
    // so one is put in front of the arguments.
    if (!parser.parse(QStringList{QStringLiteral("tavra analysers")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra analysers"));
        return ExitOk;
    }
    const CliOutput out(parser.isSet("json"));
    const QStringList pos = parser.positionalArguments();
    // value(0) gives an empty string when no word was typed, which matches neither command and so
    // ends in the usage error.
    const QString command = pos.value(0);
    // The count is checked too, so a stray word after `list` is a usage error instead of being
    // ignored.
    if (command == QLatin1String("list") && pos.size() == 1) {
        QMap<QString, Calibration> book;
        try {
            // Loading can throw. It is caught here so that an unreadable book ends in
            // ExitDocument, before anything is printed on stdout.
            book = CalibrationBook::Load();
        } catch (const std::exception& e) {
            CliOutput::error(ErrorText(e));
            return ExitDocument;
        }
        const QDate today = QDate::currentDate();
        // QMap iterates in key order, so the analysers are listed sorted by serial number as text:
        // "10" comes before "9".
        for (auto it = book.cbegin(); it != book.cend(); ++it) {
            // The comparison is strict: an analyser due today is still in time, and becomes
            // overdue tomorrow.
            const bool overdue = it->due < today;
            out.emitEvent(
                QJsonObject{{"event", "analyser"},
                            {"serial", it.key()},
                            {"calibrated", it->calibrated.toString(Qt::ISODate)},
                            {"due", it->due.toString(Qt::ISODate)},
                            {"overdue", overdue}},
                QStringLiteral("%1: calibrated %2, due %3%4")
                    .arg(it.key(), it->calibrated.toString(Qt::ISODate), it->due.toString(Qt::ISODate),
                         overdue ? QStringLiteral(" (OVERDUE)") : QString()));
        }
        // With --json an empty book prints nothing at all, so a machine reader meets only JSON
        // objects on stdout.
        if (book.isEmpty() && !out.json()) QTextStream(stdout) << "no analyser's calibration is recorded\n";
        return ExitOk;
    }
    if (command == QLatin1String("set") && pos.size() == 2) {
        const QString serial = pos.at(1).trimmed();
        // A missing option gives empty text and an impossible day such as 30 February does not
        // parse; both become invalid dates, which one check below catches.
        const QDate calibrated = QDate::fromString(parser.value("calibrated"), Qt::ISODate);
        const QDate due = QDate::fromString(parser.value("due"), Qt::ISODate);
        if (serial.isEmpty()) {
            CliOutput::error(QStringLiteral("give the analyser's serial number"));
            return ExitUsage;
        }
        if (!calibrated.isValid() || !due.isValid()) {
            CliOutput::error(QStringLiteral("--calibrated and --due must both be dates written YYYY-MM-DD"));
            return ExitUsage;
        }
        // Compared only once both dates are known to be valid. A due date equal to the calibration
        // date is accepted.
        if (due < calibrated) {
            CliOutput::error(QStringLiteral("the due date %1 is before the calibration on %2")
                                 .arg(due.toString(Qt::ISODate), calibrated.toString(Qt::ISODate)));
            return ExitUsage;
        }
        try {
            CalibrationBook::Set(serial, {calibrated, due});
        } catch (const std::exception& e) {
            CliOutput::error(ErrorText(e));
            return ExitDocument;
        }
        // Printed only after Set has returned without throwing, so this line confirms the record.
        // It has the fields of a `list` event except "overdue".
        out.emitEvent(QJsonObject{{"event", "analyser"},
                                  {"serial", serial},
                                  {"calibrated", calibrated.toString(Qt::ISODate)},
                                  {"due", due.toString(Qt::ISODate)}},
                      QStringLiteral("%1: calibrated %2, due %3")
                          .arg(serial, calibrated.toString(Qt::ISODate), due.toString(Qt::ISODate)));
        return ExitOk;
    }
    // Reached for an unknown command, for `list` with extra words and for `set` without exactly
    // one serial number.
    CliOutput::error(QStringLiteral("use: tavra analysers list | set SERIAL --calibrated DATE --due DATE"));
    return ExitUsage;
}

// Constructing this object at program start registers the command, so RunAnalysers needs no other
// caller here.
const CommandRegistration analysersCommand({QStringLiteral("analysers"),
                                            QStringLiteral("the analysers' calibration and due dates"),
                                            RunAnalysers});

}  // namespace

}  // namespace tavra::app
