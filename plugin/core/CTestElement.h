#pragma once

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace dravo {

class CDravoResult;
class CDravoVTI;
class CTestParams;
class FTestGuide;

// What the flow and the occlusion test element share: the ITestElement members they forward to
// the host's test-element base object, loading, the closing action and re-judging a stored result.
// The kinds add their configuration, result and measurement list.
class CTestElement : public tavra::ITestElement, public std::enable_shared_from_this<CTestElement> {
public:
    ~CTestElement() override;

    // ITestElement
    [[nodiscard]] QString PlugInID() const override;
    [[nodiscard]] int TestID() const override;
    [[nodiscard]] QString ID() const override;
    void SetID(const QString& id) override;
    [[nodiscard]] std::shared_ptr<tavra::ITestElement> Parent() const override;
    void SetParent(const std::shared_ptr<tavra::ITestElement>& parent) override;
    [[nodiscard]] std::shared_ptr<tavra::TestElementInfo> Info() const override;
    [[nodiscard]] std::shared_ptr<tavra::TestFilter> Filter() const override;
    [[nodiscard]] std::shared_ptr<tavra::IResultData> Result() const override;
    [[nodiscard]] std::shared_ptr<tavra::ILimitData> Limits() const override;
    [[nodiscard]] std::shared_ptr<tavra::IConfigData> Configuration() const override;
    void Initialize(const QString& plugInID, int testID, int typeID) override;
    std::shared_ptr<tavra::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<tavra::TestSetup>& setup) override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document, const QVariant& flags) override;
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup) override;
    bool QuerySetParent(const std::shared_ptr<tavra::ITestElement>& parent) override;
    void Terminate() override;
    void UpdateReferences() override;

    // Library-internal.
    // The result, created empty when there is none; with `reset` (or when just created) it is
    // started afresh from the configuration.
    virtual void PrepareResult(bool reset) = 0;
    // Settles the result by the setup's closing action.
    void FinishPerform(tavra::TestSetup* setup);
    // Re-judges a stored result against `standard` exactly as the end of a test does.
    void Reevaluate(const std::shared_ptr<tavra::ILimitStandard>& standard);
    // Records the end of a performed test (once: judging again later leaves it).
    void MarkEnded();
    // Whether a test may start on the connected analyser as far as its calibration goes.
    bool CheckCalibration();
    void JudgeAgain(const std::shared_ptr<tavra::ILimitStandard>& standard) override { Reevaluate(standard); }
    // What the host's messages name this test by while it is at work (unique among the tests of
    // one process, even for copies of one template).
    [[nodiscard]] QString MessageSourceId() const {
        return QString::number(reinterpret_cast<quintptr>(this));
    }
    // How a message box names this test: its pump and, once connected, the analyser's channel.
    [[nodiscard]] QString MessageAbout() const;
    [[nodiscard]] std::int16_t ActionCode() const { return actionCode_; }
    void SetActionCode(std::int16_t code) { actionCode_ = code; }
    [[nodiscard]] const std::shared_ptr<tavra::TestElementBase>& Base() const { return base_; }
    // The connected analyser while a test runs (and, for occlusion, between tests), or none.
    [[nodiscard]] const std::shared_ptr<CDravoVTI>& Instrument() const { return instrument_; }
    // The window shown by Perform, or none.
    [[nodiscard]] FTestGuide* Guide() const;

    // How the last Start of this window went, and whether the analyser's link was lost meanwhile
    // (unattended runs turn these into exit codes).
    enum EStartOutcome : int {
        esoNone = 0,
        esoNoAnalyser,
        esoRefused,
        esoStarted,
        esoBusy,
        esoCalibrationDue,
        esoUnanswered  // no answer to the start; the analyser was told to end the test
    };
    [[nodiscard]] EStartOutcome LastStart() const { return lastStart_; }
    [[nodiscard]] bool LinkLost() const { return linkLost_; }
    // Whether the test was ended because the analyser did not acknowledge a command it needs.
    [[nodiscard]] bool EndedUnanswered() const { return endedUnanswered_; }
    // Called with every record the result poll takes, and the test it belongs to (unattended runs
    // print them).
    static std::function<void(const CTestElement&, const CDravoResult&)>& OnRecord();
    // The channel to take when the analyser has two and both are free (1 or 2); 0 asks, as the
    // window does. A busy channel is never taken.
    void WantChannel(int channel) { wantedChannel_ = channel; }

    // Handlers of the test guide window's events.
    void StartTest();
    void ResultTimerTick();
    void StopTest();
    void UserAction(int code);
    void PrimeOrDrain(bool prime);
    void Reset();

protected:
    explicit CTestElement(QString className);
    [[nodiscard]] virtual std::shared_ptr<CTestElement> CreateSame() const = 0;
    [[nodiscard]] virtual std::shared_ptr<tavra::IConfigData> CreateConfiguration() const = 0;
    // The result's own evaluation steps.
    virtual void EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) = 0;
    virtual void FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) = 0;
    [[nodiscard]] const QString& ClassName() const { return className_; }
    // The kind's own part of the handlers. A test start runs with the instrument connected; a
    // record returns true when it ended the test (no more records are taken on that tick).
    virtual void StartConnected() = 0;
    virtual bool ProcessRecord(const CDravoResult& record) = 0;
    virtual void StopRunning() = 0;
    virtual void ResetTests() {}
    // What the result keeps when the analyser stops answering mid-test.
    virtual void ConnectionLostResult() {}
    // A record the analyser sent while the test was being ended on it (the instrument is gone).
    virtual void KeepStopRecord(const CDravoResult&) {}
    // How long the analyser may stay silent while a test runs before the link counts as lost.
    [[nodiscard]] virtual int SilenceLimitMs() const { return kMinSilenceMs; }
    static constexpr int kMinSilenceMs = 15000;

    // Ends the running test because the analyser did not acknowledge a command: the analyser is
    // told to end it, the result is kept as the lost-link case keeps it, and `why` is said.
    void EndUnanswered(const QString& why);
    // Takes every record queued for the test's channel now (lines that are no record are skipped)
    // and processes each; true when one of them ended the test.
    bool TakeQueued();
    // The analyser was heard from just now (the silence watch starts again).
    void Heard();

    bool ConnectInstrument(bool flag);
    void MarkStart(EStartOutcome outcome) { lastStart_ = outcome; }
    // Stops the result timer, then ends the test on the analyser and lets the instrument go.
    void ReleaseInstrument();
    // The window's status text and the window itself, when there is one.
    void Status(const QString& text);
    // Runs a call that talks to the analyser: no result poll runs meanwhile, and a lost link is
    // handled once the call is done.
    void DriverCall(const std::function<void()>& call);
    [[nodiscard]] static QString Text(const char* reference, const QStringList& args = {});
    // The pressure unit of the configuration is sent; an analyser that keeps another is reported.
    void SendPressureUnit(int unit);
    // Starts the test on the analyser: on success the result timer runs and the window shows
    // `runningText`; a refusal is told and the window returns to ready. True when it started.
    bool SendStart(const CTestParams& params, const char* runningText);
    // Rows of key, looked-up description and "1".
    static QVariant MeasurementList(std::initializer_list<std::pair<const char*, const char*>> rows);

    std::shared_ptr<tavra::TestElementBase> base_;
    std::shared_ptr<tavra::TestSetup> run_;

    std::shared_ptr<CDravoVTI> instrument_;
    QPointer<FTestGuide> guide_;

private:
    void ownLimits();
    void connectionLost();
    // What waited for the analyser to be free: a lost link to handle, a Start to carry out.
    void afterDriverWork();
    void handleConnectionLost();

    QString className_;
    std::int16_t actionCode_ = 0;
    bool resultBusy_ = false;
    bool connecting_ = false;
    bool stopWhenConnected_ = false;
    int actionWhenConnected_ = -1;
    bool lostPending_ = false;
    bool startPending_ = false;
    bool stopPending_ = false;
    int actionPending_ = -1;
    bool startedHere_ = false;
    bool busyAtConnect_ = false;
    bool keepOnCancel_ = false;
    // The result the test had when its window opened, set aside untouched once a new run starts:
    // Cancel or Discard of the new run puts it back.
    std::shared_ptr<tavra::IResultData> earlier_;
    bool hadResult_ = false;  // the test had a result when its window opened
    bool linkLost_ = false;
    bool endedUnanswered_ = false;
    EStartOutcome lastStart_ = esoNone;
    int wantedChannel_ = 0;
    int channelNo_ = 0;  // the analyser's channel (1 or 2) of the last connection in this window
    bool calibrationConfirmed_ = false;  // the technician went on with an analyser past its due date
    QElapsedTimer heard_;
};

}  // namespace dravo
