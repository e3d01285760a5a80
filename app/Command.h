#pragma once

#include <QStringList>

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

// Exit codes shared by the commands.
enum ExitCode {
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNoAnalyser = 3,
    ExitStartRefused = 4,
    ExitConnectionLost = 5,
    ExitDocument = 6  // a document could not be read or written
};

}  // namespace tavra::app
