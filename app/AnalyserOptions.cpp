/*
 * Turns the port, device, model and channel options into settings of the shared host(), and words
 * the reason when no analyser could be connected. A command adds the options to its parser and
 * parses before it calls ApplyAnalyserOptions, which fills the port table, the preferred port and
 * the prepared dialog answer. If connecting then fails, WhyNoAnalyser reads the same port table
 * and examines the device file, its access rights and its lock file. NumberOption stands apart and
 * touches no host state.
 */
#include "AnalyserOptions.h"

#include "CliOutput.h"

#include "tavra/DeviceAccess.h"
#include "tavra/Host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>

namespace tavra::app {

QList<QCommandLineOption> AnalyserOptionList() {
    // Only --port has a default, so its value can be read even when it was not typed; the others
    // read as empty text when absent.
    return {
        {"port", "Port number (default 1).", "N", "1"},
        {"device", "Use PATH as the port for this run only (needs --model).", "PATH"},
        {"model", "Analyser on --device: Dravo or mirel.", "MODEL"},
        {"channel", "Answer the two-channel question with button 1 or 2.", "1|2"},
    };
}

QString CanonicalModel(const QString& typed) {
    for (const char* name : {"Dravo", "mirel", "detect"})
        if (typed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QLatin1String(name);
    // Unknown text is passed on so that the caller can refuse it.
    return typed;
}

namespace {

// Another tavra holds the port: which window or run it is, and how both pumps are tested at once.
QString TavraHolder(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QStringList args;
    // The arguments in /proc are separated and ended by NUL bytes, so the split leaves an empty
    // last piece. Dropping empty pieces also makes front() below valid on args.at(1).
    if (cmdline.open(QIODevice::ReadOnly))
        for (const QByteArray& a : cmdline.readAll().split('\0'))
            if (!a.isEmpty()) args << QString::fromLocal8Bit(a);
    // A command starts with a letter, as in `tavra run`; no argument, an option, a path starting
    // with a slash or a name ending in .xml means the window. So `tavra pump.xml` counts as a
    // window although it starts with a letter.
    const bool window = args.size() < 2 || !args.at(1).front().isLetter() || args.at(1).endsWith(QLatin1String(".xml"));
    const QString what = window ? QStringLiteral("the tavra window (process %1%2)")
                                      .arg(pid)
                                      .arg(args.size() > 1 ? QStringLiteral(", ") + args.at(1) : QString())
                                : QStringLiteral("`tavra %1` (process %2)").arg(args.mid(1).join(QLatin1Char(' '))).arg(pid);
    return QStringLiteral("%1. One process holds the analyser: to test a second pump on its other channel, "
                          "use File > New window in the tavra window")
        .arg(what);
}

// The program holding a serial device, from its lock file ("LCK..ttyUSB0" with the owner's process id).
QString LockHolder(const QString& path) {
    // The device's path below /dev, slashes as underscores: /dev/pts/3 locks as "LCK..pts_3".
    // Elsewhere the whole path: /tmp/a/tty locks as "LCK.._tmp_a_tty".
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    // Done after /dev/ is cut off; the other way round the prefix would no longer match and
    // ttyUSB0 would be looked up as _dev_ttyUSB0.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* dir : {"/var/lock", "/run/lock"}) {
        QFile lock(QStringLiteral("%1/LCK..%2").arg(QLatin1String(dir), name));
        if (!lock.open(QIODevice::ReadOnly)) continue;
        // Text that is not a number reads as 0, which the test below skips like a lock whose
        // process has ended; the next folder is then tried.
        const qint64 pid = QString::fromLatin1(lock.readLine()).trimmed().toLongLong();
        // A lock left by a program that has ended holds nothing.
        if (pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) continue;
        // The kernel ends comm with a newline, so it must be trimmed before the comparison with
        // "tavra". If it cannot be read, the process number alone is reported.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString program =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (program == QLatin1String("tavra")) return TavraHolder(pid);
        return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("%1 (process %2)").arg(program).arg(pid);
    }
    // Empty means that no living owner was found, and WhyNoAnalyser goes on to its last
    // explanation.
    return {};
}

}  // namespace

QString DevicePath(const QString& typed) {
    // Empty text must stay empty: resolved against the working folder it would become that
    // folder's own path.
    if (typed.isEmpty() || QDir::isAbsolutePath(typed)) return typed;
    // Typed in /home/a, "./tty" becomes /home/a/tty. The cleaning works on the text alone and does
    // not follow links.
    return QDir::cleanPath(QDir::current().absoluteFilePath(typed));
}

// The first cause that fits wins. What the connection attempt itself found out comes before the
// checks on the device file, and the question about power and model is left for when nothing else
// explains the failure.
QString WhyNoAnalyser(int port, bool channelsBusy, bool lost) {
    const QString path = host().ports().devicePath(port);
    if (lost)
        return QStringLiteral("the connection to the analyser on %1 was lost while connecting").arg(path);
    if (channelsBusy)
        return QStringLiteral("every channel of the analyser on %1 is busy running a test").arg(path);
    if (!QFileInfo::exists(path))
        return QStringLiteral(
                   "the device %1 (port %2) does not exist: is the cable or USB adapter plugged in?")
            .arg(path)
            .arg(port);
    // A device this user may not open is the first thing to mend, whoever else holds it.
    if (const QString refused = DeviceAccessText(CheckDeviceAccess(path)); !refused.isEmpty()) return refused;
    if (const QString holder = LockHolder(path); !holder.isEmpty())
        return QStringLiteral("the port %1 is in use by another program: %2").arg(path, holder);
    return QStringLiteral("no analyser answered on port %1 (%2): is it switched on, and is it a %3?")
        .arg(port)
        .arg(path, host().ports().information(port).deviceName.isEmpty()
                       ? QStringLiteral("Dravo or mirel")
                       : host().ports().information(port).deviceName);
}

// Checks and changes alternate, and nothing is rolled back: a bad --channel returns 0 after the
// port table and preferred port were set. The caller is expected to end on 0.
int ApplyAnalyserOptions(const QCommandLineParser& parser, bool anyPort) {
    bool ok = false;
    const int port = parser.value("port").toInt(&ok);
    // 0 is the error result of this function, so it can never be a valid port.
    if (!ok || port <= 0) {
        CliOutput::error(QStringLiteral("--port needs a port number above 0"));
        return 0;
    }
    auto& h = host();
    if (parser.isSet("device")) {
        const QString model = CanonicalModel(parser.value("model"));
        // "detect" is a known model name but is refused here, as is a missing --model, which reads
        // as empty text.
        if (model != QLatin1String("Dravo") && model != QLatin1String("mirel")) {
            CliOutput::error(QStringLiteral("--device needs --model Dravo or --model mirel"));
            return 0;
        }
        const QString typed = parser.value("device");
        const QString device = DevicePath(typed);
        // Catches a bare ttyUSB0, which DevicePath has placed in the working folder. If the name
        // exists in neither place it is let through, and WhyNoAnalyser can report the missing
        // device.
        if (!QFileInfo::exists(device) && QFileInfo::exists(QStringLiteral("/dev/") + typed)) {
            CliOutput::error(QStringLiteral("--device %1: there is no %2; a device below /dev is named "
                                            "with its full path, /dev/%1")
                                 .arg(typed, device));
            return 0;
        }
        h.ports().assign(port, device, model, false);
    }
    if (!anyPort && !parser.isSet("device") && h.ports().information(port).deviceName.isEmpty()) {
        CliOutput::error(QStringLiteral("port %1 is not assigned to an analyser; assign it with\n"
                                        "  tavra ports assign %1 /dev/ttyUSB0 --model detect\n"
                                        "or name the device for this run: --device PATH --model Dravo|mirel")
                             .arg(port));
        return 0;
    }
    h.ports().setPreferredPort(port);
    if (parser.isSet("channel")) {
        const QString c = parser.value("channel");
        if (c != QLatin1String("1") && c != QLatin1String("2")) {
            CliOutput::error(QStringLiteral("--channel must be 1 or 2"));
            return 0;
        }
        // This relies on the name in the port table, so it must follow the assignment above. Any
        // name other than Dravo lets channel 2 through.
        if (c == QLatin1String("2") && h.ports().information(port).deviceName == QLatin1String("Dravo")) {
            CliOutput::error(
                QStringLiteral("--channel 2: the Dravo analyser on port %1 has one channel only").arg(port));
            return 0;
        }
        // The answer is stored before the dialog can appear; without --channel none is set here.
        h.dialogs().setAnswer(QStringLiteral("FSelectChannel"), c);
    }
    h.messages().setMode(InteractionMode::Unattended);
    // With a screen the channel question is asked for real; without one it counts as closed.
    h.dialogs().setInteractive(QGuiApplication::platformName() != QLatin1String("offscreen"));
    return port;
}

// A number option; nullopt when absent, and `bad` set when it is not a number from `min` to `max`
// (checked before any rounding, so that a huge value never wraps into a small one).
std::optional<double> NumberOption(const QCommandLineParser& parser, const QString& name, double min,
                                   double max, const QString& unit, bool& bad) {
    // An absent option leaves `bad` alone, and no path clears it. The caller sets it to false
    // first and can then share one flag among several calls.
    if (!parser.isSet(name)) return std::nullopt;
    bool ok = false;
    const double v = parser.value(name).toDouble(&ok);
    const QString range =
        QStringLiteral("%1 to %2%3").arg(min).arg(max).arg(unit.isEmpty() ? QString() : " " + unit);
    if (!ok || !std::isfinite(v)) {
        CliOutput::error(
            QStringLiteral("--%1 needs a number from %2, not '%3'").arg(name, range, parser.value(name)));
        bad = true;
        return std::nullopt;
    }
    // Both limits are allowed. With a range of 1 to 10, 10 passes and 10.4 is refused, even if the
    // caller would round it to 10.
    if (v < min || v > max) {
        CliOutput::error(QStringLiteral("--%1 %2 is out of range: %3").arg(name, parser.value(name), range));
        bad = true;
        return std::nullopt;
    }
    return v;
}

}  // namespace tavra::app
