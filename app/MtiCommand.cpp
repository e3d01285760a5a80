// `tavra mti`: driver diagnostics on one port, through the real driver library.
#include "AnalyserOptions.h"
#include "CDravoChannel.h"
#include "CDravoVTI.h"
#include "CliOutput.h"
#include "Command.h"
#include "Protocol.h"
#include "RecordOutput.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"
#include "tavra/PressureUnit.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavra::app {

namespace {

// Runs one diagnostic command against one analyser and prints what comes back. RunMti parses the
// options, picks the port and gives a single MtiSession to the function for the command. Apart
// from the probe, these functions check their own options, call connect(), talk to the driver,
// call finish() and pass their result through endCode(), in that order. The flag `lost` is shared
// by them all: the driver's signal sets it, the waiting loops watch it and endCode() lets it
// override the result. Test records arrive through poll(), which empties the driver's queue.
class MtiSession {
public:
    // Keeps references, so the parser and the output have to outlive the session; RunMti declares
    // both before it.
    MtiSession(const QCommandLineParser& p, CliOutput& out) : parser(p), out(out) {}

    const QCommandLineParser& parser;
    CliOutput& out;
    int port = 1;
    dravo::CDravoVTI vti;
    // Set by the signal connected in connect() and never cleared, so a loss at any moment still
    // counts at the end.
    bool lost = false;

    // Range-checked as `tavra run` checks it, before anything is sent.
    double number(const QString& name, double min, double max, const char* unit, double fallback,
                  bool* ok) const {
        // *ok is only ever set to false here. One variable can therefore be passed through a row
        // of calls and tested once after the last.
        bool bad = false;
        const auto v = NumberOption(parser, name, min, max, QLatin1String(unit), bad);
        if (bad) *ok = false;
        // The fallback is not checked against the range. Callers use this to mark an option as not
        // given, for instance -1 where 0 is the smallest value allowed.
        return v.value_or(fallback);
    }

    // Connects; returns the exit code to stop with, or -1 to go on.
    int connect() {
        // Connected before InitVTI, so that a line which drops while the connection is being made
        // is noticed as well.
        QObject::connect(&vti, &dravo::CDravoVTI::ConnectionLost, [this] { lost = true; });
        const int found = vti.InitVTI(false);
        if (found <= 0) {
            CliOutput::error(WhyNoAnalyser(port, vti.ChannelsBusy(), vti.LostWhileConnecting()));
            // A loss while connecting is reported ahead of busy channels, as both may be asked
            // about after the same failed attempt.
            if (vti.LostWhileConnecting()) return ExitConnectionLost;
            return vti.ChannelsBusy() ? ExitStartRefused : ExitNoAnalyser;
        }
        // Exit codes are 0 or above, so callers test for rc >= 0 to stop and -1 cannot be taken
        // for success.
        return -1;
    }

    void printRecord(const dravo::CDravoResult& r) { PrintRecord(out, r); }

    // Takes every queued result line; returns the records taken.
    QVector<std::shared_ptr<dravo::CDravoResult>> poll() {
        QVector<std::shared_ptr<dravo::CDravoResult>> taken;
        // The channel is asked for anew each time round, because taking a result may leave the
        // session without one. GetResult may also use up a line without yielding a record, so the
        // loop goes by the queue's length: from 3 to 2 it goes on, from 2 to 2 it stops.
        while (vti.Channel() && vti.Channel()->MsgCount() > 0) {
            const int before = vti.Channel()->MsgCount();
            auto r = vti.GetResult();
            if (r) {
                // Printed as it is taken off the queue, so callers look at the returned records
                // only to decide what to do next and must not print them again.
                printRecord(*r);
                taken.push_back(std::shared_ptr<dravo::CDravoResult>(std::move(r)));
            }
            if (vti.Channel() && vti.Channel()->MsgCount() == before)
                break;  // only other channels' lines left
        }
        return taken;
    }

    // To be called before endCode(): a loss signalled while the driver is shut down is then still
    // reported and reflected in the exit code.
    void finish() {
        vti.DestroyVTI();
        if (lost) CliOutput::error(QStringLiteral("connection lost"));
    }

    // A lost connection outranks an interrupt, and both outrank the command's own result.
    int endCode(int code) const {
        if (lost) return ExitConnectionLost;
        return Interrupted() ? ExitInterrupted : code;
    }

    // Prints the unit held in the driver's information, not the one asked for, so after a refused
    // change it shows what is in force.
    void printUnit() {
        out.emitEvent(QJsonObject{{"event", "unit"}, {"PressureUnit", vti.MTIInfo().PressureUnit}},
                      QStringLiteral("pressure unit: %1").arg(vti.MTIInfo().PressureUnit));
    }
};

int RunIdentify(MtiSession& s) {
    if (int rc = s.connect(); rc >= 0) return rc;
    // A copy taken before the driver is shut down; the output below works from that.
    const dravo::TMTIInfo i = s.vti.MTIInfo();
    // Each arg() fills the lowest markers still open: the port takes %1, the seven texts take %2
    // to %8 and the last three calls %9 to %11. A new field has to be placed in the same order in
    // the pattern and in the calls.
    s.out.emitEvent(
        QJsonObject{{"event", "identify"},
                    {"port", s.port},
                    {"Operator", i.Operator},
                    {"Establishment", i.Establishment},
                    {"Date", i.Date},
                    {"Time", i.Time},
                    {"SerialNo", i.SerialNo},
                    {"FWVersion", i.FWVersion},
                    {"Name", i.Name},
                    {"ChannelCount", i.ChannelCount},
                    {"PressureUnit", i.PressureUnit},
                    {"ActiveChannel", i.ActiveChannel}},
        QStringLiteral("port %1\nOperator: %2\nEstablishment: %3\nDate: %4\nTime: %5\nSerialNo: %6\n"
                       "FWVersion: %7\nName: %8\nChannelCount: %9\nPressureUnit: %10\nActiveChannel: %11")
            .arg(s.port)
            .arg(i.Operator, i.Establishment, i.Date, i.Time, i.SerialNo, i.FWVersion, i.Name)
            .arg(i.ChannelCount)
            .arg(i.PressureUnit)
            .arg(i.ActiveChannel));
    s.finish();
    return s.endCode(ExitOk);
}

// Runs a flow or an occlusion test from start to stop. Five things end the wait: the final record,
// a lost connection, an analyser gone silent, the time limit and an interrupt. What follows the
// wait sorts out which it was.
int RunTest(MtiSession& s, bool flow) {
    bool ok = true;
    constexpr double kDay = 86400;
    const double rate = s.number("rate", 0, 10000, "ml/h", 0, &ok);
    const double backPressure = s.number("back-pressure", -10000, 10000, "", 0, &ok);
    const double interval = s.number("interval", 1, 999, "s", 5, &ok);
    const double testTime = s.number("test-time", 1, 100 * kDay, "s", 60, &ok);
    const double delay = s.number("delay", 0, 100 * kDay, "s", 0, &ok);
    const double unit = s.number("unit", 1, 8, "", 0, &ok);
    // 0 lies below the smallest value allowed and so stands for "no limit given"; likewise -1 for
    // the two options that follow.
    const double maxSeconds = s.number("max-seconds", 0.1, 100 * kDay, "s", 0, &ok);
    const double reverseDelay = s.number("reverse-delay", 0, 999, "s", -1, &ok);
    const double clampAfter = s.number("open-clamp-after", 0, kDay, "s", -1, &ok);
    if (!ok) return ExitUsage;
    // The range check lets 2.5 through, and the cast further down would quietly turn it into 2.
    if (s.parser.isSet("unit") && unit != std::floor(unit)) {
        CliOutput::error(QStringLiteral("--unit must be a pressure unit code from 1 to 8"));
        return ExitUsage;
    }
    // The range starts at 0, which is also the fallback, so a rate of zero has to be turned away
    // here.
    if (!s.parser.isSet("rate") || rate <= 0) {
        CliOutput::error(QStringLiteral("--rate (ml/h, above 0) is required"));
        return ExitUsage;
    }
    if (s.parser.isSet("unit") && (unit < 1 || unit > 8)) {
        CliOutput::error(QStringLiteral("--unit must be a pressure unit code 1 to 8"));
        return ExitUsage;
    }
    if (int rc = s.connect(); rc >= 0) return rc;

    if (s.parser.isSet("unit")) {
        s.vti.SetPressureUnit(static_cast<int>(unit));
        // The unit is read back to see whether it was accepted. A refusal is reported but does not
        // end the command; the unit then in force is printed in both cases.
        if (s.vti.MTIInfo().PressureUnit != static_cast<int>(unit)) {
            CliOutput::error(QStringLiteral("the analyser refused pressure unit %1").arg(unit));
        }
        s.printUnit();
    }

    dravo::CTestParams params;
    // The casts to int drop fractions, so an interval of 5.9 s is sent as 5.
    if (flow) {
        params.SetFlowTestParams(static_cast<float>(rate), static_cast<float>(backPressure),
                                 static_cast<int>(interval), static_cast<int>(testTime),
                                 static_cast<int>(delay));
    } else {
        // An occlusion test is preceded by priming, which StopPrime() ends after the test has been
        // stopped.
        s.vti.Prime();
        params.SetOcclTestParams(static_cast<float>(rate), 0.0f, s.parser.isSet("reversing"),
                                 static_cast<int>(reverseDelay));
    }
    const bool started = s.vti.StartTest(params);
    s.out.emitEvent(QJsonObject{{"event", "start"}, {"ok", started}},
                    started ? QStringLiteral("test started") : QStringLiteral("test start refused"));
    if (!started) {
        s.finish();
        return s.endCode(ExitStartRefused);
    }

    QElapsedTimer clock;
    clock.start();
    // An analyser that sends no message of the protocol for two intervals (at least 15 s) is gone,
    // whether the line is quiet or carries junk only.
    const int silenceMs = dravo::protocol::SilenceLimitMs(flow ? static_cast<int>(interval) : 0);
    QElapsedTimer heard;
    heard.start();
    // Context object for the connection below. Being declared after `heard`, it is destroyed first
    // and cuts the connection, so the lambda cannot touch a timer that no longer exists.
    QObject listening;
    if (const auto channel = s.vti.Channel())
        QObject::connect(channel.get(), &dravo::CDravoChannel::MessageQueued, &listening,
                         [&] { heard.restart(); });
    bool done = false;
    bool clampOpened = false;
    // Fires only while an event loop runs, which here means during WaitFor. The lambda refers to
    // local variables of this function, so the timer has to stay local too.
    QTimer poll;
    poll.setInterval(500);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The record type that ends the test depends on its kind; other records are printed by
        // poll() and the test goes on.
        for (const auto& r : s.poll()) {
            if (flow && r->ResultType() == dravo::ertFlow_Final) done = true;
            if (!flow && r->ResultType() == dravo::ertOccl) done = true;
        }
        // An option not given is -1 and fails the first condition; 0 opens the clamp at the first
        // tick. Ticks come every 500 ms, so 2.2 s takes effect at about 2.5 s.
        if (!flow && clampAfter >= 0 && !clampOpened && clock.elapsed() >= clampAfter * 1000) {
            // Set before the attempt, so the clamp is tried once, whether or not the analyser
            // confirms it.
            clampOpened = true;
            // No polling while a command is outstanding; records already queued are taken first
            // so that none of them is mistaken for the clamp's reply.
            poll.stop();
            // An occlusion record may be among those taken here, and they will not be seen again,
            // so `done` has to be looked after at this point as well.
            for (const auto& r : s.poll())
                if (r->ResultType() == dravo::ertOccl) done = true;
            const bool opened = s.vti.OpenClamp();
            s.out.emitEvent(QJsonObject{{"event", "clamp"}, {"ok", opened}},
                            opened ? QStringLiteral("clamp opened") : QStringLiteral("clamp not confirmed"));
            poll.start();
        }
    });
    poll.start();
    // A flow test ends on its own: when the final result does not come well after the test time,
    // the analyser has gone quiet (a pulled cable reports nothing) and waiting on would hang.
    const double flowDeadline = delay + testTime + std::max(10.0, 2 * interval);
    double limit = maxSeconds > 0 ? maxSeconds : 1e9;
    // When --max-seconds comes first, running into the limit is what the user asked for. With 30
    // against a deadline of 70 the flag is false and the end is not reported as a missing result.
    const bool watchFlow = flow && flowDeadline < limit;
    if (watchFlow) limit = flowDeadline;
    bool quiet = false;
    // The assignment inside the condition is intended: it keeps the reason for stopping. Because
    // || stops at the first true term, `quiet` is not set in a round in which the test is done or
    // the line is lost.
    WaitFor(limit, [&] { return done || s.lost || (quiet = heard.elapsed() > silenceMs); });
    poll.stop();
    // With every other reason for stopping ruled out, what remains is that the deadline passed
    // without a final result.
    const bool silent = watchFlow && !done && !s.lost && !quiet && !Interrupted();
    if (silent) {
        CliOutput::error(
            QStringLiteral("no final result from the analyser %1 s after the test should have ended")
                .arg(flowDeadline - delay - testTime));
    }
    // The stop is still attempted, but no "stop" event is sent, and the command ends as a lost
    // connection although the driver did not signal one.
    if (quiet && !done && !s.lost) {
        CliOutput::error(QStringLiteral("the analyser sent nothing for %1 s: the connection counts as lost")
                             .arg(silenceMs / 1000));
        s.vti.StopTest();
        s.finish();
        return s.endCode(ExitConnectionLost);
    }

    // Also sent after the final record, so the analyser is told to stop however the wait ended.
    const bool stopped = s.vti.StopTest();
    s.out.emitEvent(QJsonObject{{"event", "stop"}, {"ok", stopped}},
                    stopped ? QStringLiteral("test stopped") : QStringLiteral("test stop failed"));
    // Matches the Prime() call that only an occlusion test makes.
    if (!flow) s.vti.StopPrime();
    s.finish();
    return s.endCode(silent ? ExitFailure : ExitOk);
}

// Both commands are the same sequence with a different pair of driver calls: start, wait for the
// given seconds (5 by default), stop.
int RunPrimeDrain(MtiSession& s, bool prime) {
    bool ok = true;
    const double seconds = s.number("seconds", 0.1, 86400, "s", 5, &ok);
    if (!ok) return ExitUsage;
    if (int rc = s.connect(); rc >= 0) return rc;
    prime ? s.vti.Prime() : s.vti.Drain();
    s.out.emitEvent(QJsonObject{{"event", prime ? "prime" : "drain"}, {"state", "started"}},
                    prime ? QStringLiteral("priming") : QStringLiteral("draining"));
    // Ends early on a lost connection. The stop call below follows in every case, so the pump is
    // not left running after an interrupt.
    WaitFor(seconds, [&] { return s.lost; });
    prime ? s.vti.StopPrime() : s.vti.StopDrain();
    s.out.emitEvent(QJsonObject{{"event", prime ? "prime" : "drain"}, {"state", "stopped"}},
                    prime ? QStringLiteral("priming stopped") : QStringLiteral("draining stopped"));
    s.finish();
    return s.endCode(ExitOk);
}

int RunSetUnit(MtiSession& s, const QString& codeText) {
    bool ok = false;
    // Anything but a whole number leaves `ok` false, and that is what lets the search by name
    // below run.
    int code = codeText.toInt(&ok);
    // Or the unit's name, in any case.
    for (int i = 1; !ok && !PressureUnitName(i).isEmpty(); ++i) {
        // The search goes up from code 1 until a code has no name, so it needs the codes to be
        // without gaps. "psi" matches PSI and gives 8.
        if (codeText.compare(PressureUnitName(i), Qt::CaseInsensitive) == 0) {
            code = i;
            ok = true;
        }
    }
    // Also turns away a number that was read correctly but belongs to no unit, such as 0. This
    // happens before connecting, so nothing is sent to the analyser.
    if (!ok || PressureUnitName(code).isEmpty()) {
        CliOutput::error(
            QStringLiteral("set-unit needs a pressure unit: a code 1 to 8 or a name (mmHg, cmH2O, mBar, "
                           "kPa, kg/cm2, inHg, inH2O, PSI), not '%1'")
                .arg(codeText));
        return ExitUsage;
    }
    if (int rc = s.connect(); rc >= 0) return rc;
    s.vti.SetPressureUnit(code);
    // Judged by reading the unit back. Here, unlike in a test run, a refusal makes the command
    // fail, as setting the unit was its whole purpose.
    const bool accepted = s.vti.MTIInfo().PressureUnit == code;
    if (!accepted) CliOutput::error(QStringLiteral("the analyser refused pressure unit %1").arg(code));
    s.printUnit();
    s.finish();
    return s.endCode(accepted ? ExitOk : ExitFailure);
}

// Queries the port without connect() and finish(), and its exit code depends on nothing but
// whether a device name came back.
int RunProbe(MtiSession& s) {
    const MLCQueryRecord r = s.vti.QueryMTI(s.port);
    s.out.emitEvent(
        QJsonObject{{"event", "probe"}, {"port", s.port}, {"device", r.deviceName}, {"status", r.status}},
        QStringLiteral("port %1: %2 (status %3)")
            .arg(s.port)
            .arg(r.deviceName.isEmpty() ? QStringLiteral("no analyser") : r.deviceName)
            .arg(r.status));
    return r.deviceName.isEmpty() ? ExitNoAnalyser : ExitOk;
}

int RunMti(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Driver diagnostics on one port.\n\n"
        "commands:\n"
        "  probe                    what answers on the port\n"
        "  identify                 connect and print the analyser's settings and identity\n"
        "  flow --rate R ...        run a flow test and print its records\n"
        "  occlusion --rate R ...   run an occlusion test and print its records\n"
        "  prime|drain [--seconds S]\n"
        "  set-unit CODE|NAME       set the analyser's pressure unit (1 mmHg ... 8 PSI, or its name: kPa)"));
    AddHelpOption(parser);
    // The table of exit codes becomes part of the description, so CommandHelp prints it along with
    // the rest.
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                                 QStringLiteral("probe|identify|flow|occlusion|prime|drain|set-unit"));
    parser.addOptions(AnalyserOptionList());
    parser.addOptions({
        {"json", "One JSON object per line on stdout."},
        {"rate", "Flow rate, ml/h.", "R"},
        {"back-pressure", "Back pressure in the analyser's unit.", "P"},
        {"interval", "Interrogation time, s (default 5).", "S"},
        {"test-time", "Test time, s (default 60).", "S"},
        {"delay", "Delay before measuring, s (default 0).", "S"},
        {"unit", "Pressure unit code to set first (1-8).", "CODE"},
        {"max-seconds", "Stop the test after this many seconds.", "S"},
        {"reversing", "The pump reverses after an occlusion."},
        {"reverse-delay", "Reverse delay, s.", "S"},
        {"open-clamp-after", "Open the clamp this many seconds after the start.", "S"},
        {"seconds", "How long to prime or drain (default 5).", "S"},
    });
    if (!parser.parse(QStringList{QStringLiteral("tavra mti")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra mti"));
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        CliOutput::error(
            QStringLiteral("mti: which command? (probe, identify, flow, occlusion, prime, drain, set-unit)"));
        return ExitUsage;
    }
    const QString command = positional.first();

    // A port is probed whether or not it is assigned; the other commands need an analyser on it.
    const int port = ApplyAnalyserOptions(parser, command == QLatin1String("probe"));
    // 0 is not a port: it says that the options could not be applied.
    if (port == 0) return ExitUsage;
    auto& h = host();

    CliOutput out(parser.isSet("json"));
    out.routeMessages();
    // Installed before a command starts, so an interrupt during a test ends the wait and the stop
    // calls are still made.
    InstallInterruptHandler();
    MtiSession session(parser, out);
    session.port = port;

    // Stands for the branches that run nothing: an unknown command and set-unit without a value.
    int rc = ExitUsage;
    if (command == QLatin1String("probe")) {
        rc = RunProbe(session);
    } else if (command == QLatin1String("identify")) {
        rc = RunIdentify(session);
    } else if (command == QLatin1String("flow") || command == QLatin1String("occlusion")) {
        rc = RunTest(session, command == QLatin1String("flow"));
    } else if (command == QLatin1String("prime") || command == QLatin1String("drain")) {
        rc = RunPrimeDrain(session, command == QLatin1String("prime"));
    } else if (command == QLatin1String("set-unit")) {
        if (positional.size() < 2) {
            CliOutput::error(QStringLiteral("set-unit needs a unit code"));
        } else {
            rc = RunSetUnit(session, positional.at(1));
        }
    } else {
        CliOutput::error(QStringLiteral("mti: unknown command '%1'").arg(command));
    }
    // Takes away the message handler before `out` is destroyed at the end of this function, so
    // later messages do not reach an output that is gone.
    h.messages().onMessage = nullptr;
    return rc;
}

// Makes the command known by its name and summary while static objects are built; RunMti is
// reached through this entry.
const CommandRegistration mtiCommand(
    {QStringLiteral("mti"),
     QStringLiteral("driver diagnostics: probe, identify, flow, occlusion, prime, "
                    "drain, set-unit"),
     RunMti});

}  // namespace

}  // namespace tavra::app
