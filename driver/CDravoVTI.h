#pragma once

#include "CDravoChannel.h"
#include "CDravoResult.h"
#include "CTestParams.h"
#include "DriverTypes.h"
#include "FTimer.h"
#include "tavra/AnalyserData.h"
#include "tavra/ITavraMLCQuery.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace dravo {

// Settings and identity of the connected analyser.
struct TMTIInfo {
    QString Operator;
    QString Establishment;
    QString Date;
    QString Time;
    QString SerialNo;
    QString FWVersion;
    QString Name;
    int ChannelCount = 0;
    int PressureUnit = 0;
    int ActiveChannel = elcNotSpecified;
};

// The virtual test instrument: connects to an analyser through the host's port assignment,
// chooses a channel, and starts, polls and stops tests on it.
class CDravoVTI : public QObject, public tavra::ITavraMLCQuery {
    Q_OBJECT
public:
    // Raised when InitVTI cannot go on; its message has already been shown.
    static constexpr std::uint32_t kErrInitFailed = 0x8004A462;
    static constexpr int kReplyTimeOut = 900;
    static constexpr int kProbeTimeOut = 200;
    // Longest a stop sequence takes lines before it gives up on the end code.
    static constexpr int kStopSequenceMs = 5000;

    explicit CDravoVTI(QObject* parent = nullptr);
    ~CDravoVTI() override;

    [[nodiscard]] std::shared_ptr<tavra::AnalyserData> MTIData() const { return mtiData_; }
    [[nodiscard]] TMTIInfo MTIInfo() const { return info_; }
    void DestroyVTI();
    int InitVTI(bool displayVersionError = false);
    // The channel to take when both of a two-channel analyser's are free (1 or 2) instead of
    // asking; 0 asks.
    void WantChannel(int channel) { wantedChannel_ = channel; }
    std::unique_ptr<CDravoResult> GetResult();
    bool StopTest();
    void SetPressureUnit(int unit);
    bool ResetOcclusionResults();
    bool StartTest(const CTestParams& params);
    bool Prime();  // whether the analyser confirmed it
    bool OpenClamp();
    bool StopPrime();  // whether the analyser confirmed it
    bool Drain();  // whether the analyser confirmed it
    bool StopDrain();  // whether the analyser confirmed it

    // ITavraMLCQuery
    QString MtiType() const override { return {}; }
    QString SerialNo() const override { return {}; }
    QString FWVersion() const override { return {}; }
    tavra::MLCQueryRecord QueryMTI(int port) override;

    [[nodiscard]] int TestIDRunning() const { return testIdRunning_; }
    // The channel in use (shared with another instance on a two-channel analyser), if any.
    [[nodiscard]] std::shared_ptr<CDravoChannel> Channel() const { return channel_; }
    // Whether the analyser's port went away while connected.
    [[nodiscard]] bool IsConnectionLost() const { return channel_ && channel_->IsLost(); }
    // Whether the last InitVTI failed because the link went away while it connected.
    [[nodiscard]] bool LostWhileConnecting() const { return lostWhileConnecting_; }
    // Whether the last StartTest got no answer at all (the analyser was then told to end the test).
    [[nodiscard]] bool StartUnanswered() const { return startUnanswered_; }
    // Whether the last InitVTI failed because every channel of the analyser was busy.
    [[nodiscard]] bool ChannelsBusy() const { return channelsBusy_; }
    // The result records the last stop sequence read (interval and final records, in their order);
    // they are handed over once, so that a stop never throws away what the analyser measured.
    std::vector<CDravoResult> TakeStopRecords();
    // Lines of the active channel that GetResult could not read as a record (each is skipped).
    [[nodiscard]] int SkippedLines() const { return skippedLines_; }
    [[nodiscard]] FTimer& Timer() { return *mfrmTimer; }

signals:
    // The analyser's port went away; every exchange from now on gives an empty reply at once.
    void ConnectionLost();

private:
    // Sends a command and waits for its reply. Result lines the analyser streams meanwhile are not
    // a reply: they stay queued for GetResult (except for the stop sequence, which takes them).
    QString Transact(const QString& message, bool takeStream = false);
    // With a `request`, only the reply the link assigned to that analyser-wide request is taken.
    QString WaitReply(int channel, bool takeStream = false, int request = 0);
    [[nodiscard]] QString AddressCommand(const QString& command) const;
    void QueryStatus(int* s1, int* s2);
    void OpenChannel(int port, EMtiType type);
    void ReleaseChannel();
    int ChooseChannel();
    void ReadMTIInfo();
    void CreateMTIData();
    int ProbeStatus(int port, EMtiType type, bool needOpen);
    void UseChannel(std::shared_ptr<CDravoChannel> channel);
    [[noreturn]] void FailInit(const QString& reference, const QStringList& args);
    [[nodiscard]] short ChannelPort() const { return channel_ ? channel_->Port() : 0; }
    bool SimpleCommand(const char* command, const char* reply);

    std::shared_ptr<CDravoChannel> channel_;
    QMetaObject::Connection lostConnection_;
    std::shared_ptr<tavra::AnalyserData> mtiData_;
    int testIdRunning_ = 0;
    TMTIInfo info_;
    bool fTimedOut = false;
    bool resultBusy_ = false;
    bool lostWhileConnecting_ = false;
    bool channelsBusy_ = false;
    bool startUnanswered_ = false;
    int wantedChannel_ = 0;
    int skippedLines_ = 0;
    std::vector<CDravoResult> stopRecords_;
    FTimer* mfrmTimer = nullptr;
};

}  // namespace dravo
