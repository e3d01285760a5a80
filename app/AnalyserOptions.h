#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include <optional>

namespace tavra::app {

// The options that say which analyser a command talks to: --port, --device/--model, --channel.
QList<QCommandLineOption> AnalyserOptionList();
// Applies them to the host for this run (port table, preferred port, channel answer, unattended
// message boxes). Returns the port, or 0 after printing a usage error. Unless `anyPort`, a port must
// be assigned to an analyser (or named with --device).
int ApplyAnalyserOptions(const QCommandLineParser& parser, bool anyPort = false);
// A device path as typed, a relative one taken from the working folder as every other path is (the
// serial library would look for it below /dev, and "./tty" in two folders would share one lock).
QString DevicePath(const QString& typed);
// A model name as typed, in any case ("dravo", "MIREL", "Detect"), spelt as the host keeps it
// ("Dravo", "mirel", "detect"); other text unchanged.
QString CanonicalModel(const QString& typed);
// Why no analyser could be connected on `port`, pointing the right way: a device that does not exist,
// a port another program holds, or nothing answering. `channelsBusy` and `lost` come from the
// connection attempt.
QString WhyNoAnalyser(int port, bool channelsBusy, bool lost);

// A number option; nullopt when absent, and `bad` set (with the reason on stderr, naming the option
// and its range) when it is not a number from `min` to `max`.
std::optional<double> NumberOption(const QCommandLineParser& parser, const QString& name, double min, double max,
                                   const QString& unit, bool& bad);

}  // namespace tavra::app
