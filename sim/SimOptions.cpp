/*
 * Turns the command line into checked values and then into calls on a Simulator. declare registers
 * the options and must run before the parser processes the arguments, because fromParser looks
 * values up by the same names and relies on the declared defaults. fromParser stops at the first
 * bad text or range and then returns no options at all. applyTo checks no ranges again and passes
 * on everything but model, which has to be read separately.
 */
#include "SimOptions.h"

#include <QCommandLineParser>

#include "MtiSimulator.h"

namespace mtisim {

namespace {

std::optional<double> toNumber(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Whole decimal numbers only: 250 passes, while 2.5, 250ms or a number too large for int gives
// nullopt.
std::optional<int> toInt(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

void SimOptions::declare(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Simulated analyser on a pseudo-terminal. Prints the device path as the first line."));
    parser.addHelpOption();
    // A fourth argument is the default, which fromParser parses like typed text when the option is
    // left out. These defaults repeat the member initialisers in SimOptions, so a change to one
    // needs the same change to the other. unit, alarm-pressure and silent-channel have none and
    // are read only when given.
    parser.addOptions({
        {QStringLiteral("model"), QStringLiteral("Analyser model: Dravo or mirel."), QStringLiteral("model"),
         QStringLiteral("Dravo")},
        {QStringLiteral("speed"), QStringLiteral("Simulated seconds per real second."),
         QStringLiteral("factor"), QStringLiteral("1")},
        {QStringLiteral("busy"), QStringLiteral("Report channel CH busy (repeatable)."),
         QStringLiteral("CH")},
        {QStringLiteral("silent"), QStringLiteral("Never answer commands with CODE (repeatable)."),
         QStringLiteral("CODE")},
        {QStringLiteral("er001"),
         QStringLiteral("Answer the next N commands with CODE with ER001 (repeatable)."),
         QStringLiteral("CODE:N")},
        {QStringLiteral("delay"), QStringLiteral("Answer every command MS milliseconds late."),
         QStringLiteral("MS"), QStringLiteral("0")},
        {QStringLiteral("split"), QStringLiteral("Write every line in several pieces.")},
        {QStringLiteral("merge"), QStringLiteral("Write lines produced together in one write.")},
        {QStringLiteral("garbage"), QStringLiteral("A junk line after every N result lines."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("Pressure unit code 1..8 at start."), QStringLiteral("U")},
        {QStringLiteral("pump-error"), QStringLiteral("Pump delivers this many percent more (or less)."),
         QStringLiteral("PCT"), QStringLiteral("0")},
        {QStringLiteral("alarm-pressure"), QStringLiteral("Occlusion alarm pressure of the pump, mmHg."),
         QStringLiteral("MMHG")},
        {QStringLiteral("unavailable"), QStringLiteral("First N measuring seconds report instant flow 9999."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("refuse-start"),
         QStringLiteral("Answer the N-th start of a test (SF or SO) with ER001, whatever runs."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("silent-after"),
         QStringLiteral("Fall silent S simulated seconds after the first test starts (the line stays open)."),
         QStringLiteral("S"), QStringLiteral("0")},
        {QStringLiteral("silent-channel"),
         QStringLiteral(
             "With --silent-after: only channel CH falls silent, S seconds after its first start."),
         QStringLiteral("CH")},
        {QStringLiteral("drop-reply"),
         QStringLiteral("Carry out the next command with CODE but lose its reply (repeatable)."),
         QStringLiteral("CODE")},
        {QStringLiteral("ignore"),
         QStringLiteral("Never answer or carry out commands with CODE on channel CH (repeatable)."),
         QStringLiteral("CODE:CH")},
    });
}

std::optional<SimOptions> SimOptions::fromParser(const QCommandLineParser& parser, QString* error) {
    SimOptions o;
    // Lets a check report and leave in one statement: nullopt converts to the empty result, and
    // the message is dropped when the caller passed no error pointer.
    auto bad = [error](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    const QString model = parser.value(QStringLiteral("model"));
    if (model.compare(QStringLiteral("dravo"), Qt::CaseInsensitive) == 0)
        o.model = Model::Dravo;
    else if (model.compare(QStringLiteral("mirel"), Qt::CaseInsensitive) == 0)
        o.model = Model::Mirel;
    else
        return bad(QStringLiteral("unknown model '%1' (Dravo or mirel)").arg(model));

    const auto speed = toNumber(parser.value(QStringLiteral("speed")));
    // Zero is refused since simulated time would stand still. At 60, an hour of simulated time
    // takes 3600 / 60 = 60 real seconds.
    if (!speed || *speed <= 0.0) return bad(QStringLiteral("--speed needs a positive number"));
    o.speed = *speed;

    for (const QString& ch : parser.values(QStringLiteral("busy"))) {
        const auto n = toInt(ch);
        if (!n || *n < 0 || *n > 1) return bad(QStringLiteral("--busy needs channel 0 or 1"));
        o.busyChannels << *n;
    }
    o.silentCodes = parser.values(QStringLiteral("silent"));
    for (const QString& item : parser.values(QStringLiteral("er001"))) {
        const QStringList parts = item.split(u':');
        // Exactly one colon is required: GS:3 becomes the pair GS and 3, while GS or GS:1:2 leaves
        // n empty and is refused. Testing the size first also keeps parts[1] in range.
        const auto n = parts.size() == 2 ? toInt(parts[1]) : std::nullopt;
        if (!n || *n < 0) return bad(QStringLiteral("--er001 needs CODE:N"));
        o.errorReplies << qMakePair(parts[0], *n);
    }
    const auto delay = toInt(parser.value(QStringLiteral("delay")));
    const auto garbage = toInt(parser.value(QStringLiteral("garbage")));
    const auto unavailable = toInt(parser.value(QStringLiteral("unavailable")));
    const auto pumpError = toNumber(parser.value(QStringLiteral("pump-error")));
    if (!delay || *delay < 0) return bad(QStringLiteral("--delay needs milliseconds"));
    if (!garbage || *garbage < 0) return bad(QStringLiteral("--garbage needs a line count"));
    if (!unavailable || *unavailable < 0) return bad(QStringLiteral("--unavailable needs seconds"));
    // No range check here, as a negative percentage is valid: -5 means a pump that delivers 5
    // percent less.
    if (!pumpError) return bad(QStringLiteral("--pump-error needs a number"));
    o.delayMs = *delay;
    o.garbageEvery = *garbage;
    o.unavailableSeconds = *unavailable;
    o.pumpErrorPercent = *pumpError;
    o.split = parser.isSet(QStringLiteral("split"));
    o.merge = parser.isSet(QStringLiteral("merge"));
    // Without a declared default, presence has to be tested first, or leaving the option out would
    // end in the error below. The member then keeps 0, which applyTo takes as not given.
    if (parser.isSet(QStringLiteral("unit"))) {
        const auto unit = toInt(parser.value(QStringLiteral("unit")));
        if (!unit || *unit < 1 || *unit > 8) return bad(QStringLiteral("--unit needs a code 1..8"));
        o.unit = *unit;
    }
    if (parser.isSet(QStringLiteral("alarm-pressure"))) {
        const auto p = toNumber(parser.value(QStringLiteral("alarm-pressure")));
        if (!p || *p <= 0.0) return bad(QStringLiteral("--alarm-pressure needs a positive number"));
        o.alarmPressure = *p;
    }
    const auto silentAfter = toNumber(parser.value(QStringLiteral("silent-after")));
    if (!silentAfter || *silentAfter < 0.0) return bad(QStringLiteral("--silent-after needs seconds"));
    o.silentAfter = *silentAfter;
    // When the option is absent the member keeps -1, which the range check never lets through, so
    // it stays distinct from channel 0.
    if (parser.isSet(QStringLiteral("silent-channel"))) {
        const auto ch = toInt(parser.value(QStringLiteral("silent-channel")));
        if (!ch || *ch < 0 || *ch > 1) return bad(QStringLiteral("--silent-channel needs channel 0 or 1"));
        o.silentChannel = *ch;
    }
    o.dropReplies = parser.values(QStringLiteral("drop-reply"));
    for (const QString& item : parser.values(QStringLiteral("ignore"))) {
        const QStringList parts = item.split(u':');
        // Same shape as er001, but the number is a channel: SF:1 passes, SF:2 is refused.
        const auto ch = parts.size() == 2 ? toInt(parts[1]) : std::nullopt;
        if (!ch || *ch < 0 || *ch > 1) return bad(QStringLiteral("--ignore needs CODE:CH (channel 0 or 1)"));
        o.ignored << qMakePair(parts[0], *ch);
    }
    const auto refuseStart = toInt(parser.value(QStringLiteral("refuse-start")));
    if (!refuseStart || *refuseStart < 0) return bad(QStringLiteral("--refuse-start needs a count"));
    o.refuseStart = *refuseStart;
    return o;
}

void SimOptions::applyTo(Simulator& sim) const {
    sim.setTimeScale(speed);
    // State 3 equals wire::kBusyState, the lowest state at which a channel no longer counts as
    // free.
    for (int ch : busyChannels)
        sim.setChannelState(ch, 3);
    for (const QString& code : silentCodes)
        sim.setSilent(code, true);
    for (const auto& [code, count] : errorReplies)
        sim.setErrorReplies(code, count);
    sim.setRefusedStart(refuseStart);
    sim.setReplyDelayMs(delayMs);
    sim.setSplitWrites(split);
    sim.setMergeWrites(merge);
    sim.setGarbageEveryNLines(garbageEvery);
    // 0 leaves the simulator's own unit in place; parsed codes start at 1, so this test drops none
    // of them.
    if (unit > 0) sim.setPressureUnit(unit);
    sim.setPumpErrorPercent(pumpErrorPercent);
    if (alarmPressure > 0.0) sim.setOcclusionAlarmPressure(alarmPressure);
    sim.setUnavailableFlowSeconds(unavailableSeconds);
    sim.setSilentAfter(silentAfter);
    // Called unconditionally, so the setter also receives -1 when no channel was named.
    sim.setSilentChannel(silentChannel);
    // One call per listed code, so a code given twice reaches the simulator twice.
    for (const QString& code : dropReplies)
        sim.dropReplyOnce(code);
    for (const auto& [code, channel] : ignored)
        sim.setIgnoredOnChannel(code, channel);
}

}  // namespace mtisim
