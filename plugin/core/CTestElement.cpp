#include "CTestElement.h"
#include "tavra/Messages.h"

#include "CDravoChannel.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "CLimitData.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestParams.h"
#include "FPrimeOrDrain.h"
#include "FTestGuide.h"
#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/AnalyserData.h"
#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/TestGuide.h"
#include "tavra/VariantTable.h"

#include <QApplication>
#include <QTimer>

namespace dravo {

namespace {
// While it lives, the host's messages are this test's.
class MessageSource {
public:
    explicit MessageSource(const QString& id) { tavra::host().messages().pushSource(id); }
    ~MessageSource() { tavra::host().messages().popSource(); }
    MessageSource(const MessageSource&) = delete;
    MessageSource& operator=(const MessageSource&) = delete;
};
}  // namespace

namespace {
constexpr std::uint32_t kWrongElement = 0x8004A2C8;
}  // namespace

CTestElement::CTestElement(QString className)
    : base_(std::make_shared<tavra::TestElementBase>()), className_(std::move(className)) {}

CTestElement::~CTestElement() {
    tavra::IgnoreErrors([&] { ReleaseInstrument(); });
}

QString CTestElement::PlugInID() const {
    return QLatin1String(MUtils::kPlugInName);
}

int CTestElement::TestID() const {
    return base_ ? base_->TestID() : 0;
}

QString CTestElement::ID() const {
    return base_ ? base_->ID() : QString();
}

void CTestElement::SetID(const QString& id) {
    if (base_) base_->SetID(id);
}

std::shared_ptr<tavra::ITestElement> CTestElement::Parent() const {
    return base_ ? base_->Parent() : nullptr;
}

void CTestElement::SetParent(const std::shared_ptr<tavra::ITestElement>& parent) {
    if (base_) base_->SetParent(parent);
}

std::shared_ptr<tavra::TestElementInfo> CTestElement::Info() const {
    return base_ ? base_->Info() : nullptr;
}

std::shared_ptr<tavra::TestFilter> CTestElement::Filter() const {
    return base_ ? base_->Filter() : nullptr;
}

std::shared_ptr<tavra::IResultData> CTestElement::Result() const {
    return base_ ? base_->Result() : nullptr;
}

std::shared_ptr<tavra::ILimitData> CTestElement::Limits() const {
    return base_ ? base_->Limits() : nullptr;
}

std::shared_ptr<tavra::IConfigData> CTestElement::Configuration() const {
    return base_ ? base_->Configuration() : nullptr;
}

void CTestElement::ownLimits() {
    if (auto limits = std::dynamic_pointer_cast<CLimitData>(base_->Limits()))
        limits->SetOwner(shared_from_this());
}

void CTestElement::Initialize(const QString& plugInID, int testID, int typeID) {
    base_->Initialize(plugInID, testID, typeID);
    base_->SetConfiguration(CreateConfiguration());
    base_->SetLimits(std::make_shared<CLimitData>());
    ownLimits();
}

std::shared_ptr<tavra::ITestElement> CTestElement::Clone() {
    std::shared_ptr<CTestElement> copy = CreateSame();
    copy->base_->Terminate();
    copy->base_ = base_->Copy();
    copy->ownLimits();
    return copy;
}

void CTestElement::Perform(const std::shared_ptr<tavra::TestSetup>& setup) {
    if (!setup) return;
    const auto self = shared_from_this();
    bool may = false;
    tavra::IgnoreErrors([&] { may = setup->MayPerform(self); });
    if (!may) return;
    run_ = setup;
    const bool hadResult = static_cast<bool>(Result());
    hadResult_ = hadResult;
    startedHere_ = false;
    calibrationConfirmed_ = false;
    linkLost_ = false;
    endedUnanswered_ = false;
    lastStart_ = esoNone;
    channelNo_ = 0;
    // A window that ends without the user's choice counts as cancelled.
    actionCode_ = 2;
    tavra::IgnoreErrors([&] { PrepareResult(false); });

    // Modal to the window it was performed from only: another document window may run a test on
    // the analyser's other channel meanwhile.
    auto* guide = new FTestGuide(setup->OwnerWindow() ? setup->OwnerWindow() : QApplication::activeWindow());
    guide_ = guide;
    // Its messages are the guide's: modal to it, naming the pump and channel.
    tavra::host().messages().setOwner(MessageSourceId(), {guide, [this] { return MessageAbout(); }});
    QObject::connect(guide, &FTestGuide::StartTest, guide, [this] { StartTest(); });
    QObject::connect(guide, &FTestGuide::StopTest, guide, [this] { StopTest(); });
    QObject::connect(guide, &FTestGuide::ResultTimerTick, guide, [this] { ResultTimerTick(); });
    QObject::connect(guide, &FTestGuide::UserAction, guide, [this](int code) { UserAction(code); });
    QObject::connect(guide, &FTestGuide::PrimeOrDrain, guide, [this](bool prime) { PrimeOrDrain(prime); });
    QObject::connect(guide, &FTestGuide::Reset, guide, [this] { Reset(); });
    // The end of the test is handled when the window closes: the modal display may return much
    // later, when a test of another window that runs nested inside it has ended.
    bool ended = false;
    const auto end = [&] {
        if (ended) return;
        ended = true;
        // Whatever ended the window, the analyser is let go.
        tavra::IgnoreErrors([&] { ReleaseInstrument(); });
        guide_ = nullptr;
        // Cancel keeps a result stored before; only a result this window started is discarded.
        keepOnCancel_ = hadResult && !startedHere_;
        tavra::IgnoreErrors([&] {
            setup->SetAction(actionCode_);
            FinishPerform(setup.get());
        });
        keepOnCancel_ = false;
        earlier_.reset();
        tavra::host().messages().removeOwner(MessageSourceId());
        tavra::IgnoreErrors([&] { setup->PerformEnded(self, actionCode_); });
    };
    QObject::connect(guide, &QDialog::finished, guide, end);
    tavra::IgnoreErrors([&] {
        guide->Initialize(self, setup);
        tavra::TestGuideService::ShowModal(guide);
    });
    end();
    delete guide;
}

std::function<void(const CTestElement&, const CDravoResult&)>& CTestElement::OnRecord() {
    static std::function<void(const CTestElement&, const CDravoResult&)> hook;
    return hook;
}

FTestGuide* CTestElement::Guide() const {
    return guide_;
}

QString CTestElement::MessageAbout() const {
    const QString pump = run_ ? run_->Pump() : QString();
    const QString channel = QString::number(channelNo_);
    if (pump.isEmpty())
        return channelNo_ > 0
                   ? tavra::GetText(QStringLiteral("Tavra"), QStringLiteral("T2202::Channel %%1"), {channel})
                   : QString();
    return channelNo_ > 0
               ? tavra::GetText(QStringLiteral("Tavra"), QStringLiteral("T2200::Pump %%1, channel %%2"),
                                {pump, channel})
               : tavra::GetText(QStringLiteral("Tavra"), QStringLiteral("T2201::Pump %%1"), {pump});
}

QString CTestElement::Text(const char* reference, const QStringList& args) {
    return tavra::GetText(QLatin1String(MUtils::kPlugInName), QString::fromUtf8(reference), args);
}

void CTestElement::Status(const QString& text) {
    if (guide_) guide_->SetStatus(text);
}

void CTestElement::DriverCall(const std::function<void()>& call) {
    const bool outer = !resultBusy_;
    resultBusy_ = true;
    // The instrument stays alive for the whole call, whatever the handlers inside the wait do.
    const std::shared_ptr<CDravoVTI> held = instrument_;
    tavra::IgnoreErrors(call);
    if (!outer) return;
    resultBusy_ = false;
    afterDriverWork();
}

bool CTestElement::ConnectInstrument(bool flag) {
    if (instrument_) return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Status(Text(MLanguageID::kConnectingToMTI));
    auto vti = std::make_shared<CDravoVTI>();
    vti->WantChannel(wantedChannel_);
    connecting_ = true;
    stopWhenConnected_ = false;
    actionWhenConnected_ = -1;
    bool ok = false;
    resultBusy_ = true;
    tavra::IgnoreErrors([&] { ok = vti->InitVTI(flag) != 0; });
    resultBusy_ = false;
    connecting_ = false;
    QApplication::restoreOverrideCursor();
    if (ok) {
        instrument_ = vti;
        channelNo_ = vti->MTIInfo().ActiveChannel == elcSecond ? 2 : 1;
        QObject* context = guide_ ? static_cast<QObject*>(guide_) : vti.get();
        QObject::connect(vti.get(), &CDravoVTI::ConnectionLost, context, [this] { connectionLost(); });
        // Only this test's own channel is a sign of life: the other channel of a two-channel
        // analyser may go on while this one has hung, and an error reply is no sign it works.
        if (const auto channel = vti->Channel()) {
            const int own = vti->MTIInfo().ActiveChannel;
            QObject::connect(channel.get(), &CDravoChannel::LineQueued, context,
                             [this, own](int lineChannel, const QString& code) {
                                 if (lineChannel == own && code != QLatin1String("ER")) Heard();
                             });
        }
    }
    busyAtConnect_ = !ok && vti->ChannelsBusy();
    if (!ok && vti->LostWhileConnecting() && actionWhenConnected_ < 0 && !stopWhenConnected_) {
        // The link went while connecting: that is a lost connection, told as such.
        linkLost_ = true;
        if (guide_) guide_->SetStatus(Text(MLanguageID::kAnalyserLost));
        MUtils::ShowMessage(Text(MLanguageID::kAnalyserLostMessage), 48);
        return false;
    }
    // Stop or Cancel pressed while connecting take effect now.
    if (actionWhenConnected_ >= 0) {
        UserAction(actionWhenConnected_);
        return false;
    }
    if (stopWhenConnected_) {
        ReleaseInstrument();
        Status(QString());
        return false;
    }
    if (!ok) {
        Status(QString());
        return false;
    }
    return true;
}

void CTestElement::ReleaseInstrument() {
    if (guide_) guide_->StopResultTimer();
    if (!instrument_) return;
    const std::shared_ptr<CDravoVTI> held = instrument_;
    instrument_.reset();
    const bool outer = !resultBusy_;
    resultBusy_ = true;
    tavra::IgnoreErrors([&] { held->DestroyVTI(); });
    // Ending the test on the analyser may bring its last measurement (an occlusion result after
    // the clamp opened): measured data, kept like any other.
    std::vector<CDravoResult> late;
    tavra::IgnoreErrors([&] { late = held->TakeStopRecords(); });
    for (const CDravoResult& record : late) {
        if (OnRecord()) tavra::IgnoreErrors([&] { OnRecord()(*this, record); });
        tavra::IgnoreErrors([&] { KeepStopRecord(record); });
    }
    if (outer) resultBusy_ = false;
    lostPending_ = false;
}

void CTestElement::SendPressureUnit(int unit) {
    DriverCall([&] {
        instrument_->SetPressureUnit(unit);
        if (instrument_->MTIInfo().PressureUnit != unit) {
            MUtils::ShowMessage(Text(MLanguageID::kPressureUnitNotSet, {MUtils::PressureUnitName(unit)}), 48);
        }
    });
}

bool CTestElement::SendStart(const CTestParams& params, const char* runningText) {
    bool started = false;
    DriverCall([&] { started = instrument_->StartTest(params); });
    if (!instrument_ || !guide_) return false;
    const bool unanswered = !started && instrument_->StartUnanswered();
    MarkStart(started ? esoStarted : unanswered ? esoUnanswered : esoRefused);
    if (unanswered) {
        // The driver has already told the analyser to end whatever the start may have begun.
        guide_->StopResultTimer();
        Status(Text(MLanguageID::kStartUnanswered));
        MUtils::ShowMessage(Text(MLanguageID::kStartUnanswered), 48);
        guide_->ShowReadyState();
        return false;
    }
    if (!started) {
        guide_->StopResultTimer();
        Status(Text(MLanguageID::kStartRefused));
        guide_->ShowReadyState();
        return false;
    }
    Heard();
    guide_->StartResultTimer(500);
    Status(Text(runningText));
    return true;
}

void CTestElement::StartTest() {
    const MessageSource source(MessageSourceId());
    // A second Start while the first is still connecting is ignored.
    if (connecting_) return;
    // A Start pressed while the analyser is being talked to (the window may already show ready
    // while the last test's closing exchange runs) is carried out when that exchange is done.
    if (resultBusy_) {
        startPending_ = true;
        return;
    }
    bool connected = false;
    tavra::IgnoreErrors([&] { connected = ConnectInstrument(true); });
    if (!connected) {
        // A Stop or Cancel pressed while connecting is not a missing analyser.
        const bool userEnded = stopWhenConnected_ || actionWhenConnected_ >= 0;
        if (!userEnded && !linkLost_) lastStart_ = busyAtConnect_ ? esoBusy : esoNoAnalyser;
        if (guide_ && !guide_->isHidden()) guide_->ShowReadyState();
        return;
    }
    // An analyser past its calibration due date is used only when the technician goes on (asked
    // once per window); its calibration goes with it into the document.
    if (!CheckCalibration()) return;
    // The first start of this window measures into a result of its own: the one stored before
    // stays as it was until the new one is accepted.
    if (!startedHere_ && hadResult_ && Result()) {
        earlier_ = Result();
        base_->SetResult(nullptr);
    }
    startedHere_ = true;
    tavra::IgnoreErrors([&] { StartConnected(); });
    afterDriverWork();
}

bool CTestElement::CheckCalibration() {
    const std::shared_ptr<tavra::AnalyserData> analyser = instrument_ ? instrument_->MTIData() : nullptr;
    if (!analyser) return true;
    const QString serial = analyser->IdentityParts().serial;
    if (const auto calibration = tavra::CalibrationBook::Of(serial)) {
        analyser->SetDetail(QStringLiteral("Calibrated"), calibration->calibrated.toString(Qt::ISODate));
        analyser->SetDetail(QStringLiteral("CalibrationDue"), calibration->due.toString(Qt::ISODate));
    }
    if (calibrationConfirmed_) return true;
    QString why;
    if (tavra::CalibrationBook::ConfirmForTest(serial, &why)) {
        calibrationConfirmed_ = true;
        return true;
    }
    lastStart_ = esoCalibrationDue;
    tavra::IgnoreErrors([&] { ReleaseInstrument(); });
    if (guide_) {
        Status(why);
        guide_->ShowReadyState();
    }
    return false;
}

void CTestElement::ResultTimerTick() {
    const MessageSource source(MessageSourceId());
    if (resultBusy_ || !instrument_) return;
    TakeQueued();
    // A link that stays open while the analyser says nothing is as lost as a pulled cable.
    if (instrument_ && guide_ && guide_->Running() && heard_.isValid() && heard_.elapsed() > SilenceLimitMs())
        connectionLost();
    afterDriverWork();
}

void CTestElement::Heard() {
    heard_.start();
}

bool CTestElement::TakeQueued() {
    const std::shared_ptr<CDravoVTI> held = instrument_;
    if (!held || !held->Channel()) return false;
    const bool outer = !resultBusy_;
    resultBusy_ = true;
    const auto channel = static_cast<short>(held->MTIInfo().ActiveChannel);
    // What is queued now is taken in this tick, however much it is; what arrives meanwhile waits
    // for the next one.
    int left = held->Channel()->MsgCountFor(channel);
    bool ended = false;
    while (left-- > 0 && !ended && instrument_ == held && held->Channel()) {
        std::unique_ptr<CDravoResult> record;
        tavra::IgnoreErrors([&] { record = held->GetResult(); });
        if (!record) continue;  // not a record: skipped, the next line is read
        if (OnRecord()) tavra::IgnoreErrors([&] { OnRecord()(*this, *record); });
        tavra::IgnoreErrors([&] { ended = ProcessRecord(*record); });
    }
    if (outer) resultBusy_ = false;
    return ended;
}

void CTestElement::StopTest() {
    const MessageSource source(MessageSourceId());
    if (connecting_) {
        stopWhenConnected_ = true;
        return;
    }
    // Never a second exchange inside one that is waiting for its reply: the stop follows it.
    if (resultBusy_) {
        stopPending_ = true;
        return;
    }
    tavra::IgnoreErrors([&] { StopRunning(); });
}

void CTestElement::UserAction(int code) {
    const MessageSource source(MessageSourceId());
    if (connecting_) {
        actionWhenConnected_ = code;
        return;
    }
    if (resultBusy_) {
        actionPending_ = code;
        return;
    }
    actionCode_ = static_cast<std::int16_t>(code);
    tavra::IgnoreErrors([&] { ReleaseInstrument(); });
    if (guide_) guide_->Close();
}

void CTestElement::PrimeOrDrain(bool prime) {
    const MessageSource source(MessageSourceId());
    if (connecting_) return;
    // No result poll while the dialog is open: it may talk to the analyser on this instrument.
    const bool outer = !resultBusy_;
    resultBusy_ = true;
    const std::shared_ptr<CDravoVTI> held = instrument_;
    tavra::IgnoreErrors([&] {
        FPrimeOrDrain dialog;
        dialog.Run(prime, guide_, held);
    });
    if (outer) resultBusy_ = false;
    afterDriverWork();
}

void CTestElement::Reset() {
    const MessageSource source(MessageSourceId());
    if (connecting_) return;
    tavra::IgnoreErrors([&] { ResetTests(); });
}

void CTestElement::afterDriverWork() {
    if (resultBusy_) return;
    if (lostPending_) handleConnectionLost();
    if (actionPending_ >= 0) {
        const int code = actionPending_;
        actionPending_ = -1;
        startPending_ = stopPending_ = false;
        UserAction(code);
        return;
    }
    if (stopPending_ && startPending_) {
        // Start and then Stop while the analyser was busy: the start never happened, so there is
        // nothing to stop; the window is ready again.
        stopPending_ = startPending_ = false;
        Status(QString());
        if (guide_) guide_->ShowReadyState();
        return;
    }
    if (stopPending_) {
        stopPending_ = false;
        tavra::IgnoreErrors([&] { StopRunning(); });
        return;
    }
    if (startPending_) {
        startPending_ = false;
        if (guide_) QTimer::singleShot(0, guide_, [this] { StartTest(); });
    }
}

void CTestElement::connectionLost() {
    lostPending_ = true;
    // Inside a driver call the loss is handled when the call returns.
    if (!resultBusy_) handleConnectionLost();
}

void CTestElement::EndUnanswered(const QString& why) {
    endedUnanswered_ = true;
    if (guide_) guide_->StopResultTimer();
    tavra::IgnoreErrors([&] { ReleaseInstrument(); });
    tavra::IgnoreErrors([&] { ConnectionLostResult(); });
    if (guide_) {
        guide_->ShowResult(Result());
        guide_->ShowReadyState();
        guide_->SetStatus(why);
    }
    MUtils::ShowMessage(why, 48);
}

void CTestElement::handleConnectionLost() {
    lostPending_ = false;
    // What arrived before the link went is measured data: taken first (a final record among it
    // means the test had ended on its own).
    TakeQueued();
    if (!instrument_) return;
    linkLost_ = true;
    if (guide_) guide_->StopResultTimer();
    tavra::IgnoreErrors([&] { ReleaseInstrument(); });
    tavra::IgnoreErrors([&] { ConnectionLostResult(); });
    if (!guide_) return;
    guide_->ShowResult(Result());
    guide_->ShowReadyState();
    guide_->SetStatus(Text(MLanguageID::kAnalyserLost));
    MUtils::ShowMessage(Text(MLanguageID::kAnalyserLostMessage), 48);
}

void CTestElement::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    const QString name = element.isNull() ? QString() : element.Name();
    if (name == QLatin1String("TestElement")) {
        base_->Load(element, log);
    } else if (name == QLatin1String("ResultItem")) {
        PrepareResult(false);
        base_->Load(element, log);
    } else {
        tavra::RaiseError(QLatin1String(MUtils::kPlugInName), kWrongElement, className_, 8);
    }
}

tavra::XmlElement CTestElement::Save(tavra::XmlDocument& document, const QVariant& flags) {
    return base_->Save(document, flags);
}

void CTestElement::PrintReport(tavra::IReport* report, tavra::TestSetup* setup) {
    if (report && base_->Filter()->Print()) base_->Print(report, setup);
}

bool CTestElement::QuerySetParent(const std::shared_ptr<tavra::ITestElement>&) {
    return true;
}

void CTestElement::Terminate() {
    if (base_) base_->Terminate();
    base_.reset();
}

void CTestElement::UpdateReferences() {
    if (const auto limits = Limits()) {
        if (const auto standards = limits->Standards()) standards->SetElement(shared_from_this());
    }
}

void CTestElement::FinishPerform(tavra::TestSetup* setup) {
    if (!setup) return;
    switch (setup->Action()) {
        case 0:
            if (Result()) {
                MarkEnded();
                FinishEvaluation(setup->SelectedStandard(), Result()->Status() == 3);
                setup->ResultUpdate(shared_from_this());
            }
            break;
        case 2:
            // Cancel keeps a result stored before this window; only one it started is discarded,
            // and the one it replaced comes back.
            if (keepOnCancel_) break;
            base_->SetResult(earlier_);
            break;
        case 3:
            base_->SetResult(earlier_);  // the new result is discarded
            break;
        case 4:
            if (Result()) {
                MarkEnded();
                FinishEvaluation(nullptr, true);
                setup->ResultUpdate(shared_from_this());
            }
            break;
        default:
            break;
    }
}

QVariant CTestElement::MeasurementList(std::initializer_list<std::pair<const char*, const char*>> rows) {
    tavra::VariantTable table(static_cast<int>(rows.size()), 3);
    int r = 0;
    for (const auto& [key, description] : rows) {
        table.Set(r, 0, QString::fromLatin1(key));
        table.Set(r, 1, tavra::GetText(QLatin1String(MUtils::kPlugInName), QString::fromUtf8(description)));
        table.Set(r, 2, QStringLiteral("1"));
        ++r;
    }
    return QVariant::fromValue(table);
}

void CTestElement::MarkEnded() {
    const auto result = Result();
    if (!result || result->PerformedStart().isEmpty() || !result->PerformedEnd().isEmpty()) return;
    if (const auto flow = std::dynamic_pointer_cast<CResultFlow>(result)) flow->MarkEnded();
    if (const auto occl = std::dynamic_pointer_cast<CResultOcclusion>(result)) occl->MarkEnded();
}

void CTestElement::Reevaluate(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (!Result()) return;
    const bool aborted = Result()->Status() == 3;
    EvaluateResult(standard);
    FinishEvaluation(standard, aborted);
}

}  // namespace dravo
