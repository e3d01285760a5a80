// `tavra ports`: which analyser is on which port.
#include "AnalyserOptions.h"
#include "CDravoVTI.h"
#include "CliOutput.h"
#include "Command.h"
#include "tavra/Host.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace tavra::app {

namespace {

// Probes one port for an analyser; returns the device name that answered, or empty text.
QString Detect(int port) {
    dravo::CDravoVTI probe;
    // The probe object lives only for this call, so nothing held in it passes from one port to the
    // next. RunPorts tests the returned name for emptiness in both detect and assign.
    return probe.QueryMTI(port).deviceName;
}

// Asks the host for the port afresh instead of taking path and device from the caller, so after an
// assign the line shows what the host holds now. A port without a device name has an empty
// "device" in the JSON event, while the text says "(no analyser)". Path and device go into one
// arg() call, which fills both places in a single pass, so a path that itself contains %3 is
// printed unchanged.
void PrintPort(const CliOutput& out, int port) {
    const PortInformation info = host().ports().information(port);
    out.emitEvent(
        QJsonObject{{"event", "port"}, {"port", port}, {"path", info.path}, {"device", info.deviceName}},
        QStringLiteral("port %1: %2 %3")
            .arg(port)
            .arg(info.path, info.deviceName.isEmpty() ? QStringLiteral("(no analyser)") : info.deviceName));
}

// Each command word has a branch that ends in a return, so only a missing or unknown word reaches
// the error at the end. A new command has to keep to that.
int RunPorts(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Which analyser is on which port (kept in host.ini under TAVRA_HOME).\n\n"
        "  list                                      the assigned ports\n"
        "  assign N PATH --model Dravo|mirel|detect  serve port N from PATH; detect asks the device\n"
        "  remove N                                  take port N's assignment out\n"
        "  detect                                    probe every assigned port"));
    AddHelpOption(parser);
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                                 QStringLiteral("list|assign|remove|detect"));
    parser.addOptions({{"model", "Analyser on the port: Dravo, mirel or detect.", "MODEL"},
                       {"json", "One JSON object per line on stdout."}});
    // parse() takes the first entry for the program name and skips it; without the text put in
    // front, the command word would be lost. A bad option makes it return false instead of ending
    // the process, which leaves the exit code to this function.
    if (!parser.parse(QStringList{QStringLiteral("tavra ports")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra ports"));
        return ExitOk;
    }
    host().messages().setMode(InteractionMode::Unattended);
    const CliOutput out(parser.isSet("json"));
    out.routeMessages();
    const QStringList pos = parser.positionalArguments();
    const QString command = pos.value(0);
    auto& ports = host().ports();

    if (command == QLatin1String("list")) {
        if (ports.configuredPorts().isEmpty()) {
            out.emitEvent(
                QJsonObject{{"event", "ports"}, {"count", 0}},
                QStringLiteral("no port is assigned; assign one with: tavra ports assign 1 /dev/ttyUSB0 "
                               "--model detect"));
        }
        for (int port : ports.configuredPorts())
            PrintPort(out, port);
        return ExitOk;
    }
    if (command == QLatin1String("remove")) {
        bool ok = false;
        // A missing N needs no test of its own: value(1) past the end gives empty text, toInt()
        // fails on it and ok turns false. "0" and "-2" do convert and are stopped by the range
        // test.
        const int port = pos.value(1).toInt(&ok);
        if (!ok || port <= 0) {
            CliOutput::error(QStringLiteral("usage: tavra ports remove N"));
            return ExitUsage;
        }
        if (!ports.configuredPorts().contains(port)) {
            CliOutput::error(QStringLiteral("port %1 is not assigned").arg(port));
            return ExitUsage;
        }
        if (!ports.remove(port)) {
            CliOutput::error(QStringLiteral("could not write %1").arg(host().hostIniPath()));
            return ExitDocument;
        }
        out.emitEvent(QJsonObject{{"event", "removed"}, {"port", port}},
                      QStringLiteral("port %1 removed").arg(port));
        return ExitOk;
    }
    if (command == QLatin1String("detect")) {
        int found = 0;
        if (ports.configuredPorts().isEmpty())
            CliOutput::error(QStringLiteral(
                "no port is assigned; assign one with: tavra ports assign N PATH --model detect"));
        for (int port : ports.configuredPorts()) {
            const QString device = Detect(port);
            // One answer is enough for success: with three assigned ports and one analyser, found
            // is 1 and the exit code ExitOk. With no port assigned the loop never runs, found
            // stays 0 and the result is ExitNoAnalyser.
            found += device.isEmpty() ? 0 : 1;
            out.emitEvent(QJsonObject{{"event", "probe"}, {"port", port}, {"device", device}},
                          QStringLiteral("port %1: %2")
                              .arg(port)
                              .arg(device.isEmpty() ? QStringLiteral("no analyser") : device));
        }
        return found > 0 ? ExitOk : ExitNoAnalyser;
    }
    if (command == QLatin1String("assign")) {
        bool ok = false;
        const int port = pos.value(1).toInt(&ok);
        const QString path = DevicePath(pos.value(2));
        QString model = CanonicalModel(parser.value("model"));
        if (!ok || port <= 0 || path.isEmpty()) {
            CliOutput::error(QStringLiteral("usage: tavra ports assign N PATH --model Dravo|mirel|detect"));
            return ExitUsage;
        }
        if (model != QLatin1String("Dravo") && model != QLatin1String("mirel") &&
            model != QLatin1String("detect")) {
            CliOutput::error(QStringLiteral("--model must be Dravo, mirel or detect"));
            return ExitUsage;
        }
        // Only a warning, so a port can be set up before its device is plugged in.
        if (!QFileInfo::exists(path))
            CliOutput::error(QStringLiteral("warning: %1 does not exist (yet)").arg(path));
        if (model == QLatin1String("detect")) {
            // Detect() gets a port number and no path, so the path has to be attached to the port
            // before the probe. The name that answers then replaces the word "detect" in model,
            // and the assign below stores that name.
            ports.assign(port, path, QString(), false);
            model = Detect(port);
            if (model.isEmpty()) {
                CliOutput::error(QStringLiteral("no analyser answers on %1; nothing assigned").arg(path));
                return ExitNoAnalyser;
            }
        }
        if (!ports.assign(port, path, model, true)) {
            CliOutput::error(QStringLiteral("could not write %1").arg(host().hostIniPath()));
            return ExitDocument;
        }
        PrintPort(out, port);
        return ExitOk;
    }
    CliOutput::error(QStringLiteral("ports: which command? (list, assign, remove, detect)"));
    return ExitUsage;
}

// The only way to RunPorts in this file: the object is built during static initialisation and
// carries the command word, its summary and the function.
const CommandRegistration portsCommand(
    {QStringLiteral("ports"), QStringLiteral("which analyser is on which port: list, assign, remove, detect"),
     RunPorts});

}  // namespace

}  // namespace tavra::app
