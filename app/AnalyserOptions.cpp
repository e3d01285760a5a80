#include "AnalyserOptions.h"

#include "CliOutput.h"

#include "tavra/Host.h"

#include <QGuiApplication>

namespace tavra::app {

QList<QCommandLineOption> AnalyserOptionList() {
    return {
        {"port", "Port number (default 1).", "N", "1"},
        {"device", "Use PATH as the port for this run only (needs --model).", "PATH"},
        {"model", "Analyser on --device: Dravo or mirel.", "MODEL"},
        {"channel", "Answer the two-channel question with button 1 or 2.", "1|2"},
    };
}

int ApplyAnalyserOptions(const QCommandLineParser& parser) {
    bool ok = false;
    const int port = parser.value("port").toInt(&ok);
    if (!ok || port <= 0) {
        CliOutput::error(QStringLiteral("--port needs a port number above 0"));
        return 0;
    }
    auto& h = host();
    if (parser.isSet("device")) {
        const QString model = parser.value("model");
        if (model != QLatin1String("Dravo") && model != QLatin1String("mirel")) {
            CliOutput::error(QStringLiteral("--device needs --model Dravo or --model mirel"));
            return 0;
        }
        h.ports().assign(port, parser.value("device"), model, false);
    }
    h.ports().setPreferredPort(port);
    if (parser.isSet("channel")) {
        const QString c = parser.value("channel");
        if (c != QLatin1String("1") && c != QLatin1String("2")) {
            CliOutput::error(QStringLiteral("--channel must be 1 or 2"));
            return 0;
        }
        h.dialogs().setAnswer(QStringLiteral("FSelectChannel"), c);
    }
    h.messages().setMode(InteractionMode::Unattended);
    // With a screen the channel question is asked for real; without one it counts as closed.
    h.dialogs().setInteractive(QGuiApplication::platformName() != QLatin1String("offscreen"));
    return port;
}

}  // namespace tavra::app
