#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace tavra::app {

// The options that say which analyser a command talks to: --port, --device/--model, --channel.
QList<QCommandLineOption> AnalyserOptionList();
// Applies them to the host for this run (port table, preferred port, channel answer, unattended
// message boxes). Returns the port, or 0 after printing a usage error.
int ApplyAnalyserOptions(const QCommandLineParser& parser);

}  // namespace tavra::app
