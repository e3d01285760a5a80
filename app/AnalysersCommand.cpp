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

// Chooses a branch by the first word and the exact number of words; each branch returns its own
// exit code, and whatever matches none reaches the usage line at the end. ExitUsage stands for
// input that must be typed differently, ExitDocument for a calibration book that could not be read
// or written.
int RunAnalysers(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Each analyser's calibrations and due dates, by serial number (kept in analysers.json under\n"
        "TAVRA_HOME, every calibration recorded). Certificates print the one in force when the test\n"
        "ran; a test on an analyser past its due date asks (the window) or warns (tavra run;\n"
        "--require-calibration refuses). A calibration date in the future, or a due date before it,\n"
        "is refused (exit 2).\n\n"
        "  list                                                  each analyser's current calibration\n"
        "  set SERIAL --calibrated YYYY-MM-DD --due YYYY-MM-DD   record a calibration\n"
        "  history SERIAL                                        every calibration of one analyser"));
    AddHelpOption(parser);
    // Setting the description replaces it, so the text above is read back and the exit codes are
    // appended to it.
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                                 QStringLiteral("list|set SERIAL|history SERIAL"));
    parser.addOptions({{"calibrated", "Date of the last calibration.", "YYYY-MM-DD"},
                       {"due", "Date the next calibration is due.", "YYYY-MM-DD"},
                       {"json", "One JSON object per line on stdout."}});
    // The parser takes the first entry as the program's name, so one is put in front; without it
    // the word "list" would be swallowed. parse() reports a mistake here, where process() would
    // end the program itself.
    if (!parser.parse(QStringList{QStringLiteral("tavra analysers")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    // Looked at before the command word, so that --help works with no command at all.
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra analysers"));
        return ExitOk;
    }
    const CliOutput out(parser.isSet("json"));
    const QStringList pos = parser.positionalArguments();
    // value(0) gives empty text when no word was typed, which matches no command and ends at the
    // usage line.
    const QString command = pos.value(0);
    if (command == QLatin1String("list") && pos.size() == 1) {
        // A QMap is walked in key order, so the list comes out sorted by serial number as text:
        // "10" before "9".
        QMap<QString, Calibration> book;
        try {
            book = CalibrationBook::Load();
        } catch (const std::exception& e) {
            CliOutput::error(ErrorText(e));
            return ExitDocument;
        }
        // Taken once, so that every row is compared with the same day even if midnight passes
        // during the listing.
        const QDate today = QDate::currentDate();
        for (auto it = book.cbegin(); it != book.cend(); ++it) {
            // The due date itself still counts as in time: due on the 10th, an analyser is overdue
            // from the 11th.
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
        // Only human readers get this line; in JSON mode an empty book prints nothing, since plain
        // text would break the one-object-per-line output. Either way it is a success.
        if (book.isEmpty() && !out.json()) QTextStream(stdout) << "no analyser's calibration is recorded\n";
        return ExitOk;
    }
    if (command == QLatin1String("set") && pos.size() == 2) {
        // Trimmed here and in the history branch alike, so that a serial number quoted with stray
        // spaces finds the same entry.
        const QString serial = pos.at(1).trimmed();
        // An option left out reads as empty text and gives an invalid date, as does an impossible
        // day such as 30 February. The validity test below therefore covers missing and mistyped
        // dates together.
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
        // Asked before anything is stored, so that each refusal can name the offending dates and
        // end as a usage error.
        switch (CalibrationBook::Check({calibrated, due})) {
            case CalibrationFault::CalibratedInFuture:
                CliOutput::error(QStringLiteral("the calibration date %1 is in the future")
                                     .arg(calibrated.toString(Qt::ISODate)));
                return ExitUsage;
            case CalibrationFault::DueBeforeCalibration:
                CliOutput::error(QStringLiteral("the due date %1 is before the calibration on %2")
                                     .arg(due.toString(Qt::ISODate), calibrated.toString(Qt::ISODate)));
                return ExitUsage;
            // Both dates were found valid above, so NotADate has nothing left to report here and
            // goes on to the storing step like None.
            case CalibrationFault::NotADate:
            case CalibrationFault::None:
                break;
        }
        try {
            // The confirmation below is printed only once this has returned without throwing.
            CalibrationBook::Set(serial, {calibrated, due});
        } catch (const std::exception& e) {
            CliOutput::error(ErrorText(e));
            return ExitDocument;
        }
        out.emitEvent(QJsonObject{{"event", "analyser"},
                                  {"serial", serial},
                                  {"calibrated", calibrated.toString(Qt::ISODate)},
                                  {"due", due.toString(Qt::ISODate)}},
                      QStringLiteral("%1: calibrated %2, due %3")
                          .arg(serial, calibrated.toString(Qt::ISODate), due.toString(Qt::ISODate)));
        return ExitOk;
    }
    if (command == QLatin1String("history") && pos.size() == 2) {
        const QString serial = pos.at(1).trimmed();
        QList<Calibration> history;
        try {
            // value() gives an empty list for an unknown serial number, so that case needs no
            // lookup of its own and is reported below.
            history = CalibrationBook::LoadHistory().value(serial);
        } catch (const std::exception& e) {
            CliOutput::error(ErrorText(e));
            return ExitDocument;
        }
        if (history.isEmpty()) {
            CliOutput::error(QStringLiteral("no calibration of the analyser %1 is recorded").arg(serial));
            return ExitUsage;
        }
        // The entries are printed in the order in which the book returns them. Their event is
        // named "calibration", so a JSON reader can tell them from the "analyser" events of list
        // and set.
        for (const Calibration& c : history)
            out.emitEvent(QJsonObject{{"event", "calibration"},
                                      {"serial", serial},
                                      {"calibrated", c.calibrated.toString(Qt::ISODate)},
                                      {"due", c.due.toString(Qt::ISODate)}},
                          QStringLiteral("%1: calibrated %2, due %3")
                              .arg(serial, c.calibrated.toString(Qt::ISODate), c.due.toString(Qt::ISODate)));
        return ExitOk;
    }
    // Reached by a missing or unknown word and also by a wrong count, such as "list" with an extra
    // word or "set" without a serial number.
    CliOutput::error(QStringLiteral(
        "use: tavra analysers list | set SERIAL --calibrated DATE --due DATE | history SERIAL"));
    return ExitUsage;
}

// Ties the command word, its one-line summary and the handler together in an object built during
// static initialisation. Nothing else here refers to RunAnalysers, so removing this object would
// leave it without a caller.
const CommandRegistration analysersCommand({QStringLiteral("analysers"),
                                            QStringLiteral("the analysers' calibration and due dates"),
                                            RunAnalysers});

}  // namespace

}  // namespace tavra::app
