#include "Command.h"

#include "tavra/Host.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

namespace tavra::app {

namespace {
QList<Command>& Registry() {
    static QList<Command> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    QTextStream s(out);
    s << "usage: tavra <command> [options]\n\ncommands:\n";
    for (const Command& c : Commands())
        s << "  " << c.name.leftJustified(10) << c.summary << "\n";
    s << "\n'tavra <command> --help' describes a command's options.\n";
}
}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    Registry().append(std::move(command));
}

const QList<Command>& Commands() {
    return Registry();
}

}  // namespace tavra::app

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns on every window shown that it cannot pass size hints on: noise for
// someone reading a run's output.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}
}  // namespace

int main(int argc, char** argv) {
    // Without a display the tool still runs: dialogs and widgets go to Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    g_previousHandler = qInstallMessageHandler(FilterQtMessages);
    QApplication::setApplicationName(QStringLiteral("tavra"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRA_VERSION));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        tavra::app::PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? tavra::app::ExitUsage : tavra::app::ExitOk;
    }
    const QString name = args.takeFirst();
    for (const auto& command : tavra::app::Commands()) {
        if (command.name != name) continue;
        // Whatever a command did not handle ends it with a message, never with an abort.
        try {
            return command.run(args);
        } catch (const std::exception& e) {
            QTextStream(stderr) << "tavra " << name << ": internal error: " << e.what() << "\n";
        } catch (...) {
            QTextStream(stderr) << "tavra " << name << ": internal error\n";
        }
        return tavra::app::ExitFailure;
    }
    QTextStream(stderr) << "tavra: unknown command '" << name << "'\n";
    tavra::app::PrintUsage(stderr);
    return tavra::app::ExitUsage;
}
