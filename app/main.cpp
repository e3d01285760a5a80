#include "Archive.h"
#include "CPlugInDravo.h"
#include "CliOutput.h"
#include "Command.h"
#include "MainWindow.h"
#include "NewDocumentDialog.h"
#include "Recovery.h"

#include "tavra/Host.h"
#include "tavra/Language.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace tavra::app {

namespace {
QList<Command>& Registry() {
    static QList<Command> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    QTextStream s(out);
    s << "usage: tavra <command> [options]\n       tavra [DOC]            the window, on a new document or "
         "on DOC\n"
         "       tavra help [command] | --version\n\ncommands:\n";
    for (const Command& c : Commands())
        s << "  " << c.name.leftJustified(10) << c.summary << "\n";
    s << "\nglobal options: --language en|de (messages and reports in that language, this run only)\n";
    s << "\n'tavra <command> --help' describes a command's options.\n\n" << ExitCodeTable();
}
}  // namespace

QString ExitCodeTable() {
    return QStringLiteral(
        "exit codes (every command):\n"
        "  0    done, and every test passed\n"
        "  1    a test failed, was aborted, was not run or has no final result\n"
        "  2    usage: an unknown command or option, a value out of range\n"
        "  3    no analyser connected\n"
        "  4    start refused (also: every channel of the analyser busy)\n"
        "  5    connection lost (also: the analyser fell silent during a test)\n"
        "  6    a file could not be read or written\n"
        "  130  interrupted (what was measured is saved first, as aborted)\n");
}

void AddHelpOption(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help.")));
}

QString CommandHelp(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    const qsizetype end = text.indexOf(QLatin1String(" [options]"));
    if (text.startsWith(QLatin1String("Usage: ")) && end > 0) text.replace(7, end - 7, command);
    return text;
}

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

namespace {
// `tavra DOC`: an argument that names a document rather than a command.
bool NamesDocument(const QString& arg) {
    if (arg.startsWith(QLatin1Char('-'))) return false;
    for (const auto& command : tavra::app::Commands())
        if (command.name == arg) return false;
    return arg.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || arg.contains(QLatin1Char('/')) ||
           QFileInfo(arg).isFile();
}

// The end of a run: the archive's thread gets a few seconds for what waits. One stuck in a
// statement past that is not waited for; what it had not recorded stays in the queue.
int Finished(int code) {
    // Recovery copies still being written, or removed after a save, are finished first: a copy
    // left behind of a saved document would be offered again at the next start. A disk that does
    // not answer in ten seconds is not waited for; the copy it holds is at worst offered again.
    const bool copiesDone = tavra::session::recovery::writer::Wait(10000);
    // A thread still inside an archive statement or a disk write must not see the program's
    // statics go: the program then ends without them.
    const bool archiveDone = tavra::app::FinishArchive();
    if (copiesDone && archiveDone && !tavra::window::NewDocumentDialog::Searching()) return code;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// The host's window on a new document, or on DOC.
int RunWindow(const QString& path) {
    tavra::host().messages().setMode(tavra::InteractionMode::Gui);
    tavra::host().dialogs().setInteractive(true);
    tavra::window::MainWindow window;
    if (!path.isEmpty()) window.OpenDocument(path);
    // Start-up measurements: end as soon as the window has painted its first frame.
    if (qEnvironmentVariableIsSet("TAVRA_QUIT_AFTER_FIRST_FRAME")) {
        struct FirstFrame : QObject {
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                return false;
            }
        };
        auto* filter = new FirstFrame;
        filter->setParent(&window);
        window.installEventFilter(filter);
    }
    window.show();
    window.OfferRecovery();
    tavra::archive::Recorder::Replay();  // records that waited for the archive, in the background
    return QApplication::exec();
}
}  // namespace

int main(int argc, char** argv) {
    // Without a display the window cannot open; the subcommands still run, their dialogs and widgets
    // on Qt's offscreen platform.
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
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
    // The global language option may stand anywhere.
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString value;
        if (args[i] == QLatin1String("--language") && i + 1 < args.size()) {
            value = args[i + 1];
            args.remove(i, 2);
        } else if (args[i].startsWith(QLatin1String("--language="))) {
            value = args[i].mid(11);
            args.remove(i);
        } else {
            continue;
        }
        const QString code = value.toLower();
        if (code != QLatin1String("en") && code != QLatin1String("de")) {
            QTextStream(stderr) << "tavra: --language must be en or de, not '" << value << "'\n";
            return tavra::app::ExitUsage;
        }
        tavra::host().language().setLanguage(code == QLatin1String("de") ? QStringLiteral("Deutsch")
                                                                         : QStringLiteral("English"));
        --i;
    }
    if (args.isEmpty() || (args.size() == 1 && NamesDocument(args.first()))) {
        if (headless) {
            if (!args.isEmpty()) QTextStream(stderr) << "tavra: no display to open the window on\n";
            tavra::app::PrintUsage(stderr);
            return tavra::app::ExitUsage;
        }
        return Finished(RunWindow(args.isEmpty() ? QString() : args.first()));
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
        (args.first() == QLatin1String("help") && args.size() == 1)) {
        tavra::app::PrintUsage(stdout);
        return tavra::app::ExitOk;
    }
    if (args.first() == QLatin1String("--version") || args.first() == QLatin1String("version")) {
        dravo::CPlugInDravo plugIn;
        QTextStream(stdout) << "tavra " << QApplication::applicationVersion() << "\n"
                            << "test plug-in (Dravo/mirel) " << plugIn.Version() << "\n";
        return tavra::app::ExitOk;
    }
    // `tavra help COMMAND` is `tavra COMMAND --help`.
    if (args.first() == QLatin1String("help")) args = QStringList{args.at(1), QStringLiteral("--help")};
    const QString name = args.takeFirst();
    for (const auto& command : tavra::app::Commands()) {
        if (command.name != name) continue;
        // Whatever a command did not handle ends it with a message, never with an abort.
        try {
            return Finished(command.run(args));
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
