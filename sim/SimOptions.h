/*
 * Holds the parsed command line as plain values, so that parsing and checking are finished before
 * a Simulator is touched.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QStringList>
#include <optional>

#include "Model.h"

// Both this class and Simulator are used only by reference here, so a declaration is enough.
class QCommandLineParser;

namespace mtisim {

class Simulator;

// Command-line options of mti-sim and how they set up a simulator.
class SimOptions {
public:
    static void declare(QCommandLineParser& parser);
    static std::optional<SimOptions> fromParser(const QCommandLineParser& parser, QString* error);
    void applyTo(Simulator& sim) const;

    Model model = Model::Dravo;
    double speed = 1.0;
    QList<int> busyChannels;
    QStringList silentCodes;
    QList<QPair<QString, int>> errorReplies;
    int refuseStart = 0;
    int delayMs = 0;
    bool split = false;
    bool merge = false;
    int garbageEvery = 0;
    int unit = 0;  // 0 = the analyser's default
    double pumpErrorPercent = 0.0;
    double alarmPressure = 0.0;  // 0 = the default
    int unavailableSeconds = 0;
    double silentAfter = 0.0;
    // -1 means no channel was named; a parsed one is 0 or 1.
    int silentChannel = -1;
    QStringList dropReplies;
    QList<QPair<QString, int>> ignored;
};

}  // namespace mtisim
