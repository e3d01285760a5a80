/*
 * Plays the device end of a serial link on a pseudo-terminal: bytes from the master descriptor
 * become lines, lines become commands, and replies and test results go out through one LineWriter,
 * which keeps them in order. handle() first advances running tests to the current simulated time,
 * then applies the configured misbehaviours and dispatches the command. Results also flow without
 * commands, because a single-shot timer wakes at the earliest event of the tests and is rearmed
 * after each run. start() must succeed before anything is read, and hangUp() is final, which is
 * why hungUp_ is checked throughout.
 */
#include "MtiSimulator.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QDateTime>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "FlowTest.h"
#include "LineWriter.h"
#include "OcclusionTest.h"
#include "PressureUnit.h"
#include "Wire.h"

namespace mtisim {

namespace {

constexpr qsizetype kMaxLineLength = 4096;  // a longer line without terminator is noise: dropped

// Raw mode turns off echo and CR/LF translation, so bytes cross the pseudo-terminal unchanged and
// the simulator does not read back its own output. On failure errno is left for start() to report.
bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Device-level codes are treated differently in two places: reply() leaves out the channel prefix,
// and handle() accepts them even when channelFor() finds no channel.
bool isDeviceLevel(const QString& code) {
    return code == wire::kGetStatus || code == wire::kGetSettings || code == wire::kWriteSettings;
}

// Expects the bare line, before the stream prefix is added, since it compares the first two
// characters with the result codes.
bool isResultLine(const QString& line) {
    const QString code = line.left(2);
    return code == wire::kFlowIntermediate || code == wire::kFlowInterval || code == wire::kFlowFinal ||
           code == wire::kOcclusionIntermediate || code == wire::kOcclusionResult;
}

}  // namespace

Simulator::Simulator(Model model, QObject* parent)
    : QObject(parent), model_(model), writer_(new LineWriter(this)), settings_(model) {
    connect(writer_, &LineWriter::lineSent, this, &Simulator::lineSent);
    connect(writer_, &LineWriter::chunkWritten, this, &Simulator::chunkWritten);
    tick_.setSingleShot(true);
    tick_.setTimerType(Qt::PreciseTimer);
    // The tests must advance before the next tick is worked out. Otherwise the event that has just
    // come due would still be the earliest one and the timer would be armed for it again.
    connect(&tick_, &QTimer::timeout, this, [this] {
        advanceTests();
        scheduleTick();
    });
    delayTimer_.setSingleShot(true);
    delayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&delayTimer_, &QTimer::timeout, this, &Simulator::runDelayed);
    realClock_.start();
    // Both array entries get their tests even on a one-channel model, so loops over channels_
    // never meet a null pointer. The seeds are fixed and distinct (1000 and 1001 for flow, 2000
    // and 2001 for occlusion), so the channels differ from each other but a run can be repeated.
    for (int i = 0; i < static_cast<int>(channels_.size()); ++i) {
        channels_[i].flow = std::make_unique<FlowTest>(1000u + i);
        channels_[i].occlusion = std::make_unique<OcclusionTest>(2000u + i);
    }
}

Simulator::~Simulator() {
    // The writer is a child object and outlives this destructor body, so it must let go of the
    // descriptor before it is closed. After hangUp() the descriptors are -1 and readable_ is null,
    // so nothing is released twice.
    writer_->setFd(-1);
    delete readable_;
    if (masterFd_ >= 0) ::close(masterFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
}

bool Simulator::start(QString* error) {
    auto fail = [error](const QString& what) {
        if (error) *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    // hungUp_ is tested as well because hangUp() resets masterFd_ to -1; a simulator that was hung
    // up cannot be started again.
    if (masterFd_ >= 0 || hungUp_) {
        if (error) *error = QStringLiteral("simulator already started");
        return false;
    }
    if (::openpty(&masterFd_, &slaveFd_, nullptr, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty"));
    const char* name = ::ttyname(slaveFd_);
    if (!name || !makeRaw(slaveFd_) || !makeRaw(masterFd_)) {
        // The message is built before the descriptors are closed, because close() may overwrite
        // the errno that explains the failure. fail() returns false, so ok is false here.
        const bool ok = fail(QStringLiteral("pseudo-terminal set-up"));
        ::close(masterFd_);
        ::close(slaveFd_);
        masterFd_ = slaveFd_ = -1;
        return ok;
    }
    // ttyname() returns a pointer to storage that a later call may overwrite, so the name is
    // copied.
    devicePath_ = QString::fromLocal8Bit(name);
    ::fcntl(masterFd_, F_SETFL, ::fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
    readable_ = new QSocketNotifier(masterFd_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &Simulator::onReadable);
    writer_->setFd(masterFd_);
    return true;
}

void Simulator::hangUp() {
    if (hungUp_) return;
    // Set before anything is torn down, so a nested call returns at once and handlers still on the
    // call stack stop at their next check of hungUp_.
    hungUp_ = true;
    tick_.stop();
    delayTimer_.stop();
    pending_.clear();
    writer_->setFd(-1);
    delete readable_;
    readable_ = nullptr;
    if (masterFd_ >= 0) ::close(masterFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
    masterFd_ = slaveFd_ = -1;
    // The lines returned by stop() are discarded, as there is no link to send them on; the calls
    // only end the tests.
    for (Channel& ch : channels_) {
        ch.flow->stop(settings_.pressureUnit());
        ch.occlusion->stop(clock_.now(), settings_.pressureUnit());
    }
}

void Simulator::setTimeScale(double simSecondsPerRealSecond) {
    clock_.setScale(simSecondsPerRealSecond);
    // The armed tick was computed with the old scale. An event 10 simulated seconds away is 10
    // real seconds off at scale 1 but only 1 at scale 10, so the wait is computed afresh.
    scheduleTick();
}

void Simulator::setChannelState(int channel, int state) {
    // One digit per channel on the wire.
    if (channel >= 0 && channel < channelCount()) channels_[channel].idleState = std::clamp(state, 0, 9);
}

void Simulator::setSilent(const QString& code, bool silent) {
    if (silent)
        silent_.insert(code);
    else
        silent_.remove(code);
}

void Simulator::setErrorReplies(const QString& code, int count) {
    // Replaces what is left of an earlier count rather than adding to it; zero or less cancels the
    // error replies.
    errorReplies_[code] = count;
}

void Simulator::setReplyOverride(const QString& code, const QString& reply) {
    if (reply.isEmpty())
        overrides_.remove(code);
    else
        overrides_[code] = reply;
}

void Simulator::setReplyDelayMs(int ms) {
    replyDelayMs_ = qMax(0, ms);
}
void Simulator::setSplitWrites(bool on) {
    writer_->setSplitWrites(on);
}
void Simulator::setMergeWrites(bool on) {
    writer_->setMergeWrites(on);
}
void Simulator::setGarbageEveryNLines(int n) {
    garbageEvery_ = qMax(0, n);
    // The count starts over, so the first junk line comes a full n result lines after this call.
    resultLinesSinceGarbage_ = 0;
}
void Simulator::sendRaw(const QByteArray& bytes) {
    writer_->writeRaw(bytes);
}

void Simulator::setPumpErrorPercent(double percent) {
    pumpErrorPercent_ = percent;
    for (Channel& ch : channels_) {
        ch.flow->pump().setErrorPercent(percent);
        ch.occlusion->pump().setErrorPercent(percent);
    }
}

void Simulator::setOcclusionAlarmPressure(double mmHg) {
    alarmPressureMmHg_ = mmHg;
    for (Channel& ch : channels_)
        ch.occlusion->setPumpAlarmPressure(mmHg);
}

void Simulator::setUnavailableFlowSeconds(int seconds) {
    unavailableSeconds_ = qMax(0, seconds);
    for (Channel& ch : channels_)
        ch.flow->setUnavailableSeconds(unavailableSeconds_);
}

bool Simulator::testRunning(int channel) const {
    if (channel < 0 || channel >= channelCount()) return false;
    return channels_[channel].flow->running() || channels_[channel].occlusion->running();
}

void Simulator::onReadable() {
    char buf[1024];
    // Reads until the descriptor is drained, since one notification may stand for more than one
    // buffer of data. Bytes collect in inbox_, because a read can end in the middle of a line.
    for (;;) {
        const ssize_t n = ::read(masterFd_, buf, sizeof buf);
        if (n > 0) {
            inbox_.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN: drained. Anything else cannot happen while the slave is held open here; stop
        // listening rather than spin on it.
        if (n == 0 || errno != EAGAIN) readable_->setEnabled(false);
        break;
    }
    // A line ends at LF; the CR before it is optional.
    for (qsizetype lf = inbox_.indexOf('\n'); lf >= 0; lf = inbox_.indexOf('\n')) {
        QByteArray line = inbox_.left(lf);
        // The line is removed before it is handled, so inbox_ then holds only what follows it.
        // With "AB\r\nC" waiting, "AB" is taken and "C" stays until its LF arrives.
        inbox_.remove(0, lf + 1);
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) takeLine(QString::fromLatin1(line));
        // Handling a line emits signals, and a connected slot may call hangUp(); the remaining
        // lines are then left alone.
        if (hungUp_) return;
    }
    if (inbox_.size() > kMaxLineLength) inbox_.clear();
}

void Simulator::takeLine(QString line) {
    // Recorded and announced before the silence check, so a command sent to a silent analyser
    // still shows up in receivedCommands().
    received_ << line;
    emit commandReceived(line);
    if (hungUp_ || (fallenSilent_ && silentChannel_ < 0)) return;
    const Command c = Command::parse(line);
    // A command is handled at once only if none is waiting. Otherwise it queues even with a delay
    // of 0, so lowering the delay cannot let it overtake older commands.
    if (replyDelayMs_ <= 0 && pending_.empty()) {
        handle(c);
        return;
    }
    // Due times run on the real clock, whatever the time scale. With a delay of 500, a command
    // arriving at 1000 ms is due at 1500; if the delay then drops to 0, one arriving at 1200 is
    // due at 1200 but still waits behind the first.
    pending_.push_back({c, realClock_.elapsed() + replyDelayMs_});
    if (!delayTimer_.isActive()) runDelayed();
}

void Simulator::runDelayed() {
    while (!pending_.empty() && !hungUp_) {
        const qint64 wait = pending_.front().dueMs - realClock_.elapsed();
        if (wait > 0) {
            delayTimer_.start(static_cast<int>(wait));
            return;
        }
        // Copied out because pop_front() destroys the entry, and it is popped first so that the
        // queue is consistent while handle() runs.
        const Command c = pending_.front().command;
        pending_.pop_front();
        handle(c);
    }
}

Simulator::Channel* Simulator::channelFor(const Command& c) {
    // An unaddressed command means channel 0. On a one-channel model an addressed channel 1 gives
    // null, which handle() answers with an error unless the code is device-level.
    const int index = c.addressed() ? c.channel : 0;
    return index < channelCount() ? &channels_[index] : nullptr;
}

void Simulator::reply(const Command& c, const QString& text) {
    // Only replies pass through here. Streamed results go straight to the writer, so a dropped
    // reply takes no result line with it.
    if (dropping_) return;
    writer_->writeLine((isDeviceLevel(c.code) ? QString() : c.prefix()) + text);
}

// Overrides replace normal replies only; error replies call reply() directly and are sent as they
// are.
void Simulator::answer(const Command& c, const QString& normal) {
    const auto it = overrides_.constFind(c.code);
    reply(c, it != overrides_.constEnd() ? *it : normal);
}

QString Simulator::statusReply() const {
    QString text = wire::kStatus;
    for (int i = 0; i < channelCount(); ++i) {
        // A running test raises the state to at least kBusyState, while a higher configured state
        // is kept.
        const int state =
            testRunning(i) ? qMax(wire::kBusyState, channels_[i].idleState) : channels_[i].idleState;
        text += u' ' + QString::number(state);
    }
    return text;
}

void Simulator::handle(const Command& c) {
    if (hungUp_) return;
    advanceTests();  // lines already due go out before anything this command causes
    const QString& code = c.code;
    Channel* ch = channelFor(c);
    const bool stopCommand = code == wire::kEndFlow || code == wire::kEndOcclusion;
    if (c.addressed() && (channelSilent(c.channel) || ignored_.contains(qMakePair(code, c.channel)))) return;
    // Carried out as always; only what it would have said is lost.
    struct Dropping {
        bool& flag;
        // Clears the flag on every return path of handle(), so the loss cannot spill over to the
        // next command.
        ~Dropping() { flag = false; }
    } dropping{dropping_};
    // Comes after the lost-command check, so a command lost there uses up no drop, and before the
    // error replies, so a refusal can be the reply that is lost.
    if (int& drops = droppedReplies_[code]; drops > 0) {
        --drops;
        dropping_ = true;
    }

    if (silent_.contains(code)) {
        // The test still ends without a word, and the tick is then rearmed because its events are
        // gone.
        if (stopCommand && ch) handleStop(c, *ch, true);
        scheduleTick();
        return;
    }
    // Silenced starts have already returned and are not counted. starts_ is at least 1 when
    // compared, so a refusedStart_ of 0 never matches.
    if ((code == wire::kStartFlow || code == wire::kStartOcclusion) && ++starts_ == refusedStart_) {
        reply(c, wire::kError);
        return;
    }
    if (int& errors = errorReplies_[code]; errors > 0) {
        --errors;
        reply(c, wire::kError);
        return;
    }

    // Commands that carry no data are refused with data, so a stray character is noticed.
    const bool takesData =
        code == wire::kWriteSettings || code == wire::kStartFlow || code == wire::kStartOcclusion;
    const bool known = takesData || code == wire::kGetStatus || code == wire::kGetSettings || stopCommand ||
                       code == wire::kStartPrime || code == wire::kEndPrime || code == wire::kStartDrain ||
                       code == wire::kEndDrain || code == wire::kOpenClamp || code == wire::kResetOcclusions;
    // After this check ch is non-null for every code that is not device-level, which the branches
    // below rely on when they dereference it.
    if (!known || (!takesData && !c.data.isEmpty()) || (!ch && !isDeviceLevel(code))) {
        reply(c, wire::kError);
        return;
    }

    if (code == wire::kGetStatus) {
        answer(c, statusReply());
    } else if (code == wire::kGetSettings) {
        answer(c, settings_.settingsReply(QDateTime::currentDateTime()));
    } else if (code == wire::kWriteSettings) {
        if (settings_.applyWrite(code + c.data))
            answer(c, settings_.identityReply());
        else
            reply(c, wire::kError);
    } else if (code == wire::kStartFlow || code == wire::kStartOcclusion) {
        handleStart(c, *ch);
    } else if (stopCommand) {
        handleStop(c, *ch, false);
    } else if (code == wire::kOpenClamp) {
        ch->occlusion->openClamp(clock_.now());
        answer(c, wire::kClampOpened);
    } else if (code == wire::kResetOcclusions) {
        ch->occlusion->resetSeries();
        answer(c, wire::kOcclusionsReset);
    } else if (code == wire::kStartPrime) {
        // Priming and draining are only acknowledged. No state is kept, so an end command is
        // answered the same way whether or not a start came before it.
        answer(c, wire::kPrimeStarted);
    } else if (code == wire::kEndPrime) {
        answer(c, wire::kPrimeFinished);
    } else if (code == wire::kStartDrain) {
        answer(c, wire::kDrainStarted);
    } else if (code == wire::kEndDrain) {
        answer(c, wire::kDrainFinished);
    }
    // Starting, stopping or opening the clamp can change the earliest event. The refusals above
    // return without coming here and leave the timer as it was.
    scheduleTick();
}

void Simulator::handleStart(const Command& c, Channel& ch) {
    const bool flow = c.code == wire::kStartFlow;
    const QLatin1StringView started = flow ? wire::kFlowStarted : wire::kOcclusionStarted;
    const int unit = settings_.pressureUnit();
    const auto flowParams = flow ? FlowTest::Params::parse(c.data) : std::nullopt;
    const auto occlusionParams = flow ? std::nullopt : OcclusionTest::Params::parse(c.data);
    // Another occlusion of a running series is fine; anything else on a busy channel is refused.
    const bool busy =
        ch.idleState >= wire::kBusyState || ch.flow->running() || (flow && ch.occlusion->running());
    // Checked before the override, so bad parameters or a busy channel give an error even when a
    // start reply is overridden.
    if ((flow ? !flowParams : !occlusionParams) || busy) {
        reply(c, wire::kError);
        return;
    }
    const auto it = overrides_.constFind(c.code);
    if (it != overrides_.constEnd() && !it->startsWith(started)) {
        reply(c, *it);
        return;
    }
    // Sent before the test starts, so the start reply precedes every result line of the new test.
    answer(c, started);
    ch.streamPrefix = c.prefix();
    const bool watched = silentChannel_ < 0 || (c.addressed() && c.channel == silentChannel_);
    // Fixed once, by the first start that counts: a start at 10 s with silentAfter_ at 30 sets
    // silence for 40 s, and later starts do not move it. With a single silent channel, only a
    // start addressed to that channel counts.
    if (silentAfter_ > 0.0 && silentAt_ < 0.0 && watched) silentAt_ = clock_.now() + silentAfter_;
    if (flow) {
        ch.flow->start(*flowParams, PressureUnit::toMmHg(flowParams->backPressure, unit), clock_.now());
    } else {
        ch.occlusion->start(*occlusionParams, PressureUnit::toMmHg(occlusionParams->alarmLimit, unit),
                            clock_.now());
    }
}

void Simulator::handleStop(const Command& c, Channel& ch, bool quietly) {
    const bool flow = c.code == wire::kEndFlow;
    const int unit = settings_.pressureUnit();
    // Read before stop(), which ends the test; it later separates a real stop from a late one.
    const bool wasRunning = flow ? ch.flow->running() : ch.occlusion->running();
    QStringList lines = flow ? ch.flow->stop(unit) : ch.occlusion->stop(clock_.now(), unit);
    // Kept even for a quiet or overridden stop, so a later stop command can still repeat the final
    // line.
    if (flow && !lines.isEmpty()) ch.lastFinal = lines.last();
    if (quietly) return;
    if (const auto it = overrides_.constFind(c.code); it != overrides_.constEnd()) {
        reply(c, *it);
        return;
    }
    if (!wasRunning) {
        // Stopping a test that already ended: the flow test's final line again, or just the end marker.
        if (flow && ch.lastFinal.isEmpty())
            reply(c, wire::kError);
        else
            reply(c, flow ? ch.lastFinal : QString(wire::kOcclusionEnd));
        return;
    }
    // These lines carry the prefix of the stop command, not streamPrefix, and are not counted
    // towards the garbage lines.
    for (const QString& line : lines)
        reply(c, line);
}

void Simulator::advanceTests() {
    if (hungUp_ || (fallenSilent_ && silentChannel_ < 0)) return;
    const double now = clock_.now();
    // Set before the loop, but the loop still runs this once to send what was due before the
    // silence; later calls return early or skip the silent channel.
    if (silentAt_ >= 0.0 && now >= silentAt_) fallenSilent_ = true;
    const int unit = settings_.pressureUnit();
    for (int i = 0; i < channelCount(); ++i) {
        Channel& ch = channels_[i];
        // What happened up to the moment it hung is still sent; nothing after.
        const bool hangs = silentAt_ >= 0.0 && (silentChannel_ < 0 || silentChannel_ == i);
        if (hangs && ch.sentUpToSilence) continue;
        // If silence is due at 40 s and this call comes at 43 s, a channel that hangs advances
        // only to 40, while one that does not advances to 43.
        const double upTo = hangs ? std::min(now, silentAt_) : now;
        if (hangs && now >= silentAt_) ch.sentUpToSilence = true;
        if (ch.flow->running()) {
            const QStringList lines = ch.flow->advanceTo(upTo, unit);
            // A flow test can also finish by itself here; its last line is kept for a stop command
            // that arrives afterwards.
            if (!ch.flow->running() && !lines.isEmpty()) ch.lastFinal = lines.last();
            writeStream(ch, lines);
        }
        if (ch.occlusion->running()) writeStream(ch, ch.occlusion->advanceTo(upTo, unit));
    }
}

void Simulator::writeStream(Channel& ch, const QStringList& lines) {
    for (const QString& line : lines) {
        writer_->writeLine(ch.streamPrefix + line);
        // The count is shared by both channels and skips lines that are not results. With
        // garbageEvery_ at 3, junk follows the third, sixth and ninth result line, whichever
        // channel sent them.
        if (garbageEvery_ > 0 && isResultLine(line) && ++resultLinesSinceGarbage_ >= garbageEvery_) {
            resultLinesSinceGarbage_ = 0;
            writer_->writeLine(ch.streamPrefix + garbageLine());
        }
    }
}

// Printable junk that cannot be taken for a message: it never starts with a letter or a digit.
QString Simulator::garbageLine() {
    static constexpr char kLead[] = "#%&*?@~^!<>";
    // sizeof counts the terminating zero, so the last valid index is sizeof minus 2: 11 characters
    // give a size of 12 and indices 0 to 10.
    std::uniform_int_distribution<int> lead(0, static_cast<int>(sizeof kLead) - 2);
    std::uniform_int_distribution<int> length(5, 24);
    std::uniform_int_distribution<int> printable(0x20, 0x7e);
    QString text(1, QChar::fromLatin1(kLead[lead(random_)]));
    // Adds 5 to 24 characters to the lead, for 6 to 25 in all. The range 0x20 to 0x7e holds no CR
    // or LF, so the junk stays one line.
    for (int n = length(random_); n > 0; --n)
        text += QChar::fromLatin1(static_cast<char>(printable(random_)));
    return text;
}

void Simulator::scheduleTick() {
    if (hungUp_) return;
    double next = std::numeric_limits<double>::infinity();
    for (int i = 0; i < channelCount(); ++i) {
        // advanceTests() no longer moves a silent channel forward, so its next event would stay in
        // the past and keep the timer firing for nothing.
        if (channelSilent(i)) continue;
        next = std::min({next, channels_[i].flow->nextEventTime(), channels_[i].occlusion->nextEventTime()});
    }
    // Infinity means no channel has anything due. The timer stays off until a command or a change
    // of time scale leads back here.
    if (std::isinf(next)) {
        tick_.stop();
        return;
    }
    tick_.start(clock_.realMsUntil(next));
}

}  // namespace mtisim
