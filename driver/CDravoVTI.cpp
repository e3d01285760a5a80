#include "CDravoVTI.h"

#include "CVTIError.h"
#include "FSelectChannel.h"
#include "Protocol.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDriver, "tavra.driver", QtWarningMsg)

namespace dravo {

using namespace protocol;

namespace {
const QString kModuleName = QStringLiteral("Dravo");
const QString kClassName = QStringLiteral("CDravoVTI");

// Thrown inside InitVTI when the link goes away while connecting.
struct LinkLost {};

bool IsFree(int state) {
    return state >= 0 && state < 3;
}
bool IsBusy(int state) {
    return state >= 3;
}
int Digit(const QString& text, int position) {
    return static_cast<int>(tavra::LeadingNumber(Mid(text, position, 1)));
}
}  // namespace

CDravoVTI::CDravoVTI(QObject* parent) : QObject(parent), mfrmTimer(new FTimer(this)) {
    mfrmTimer->SetTimeOut(kReplyTimeOut);
    connect(mfrmTimer, &FTimer::TimedOut, this, [this] { fTimedOut = true; });
}

CDravoVTI::~CDravoVTI() {
    if (lostConnection_) disconnect(lostConnection_);
}

void CDravoVTI::UseChannel(std::shared_ptr<CDravoChannel> channel) {
    if (lostConnection_) disconnect(lostConnection_);
    channel_ = std::move(channel);
    if (channel_) {
        lostConnection_ =
            connect(channel_.get(), &CDravoChannel::ConnectionLost, this, &CDravoVTI::ConnectionLost);
    }
}

QString CDravoVTI::AddressCommand(const QString& command) const {
    if (info_.ActiveChannel == elcFirst || info_.ActiveChannel == elcSecond) {
        return QString::number(info_.ActiveChannel) + command;
    }
    return command;
}

QString CDravoVTI::Transact(const QString& message, bool takeStream) {
    if (ChannelPort() == 0) return {};
    const QString line = WithTerminator(message);
    const std::shared_ptr<CDravoChannel> link = channel_;
    int request = 0;
    if (IsDeviceRequest(line)) {
        // Its reply carries no channel: another instrument's request on the link is answered first.
        while (link->RequestPending() && !link->IsLost()) {
            QEventLoop loop;
            connect(link.get(), &CDravoChannel::RequestDone, &loop, &QEventLoop::quit);
            connect(link.get(), &CDravoChannel::ConnectionLost, &loop, &QEventLoop::quit);
            QTimer::singleShot(link->RequestPendingMs() + 1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        request = link->BeginDeviceRequest(mfrmTimer->TimeOut());
    }
    link->Transmit(line);
    QString reply;
    if (link->Status() == ecsOK) reply = WaitReply(LineChannel(line), takeStream, request);
    if (request != 0) link->EndDeviceRequest(request);
    return reply;
}

QString CDravoVTI::WaitReply(int channel, bool takeStream, int request) {
    // The analyser streams result lines while a test runs; one arriving before the reply must
    // not be taken for it (a start would then count as refused, an opened clamp as shut).
    static const QStringList stream = {QLatin1String(FT), QLatin1String(FR), QLatin1String(FF),
                                       QLatin1String(OT), QLatin1String(OR)};
    const QStringList skip = takeStream ? QStringList() : stream;
    // Keep the channel alive even if a handler run inside the wait lets go of it.
    const std::shared_ptr<CDravoChannel> link = channel_;
    fTimedOut = false;
    mfrmTimer->StartTimer();
    // Every wait keeps its own deadline: a wait entered from a handler inside this one restarts and
    // stops the shared timer, and must never leave this wait without an end.
    const QDeadlineTimer deadline(mfrmTimer->TimeOut(), Qt::PreciseTimer);
    QString reply;
    if (link) {
        QEventLoop loop;
        QTimer own;
        own.setSingleShot(true);
        own.setTimerType(Qt::PreciseTimer);
        connect(&own, &QTimer::timeout, &loop, &QEventLoop::quit);
        own.start(mfrmTimer->TimeOut());
        connect(link.get(), &CDravoChannel::MessageQueued, &loop, &QEventLoop::quit);
        connect(link.get(), &CDravoChannel::ConnectionLost, &loop, &QEventLoop::quit);
        connect(mfrmTimer, &FTimer::TimedOut, &loop, &QEventLoop::quit);
        for (;;) {
            if (link->MsgCount() > 0) {
                reply = link->RetrieveReply(static_cast<short>(channel), skip, request);
                if (!reply.isEmpty()) break;
            }
            if (fTimedOut || deadline.hasExpired() || link->IsLost()) break;
            loop.exec();
        }
    }
    mfrmTimer->StopTimer();
    return reply;
}

void CDravoVTI::QueryStatus(int* s1, int* s2) {
    *s1 = -1;
    *s2 = -1;
    QString reply = Transact(QLatin1String(GS));
    if (reply == QLatin1String(ER001)) reply = Transact(QLatin1String(GS));
    if (reply.startsWith(QLatin1String(ST))) {
        *s1 = Digit(reply, 4);
        if (reply.size() == 6) *s2 = Digit(reply, 6);
    }
}

void CDravoVTI::OpenChannel(int port, EMtiType type) {
    QString device;
    if (type == emtMirel) {
        device = QLatin1String(kMirelName);
    } else if (type == emtDravo) {
        device = QLatin1String(kDravoName);
    } else {
        device = tavra::host().ports().information(port).deviceName;
    }
    QString settings;
    if (device == QLatin1String(kMirelName)) {
        settings = QLatin1String(kMirelSettings);
    } else if (device == QLatin1String(kDravoName)) {
        settings = QLatin1String(kDravoSettings);
    }
    if (!channel_) UseChannel(std::make_shared<CDravoChannel>());
    if (!settings.isEmpty()) channel_->OpenPort(static_cast<short>(port), settings);
}

void CDravoVTI::ReleaseChannel() {
    if (channel_ && channel_->Port() != 0) channel_->ClosePort();
    UseChannel(nullptr);
}

void CDravoVTI::FailInit(const QString& reference, const QStringList& args) {
    auto& host = tavra::host();
    host.messages().show(host.language().GetText(kModuleName, reference, args), QString(),
                         tavra::mb::Exclamation);
    tavra::RaiseError(kModuleName, kErrInitFailed, kClassName, 1);
}

int CDravoVTI::ChooseChannel() {
    int s1 = -1;
    int s2 = -1;
    QueryStatus(&s1, &s2);
    // No answer because the device went away is not "no analyser found".
    if (channel_ && channel_->IsLost()) throw LinkLost();
    if (s1 == -1 && channel_ && !channel_->AccessRefusal().isEmpty()) {
        // The user may not open the device: the group to ask for, not "in use" or "not found". An
        // unattended run says it in its own closing line.
        if (tavra::host().messages().mode() != tavra::InteractionMode::Unattended)
            tavra::host().messages().show(channel_->AccessRefusal(), QString(), tavra::mb::Exclamation);
        tavra::RaiseError(kModuleName, kErrInitFailed, kClassName, 1);
    }
    if (s1 == -1 && channel_ && channel_->Status() == ecsPortBusy) {
        // Another program holds the port: that, not a missing analyser, is the reason. An unattended
        // run names the program itself; the window says the port is in use.
        if (tavra::host().messages().mode() != tavra::InteractionMode::Unattended)
            FailInit(QLatin1String(text::PortBusy), {});
        tavra::RaiseError(kModuleName, kErrInitFailed, kClassName, 1);
    }
    if (s1 == -1) FailInit(QLatin1String(text::MTINotFound), {});
    if (IsFree(s1)) {
        if (IsFree(s2)) {
            if (wantedChannel_ == 1) return elcFirst;
            if (wantedChannel_ == 2) return elcSecond;
            // An unattended run never waits for an answer nobody may give: channel 1, said as done
            // (a run's own choice arrives as the dialog's scripted answer).
            auto& host = tavra::host();
            if (host.messages().mode() == tavra::InteractionMode::Unattended &&
                !host.dialogs().answer(QStringLiteral("FSelectChannel"))) {
                host.messages().show(
                    host.language().GetText(kModuleName, QLatin1String(text::FirstChannelTaken)), QString(),
                    tavra::mb::Information);
                return elcFirst;
            }
            FSelectChannel dialog;
            return dialog.SelectChannel();
        }
        if (IsBusy(s2)) return elcFirst;
        return elcNotSpecified;
    }
    if (IsFree(s2)) return elcSecond;
    channelsBusy_ = true;
    FailInit(QLatin1String(text::ChannelsBusy), {QString::number(ChannelPort())});
}

void CDravoVTI::ReadMTIInfo() {
    if (ChannelPort() <= 0) return;
    // A test is never recorded against a made-up analyser: a missed answer is asked once more, and
    // without one the test is refused.
    QString mg = Transact(QLatin1String(GM));
    if (!CheckReply(mg.left(2), QLatin1String(MG)) && !channel_->IsLost()) mg = Transact(QLatin1String(GM));
    if (channel_ && channel_->IsLost()) throw LinkLost();
    if (!CheckReply(mg.left(2), QLatin1String(MG))) FailInit(QLatin1String(text::IdentityMissing), {});
    info_.Operator = Mid(mg, 4, 30).trimmed();
    info_.Establishment = Mid(mg, 35, 40).trimmed();
    info_.Date = Mid(mg, 76, 8);
    info_.Time = Mid(mg, 85, 8);
    info_.PressureUnit = Digit(mg, kUnitPosition);
    info_.Name = Mid(mg, 96, 6).trimmed();
    info_.ChannelCount = Digit(mg, 103);
    if (info_.Name.toLower() == QLatin1String(kMirelName)) info_.Name = QLatin1String(kMirelName);

    const QString iq = IqFromMg(mg);
    QString qi = Transact(iq);
    if (!CheckReply(qi.left(2), QLatin1String(QI)) && !channel_->IsLost()) qi = Transact(iq);
    if (channel_ && channel_->IsLost()) throw LinkLost();
    if (!CheckReply(qi.left(2), QLatin1String(QI))) FailInit(QLatin1String(text::IdentityMissing), {});
    info_.SerialNo = Mid(qi, 4, 10).trimmed();
    info_.FWVersion = Mid(qi, 16, 8).trimmed();
}

void CDravoVTI::CreateMTIData() {
    mtiData_ = std::make_shared<tavra::AnalyserData>();
    mtiData_->SetOwner(kModuleName, 0);
    mtiData_->SetIdentity(info_.Name, info_.SerialNo, info_.FWVersion, 0);
    mtiData_->AddDetail(QStringLiteral("ChanNo"),
                        info_.ActiveChannel == elcSecond ? QStringLiteral("2") : QStringLiteral("1"));
}

int CDravoVTI::InitVTI(bool /*displayVersionError*/) {
    auto& host = tavra::host();
    bool registered = false;
    try {
        UseChannel(nullptr);
        mfrmTimer->SetTimeOut(kReplyTimeOut);
        info_ = TMTIInfo{};
        lostWhileConnecting_ = false;
        channelsBusy_ = false;
        const int port = host.ports().findPort(QLatin1String(kDravoName));
        if (port <= 0) return port;

        std::shared_ptr<CDravoChannel> shared;
        if (host.ports().information(port).deviceName == QLatin1String(kMirelName)) {
            shared = std::dynamic_pointer_cast<CDravoChannel>(host.ports().dataLink(port));
        }
        if (!shared) {
            OpenChannel(port, emtUnknown);
            host.ports().addDataLink(channel_);
            registered = true;
        } else {
            UseChannel(shared);
            channel_->IncRefCount();
        }
        info_.ActiveChannel = ChooseChannel();
        ReadMTIInfo();
        // A link that went while the analyser was asked about itself leaves a made-up identity:
        // that is a lost connection, not a connected analyser.
        if (channel_ && channel_->IsLost()) throw LinkLost();
        CreateMTIData();
        return port;
    } catch (const LinkLost&) {
        lostWhileConnecting_ = true;
    } catch (const tavra::HostError& e) {
        if (e.code() != kErrInitFailed) {
            tavra::IgnoreErrors([&] {
                host.messages().show(host.language().GetText(kModuleName, QLatin1String(text::ErrorUnknown)),
                                     QString(), tavra::mb::Exclamation);
            });
        }
    } catch (...) {
        tavra::IgnoreErrors([&] {
            host.messages().show(host.language().GetText(kModuleName, QLatin1String(text::ErrorUnknown)),
                                 QString(), tavra::mb::Exclamation);
        });
    }
    // The registry entry must not outlive a failed connection: the last user takes it out.
    tavra::IgnoreErrors([&] {
        if (channel_ && (registered || channel_->RefCount() < 2)) host.ports().removeDataLink(channel_);
    });
    tavra::IgnoreErrors([&] { ReleaseChannel(); });
    return 0;
}

void CDravoVTI::DestroyVTI() {
    tavra::IgnoreErrors([&] { StopTest(); });
    tavra::IgnoreErrors([&] { StopPrime(); });
    tavra::IgnoreErrors([&] {
        if (channel_ && channel_->RefCount() < 2) tavra::host().ports().removeDataLink(channel_);
    });
    tavra::IgnoreErrors([&] { ReleaseChannel(); });
}

int CDravoVTI::ProbeStatus(int port, EMtiType type, bool needOpen) {
    if (needOpen) OpenChannel(port, type);
    mfrmTimer->SetTimeOut(kProbeTimeOut);
    int s1 = -1;
    int s2 = -1;
    QueryStatus(&s1, &s2);
    int status = 0;
    if (s1 != -1) {
        if (type == emtMirel && s2 != -1) {
            status = IsFree(s1) || IsFree(s2) ? 1 : 3;
        } else if (type == emtDravo && s2 == -1) {
            status = IsBusy(s1) ? 3 : 1;
        }
    }
    if (needOpen) ReleaseChannel();
    return status;
}

tavra::MLCQueryRecord CDravoVTI::QueryMTI(int port) {
    tavra::MLCQueryRecord record;
    if (port <= 0) return record;
    auto& ports = tavra::host().ports();
    bool needOpen = true;
    if (ports.information(port).deviceName == QLatin1String(kMirelName)) {
        if (auto link = std::dynamic_pointer_cast<CDravoChannel>(ports.dataLink(port))) {
            UseChannel(link);
            needOpen = false;
        }
    }
    int status = ProbeStatus(port, emtMirel, needOpen);
    if (status != 0) {
        record.deviceName = QLatin1String(kMirelName);
    } else {
        status = ProbeStatus(port, emtDravo, needOpen);
        if (status != 0) record.deviceName = QLatin1String(kDravoName);
    }
    record.status = status == 3 ? 0 : status;
    return record;
}

bool CDravoVTI::StartTest(const CTestParams& params) {
    stopRecords_.clear();  // what an earlier stop brought belongs to an earlier test
    startUnanswered_ = false;
    if (ChannelPort() == 0) {
        testIdRunning_ = -1;
    } else {
        const QString reply = Transact(AddressCommand(params.ToString()));
        const QString expected = params.TestID() == kFlowTestId        ? QLatin1String(FS)
                                 : params.TestID() == kOcclusionTestId ? QLatin1String(OS)
                                                                       : QString();
        const bool digit = !reply.isEmpty() && reply.at(0).isDigit();
        const bool ok = !expected.isEmpty() && CheckReply(reply.left(digit ? 3 : 2), expected);
        testIdRunning_ = ok ? params.TestID() : -1;
        // A refused start may leave a test of that kind running (the last one of a series), and an
        // unanswered one may have started a test whose answer was lost: the analyser is always
        // left stopped.
        const bool refused = MessageCode(reply) == QLatin1String("ER");
        startUnanswered_ = !ok && reply.isEmpty() && channel_ && !channel_->IsLost();
        if (!ok && !expected.isEmpty() && (refused || startUnanswered_) && channel_ && !channel_->IsLost()) {
            testIdRunning_ = params.TestID();
            tavra::IgnoreErrors([&] { StopTest(); });
            stopRecords_.clear();  // nothing of a test this start did not begin
            testIdRunning_ = -1;
        }
    }
    return testIdRunning_ != -1;
}

std::unique_ptr<CDravoResult> CDravoVTI::GetResult() {
    if (resultBusy_) return nullptr;
    resultBusy_ = true;
    std::unique_ptr<CDravoResult> result;
    try {
        if (channel_ && channel_->MsgCount() > 0) {
            const QString line = channel_->RetrieveMsg(static_cast<short>(info_.ActiveChannel));
            if (!line.isEmpty()) {
                auto parsed = std::make_unique<CDravoResult>();
                if (parsed->Parse(line)) {
                    parsed->SetReceived(CDravoResult::Now());
                    result = std::move(parsed);
                } else {
                    ++skippedLines_;
                    qCInfo(lcDriver) << "skipped a line that is no result record:" << line;
                }
            }
        }
    } catch (...) {
        result.reset();
    }
    resultBusy_ = false;
    return result;
}

bool CDravoVTI::StopTest() {
    if (ChannelPort() > 0 && (testIdRunning_ == kFlowTestId || testIdRunning_ == kOcclusionTestId)) {
        const bool flow = testIdRunning_ == kFlowTestId;
        const QStringList keepGoing =
            flow ? QStringList{QLatin1String(FA), QLatin1String(FT), QLatin1String(FR), QLatin1String(FS)}
                 : QStringList{QLatin1String(OA), QLatin1String(OT), QLatin1String(OR), QLatin1String(OS)};
        QString reply = Transact(AddressCommand(QLatin1String(flow ? EF : EO)), true);
        // What the analyser measured up to the stop (flow records, an occlusion result) is kept for
        // the caller, not dropped with the rest of the sequence.
        const auto keep = [this](const QString& line) {
            CDravoResult record;
            if (!line.isEmpty() && record.Parse(line) &&
                (record.ResultType() == ertFlow || record.ResultType() == ertFlow_Final ||
                 record.ResultType() == ertOccl)) {
                record.SetReceived(CDravoResult::Now());
                stopRecords_.push_back(record);
            }
        };
        keep(reply);
        // An analyser that keeps streaming without ever sending the end code must not keep the
        // stop waiting for ever: it ends after a few seconds' worth of lines.
        QElapsedTimer waited;
        waited.start();
        while (keepGoing.contains(MessageCode(reply)) && waited.elapsed() < kStopSequenceMs) {
            reply = WaitReply(info_.ActiveChannel, true);
            keep(reply);
        }
        testIdRunning_ = -1;
    }
    return testIdRunning_ == -1;
}

std::vector<CDravoResult> CDravoVTI::TakeStopRecords() {
    std::vector<CDravoResult> taken;
    taken.swap(stopRecords_);
    return taken;
}

void CDravoVTI::SetPressureUnit(int unit) {
    if (unit == info_.PressureUnit) return;
    QString mg;
    tavra::IgnoreErrors([&] {
        if (ChannelPort() != 0) mg = Transact(QLatin1String(GM));
    });
    if (!CheckReply(mg.left(2), QLatin1String(MG))) return;
    QString iq = IqFromMg(mg);
    // A block without the unit's position cannot carry the change: writing it back would only
    // send the analyser its old settings, and a QI answer would then confirm nothing.
    if (iq.size() < kUnitPosition) return;
    iq[kUnitPosition - 1] = QChar(u'0' + unit % 10);
    tavra::IgnoreErrors([&] {
        const QString qi = Transact(iq);
        if (CheckReply(qi.left(2), QLatin1String(QI))) info_.PressureUnit = unit;
    });
}

bool CDravoVTI::ResetOcclusionResults() {
    if (ChannelPort() != 0) Transact(AddressCommand(QLatin1String(NO)));
    return false;
}

bool CDravoVTI::SimpleCommand(const char* command, const char* reply) {
    if (ChannelPort() == 0) return false;
    return CheckReply(Transact(AddressCommand(QLatin1String(command))), QLatin1String(reply));
}

bool CDravoVTI::Prime() {
    return SimpleCommand(SP, PS);
}
bool CDravoVTI::OpenClamp() {
    return SimpleCommand(CO, CO);
}
bool CDravoVTI::StopPrime() {
    return SimpleCommand(EP, PF);
}
bool CDravoVTI::Drain() {
    return SimpleCommand(SD, DS);
}
bool CDravoVTI::StopDrain() {
    return SimpleCommand(ED, DF);
}

}  // namespace dravo

namespace {
// Creatable through the host by ProgID.
const tavra::ClassRegistration kVtiClass(QStringLiteral("DravoVTI.CDravoVTI"),
                                         [] { return new dravo::CDravoVTI; });
const tavra::ClassRegistration kChannelClass(QStringLiteral("DravoVTI.CDravoChannel"),
                                             [] { return new dravo::CDravoChannel; });
}  // namespace
