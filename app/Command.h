#pragma once

#include <QStringList>

class QCommandLineParser;

#include <functional>

namespace tavra::app {

// A subcommand of `tavra`. Each command's source file registers itself, so adding one needs no
// edit of the dispatcher.
struct Command {
    QString name;
    QString summary;
    // Receives the arguments after the command name; returns the exit code.
    std::function<int(const QStringList& args)> run;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const QList<Command>& Commands();

// The exit codes, the same for every command (printed by `tavra --help` and every command's help).
QString ExitCodeTable();
// -h/--help without Qt's --help-all (which would list Qt's own options).
void AddHelpOption(QCommandLineParser& parser);
// The parser's help with its usage line naming the command ("Usage: tavra run [options] ...").
QString CommandHelp(const QCommandLineParser& parser, const QString& command);

// Exit codes shared by the commands.
enum ExitCode {
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNoAnalyser = 3,
    ExitStartRefused = 4,
    ExitConnectionLost = 5,
    ExitDocument = 6,  // a document could not be read or written
    ExitInterrupted = 130
};

}  // namespace tavra::app
