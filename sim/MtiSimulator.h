#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <random>

#include "Command.h"
#include "Model.h"
#include "SettingsBlock.h"
#include "SimClock.h"

class QSocketNotifier;

namespace mtisim {

class FlowTest;
class LineWriter;
class OcclusionTest;

// The analyser side of the serial protocol on a pseudo-terminal: answers commands, streams flow and
// occlusion results from a pump model, and can be told to misbehave the ways real links do.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(Model model, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens the pseudo-terminal pair; the slave stays open here too, so a client closing and
    // reopening it never makes the master see a hang-up.
    bool start(QString* error = nullptr);
    QString devicePath() const { return devicePath_; }
    Model model() const { return model_; }
    int channelCount() const { return model_ == Model::Dravo ? 1 : 2; }
    // Simulates unplugging: closes the master; the simulator does nothing afterwards.
    void hangUp();

    void setTimeScale(double simSecondsPerRealSecond);
    double timeScale() const { return clock_.scale(); }

    // Idle state reported by ST (0..2 free, 3 and above busy: starts are then refused with ER001).
    // A channel running a test reports busy whatever is set here.
    void setChannelState(int channel, int state);
    // Commands with this code are lost: no reply and no effect (EF and EO end the test quietly).
    void setSilent(const QString& code, bool silent);
    // The next `count` commands with this code are answered with ER001 and have no effect.
    void setErrorReplies(const QString& code, int count);
    // The n-th start of a test (counted from 1 over both kinds) is refused with ER001, and nothing
    // else changes: a series already running keeps running (0: none).
    void setRefusedStart(int n) { refusedStart_ = n; }
    // Commands with this code are answered with `reply` (after the channel digit when addressed)
    // instead of the normal reply. A start whose override does not begin with the start reply code
    // starts nothing; EF and EO end the test and send only the override. Empty text removes it.
    void setReplyOverride(const QString& code, const QString& reply);
    // Every command is carried out, and answered, this long after it arrived.
    void setReplyDelayMs(int ms);
    void setSplitWrites(bool on);
    void setMergeWrites(bool on);
    // After every n result lines a line of printable junk (with the stream's channel digit); 0 = off.
    void setGarbageEveryNLines(int n);
    void sendRaw(const QByteArray& bytes);

    QStringList receivedCommands() const { return received_; }
    int pressureUnit() const { return settings_.pressureUnit(); }
    void setPressureUnit(int unit) { settings_.setPressureUnit(unit); }

    void setPumpErrorPercent(double percent);
    // Pressure (mmHg) at which the simulated pump raises its occlusion alarm; from the next occlusion on.
    void setOcclusionAlarmPressure(double mmHg);
    // The first `seconds` seconds of measuring of each flow test report instant flows as 9999.
    void setUnavailableFlowSeconds(int seconds);
    bool testRunning(int channel) const;
    // The analyser falls silent `seconds` (simulated) after the first test starts: from then on it
    // neither answers nor streams, while the line stays open (a hung analyser); 0 = never.
    void setSilentAfter(double seconds) { silentAfter_ = seconds; }
    // With a channel (0 or 1), only that channel falls silent, counted from its own first start:
    // its commands go unanswered and its results stop, while the other channel and the
    // analyser-wide commands go on; -1 = the whole analyser.
    void setSilentChannel(int channel) { silentChannel_ = channel; }
    bool fallenSilent() const { return fallenSilent_; }
    // The next command with this code is carried out, but its reply is lost (once per call).
    void dropReplyOnce(const QString& code) { ++droppedReplies_[code]; }
    // Commands with this code addressed to `channel` are lost there: no reply and no effect.
    void setIgnoredOnChannel(const QString& code, int channel) { ignored_.insert(qMakePair(code, channel)); }

signals:
    void commandReceived(const QString& line);
    void lineSent(const QString& line);
    // Every write to the line, as written (shows how lines were split or merged).
    void chunkWritten(const QByteArray& bytes);

private:
    struct Channel {
        int idleState = 0;
        std::unique_ptr<FlowTest> flow;
        std::unique_ptr<OcclusionTest> occlusion;
        QString streamPrefix;  // channel digit of the command that started the running test
        QString lastFinal;     // final flow line of the last flow test, repeated on a late EF
        bool sentUpToSilence = false;
    };
    struct PendingCommand {
        Command command;
        qint64 dueMs;
    };

    void onReadable();
    void takeLine(QString line);
    void runDelayed();
    void handle(const Command& c);
    void handleStart(const Command& c, Channel& ch);
    void handleStop(const Command& c, Channel& ch, bool quietly);
    QString statusReply() const;
    Channel* channelFor(const Command& c);
    void reply(const Command& c, const QString& text);
    void answer(const Command& c, const QString& normal);
    void advanceTests();
    void writeStream(Channel& ch, const QStringList& lines);
    QString garbageLine();
    // Whether channel i says nothing any more.
    bool channelSilent(int i) const { return fallenSilent_ && (silentChannel_ < 0 || silentChannel_ == i); }
    void scheduleTick();

    Model model_;
    int masterFd_ = -1;
    int slaveFd_ = -1;
    QString devicePath_;
    bool hungUp_ = false;
    QSocketNotifier* readable_ = nullptr;
    QByteArray inbox_;
    LineWriter* writer_ = nullptr;
    SimClock clock_;
    QTimer tick_;
    QTimer delayTimer_;
    QElapsedTimer realClock_;
    std::deque<PendingCommand> pending_;
    SettingsBlock settings_;
    std::array<Channel, 2> channels_;

    QSet<QString> silent_;
    QHash<QString, int> errorReplies_;
    int refusedStart_ = 0;
    int starts_ = 0;
    QHash<QString, QString> overrides_;
    int replyDelayMs_ = 0;
    int garbageEvery_ = 0;
    int resultLinesSinceGarbage_ = 0;
    QStringList received_;
    std::mt19937 random_{7919u};
    double pumpErrorPercent_ = 0.0;
    double alarmPressureMmHg_ = 500.0;
    int unavailableSeconds_ = 0;
    double silentAfter_ = 0.0;
    double silentAt_ = -1.0;  // simulated time at which the analyser falls silent
    bool fallenSilent_ = false;
    int silentChannel_ = -1;
    QHash<QString, int> droppedReplies_;
    QSet<QPair<QString, int>> ignored_;
    bool dropping_ = false;  // the command being handled has its reply lost
};

}  // namespace mtisim
