/*
 * Runs a reference-counted serial port: the first OpenPort creates the SerialComponent, and the
 * ClosePort that brings the count below one deletes it. OnComm passes received characters through
 * rxBuffer_ and puts the complete messages in queue_, where RetrieveMsg and RetrieveReply pick
 * them by channel and owner. A request without a channel goes through BeginDeviceRequest,
 * Transmit, RetrieveReply with the returned number, then EndDeviceRequest. OpenPort and Transmit
 * turn exceptions into status_, so callers must read Status() afterwards.
 */
#include "CDravoChannel.h"

#include "Protocol.h"

#include "SerialComponent.h"

#include <QLoggingCategory>

namespace dravo {

namespace {
Q_LOGGING_CATEGORY(LineLog, "tavra.line")
}

CDravoChannel::CDravoChannel(QObject* parent) : QObject(parent) {}

CDravoChannel::~CDravoChannel() {
    // Zero makes the decrement in ClosePort give -1, so the port closes however many users are
    // still counted.
    refCount_ = 0;
    ClosePort();
}

void CDravoChannel::OpenPort(short port, const QString& commSetup) {
    ++refCount_;
    int errorNumber = 0;
    try {
        // Only the first user sets the port up; a later one just adds to the count, and its port
        // and commSetup go unused.
        if (refCount_ < 2) {
            status_ = ecsOK;
            rxBuffer_.Clear();
            queue_.clear();
            lost_ = false;
            refusal_.clear();
            comm_ = new SerialComponent(this);
            connect(comm_, &SerialComponent::OnComm, this, &CDravoChannel::OnComm);
            connect(comm_, &SerialComponent::Lost, this, &CDravoChannel::OnLost);
            comm_->SetCommPort(port);
            comm_->SetSettings(commSetup);
            comm_->SetDTREnable(false);
            comm_->SetRTSEnable(true);
            comm_->SetInBufferSize(0);
            comm_->SetInputLen(0);
            comm_->SetRThreshold(1);
            comm_->SetPortOpen(true);
            SetStatusFromText(comm_->StateText());
            refusal_ = comm_->AccessRefusal();
            port_ = port;
        }
        if (status_ == ecsOK) return;
    } catch (const SerialError& e) {
        errorNumber = e.number();
    } catch (...) {
        errorNumber = -1;
    }
    try {
        // Takes back the count added above and, for the first user, deletes the component.
        // ClosePort leaves status_ and refusal_ alone, so the caller can still read why the open
        // failed.
        ClosePort();
    } catch (...) {
    }
    SetStatusFromError(errorNumber);
}

void CDravoChannel::ClosePort() {
    --refCount_;
    if (refCount_ >= 1) return;
    rxBuffer_.Clear();
    queue_.clear();
    if (comm_) {
        try {
            if (comm_->PortOpen()) comm_->SetPortOpen(false);
        } catch (...) {
        }
        comm_->disconnect(this);
        delete comm_;
    }
    port_ = 0;
}

QString CDravoChannel::RetrieveMsg(short channel) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        // A line with an owner answers a device request and stays queued for RetrieveReply with
        // that number.
        if (it->MirelChannel == channel && it->Owner == 0) {
            QString data = it->MsgData;
            queue_.erase(it);
            return data;
        }
    }
    return {};
}

QString CDravoChannel::PeekLast(short channel, const QString& code) const {
    for (auto it = queue_.crbegin(); it != queue_.crend(); ++it)
        if (it->MirelChannel == channel && protocol::MessageCode(it->MsgData) == code) return it->MsgData;
    return {};
}

int CDravoChannel::MsgCountFor(short channel) const {
    int count = 0;
    for (const CMessage& m : queue_)
        count += m.MirelChannel == channel ? 1 : 0;
    return count;
}

QString CDravoChannel::RetrieveReply(short channel, const QStringList& skipCodes, int request) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->MirelChannel != channel || it->Owner != request ||
            skipCodes.contains(protocol::MessageCode(it->MsgData)))
            continue;
        QString data = it->MsgData;
        queue_.erase(it);
        return data;
    }
    return {};
}

bool CDravoChannel::RequestPending() const {
    // A request past its deadline no longer counts, though pendingRequest_ still holds its number,
    // so a lost reply cannot block the next sender for good.
    return pendingRequest_ != 0 && !requestDeadline_.hasExpired();
}

int CDravoChannel::RequestPendingMs() const {
    return RequestPending() ? static_cast<int>(requestDeadline_.remainingTime()) : 0;
}

int CDravoChannel::BeginDeviceRequest(int timeoutMs) {
    // Numbers start at 1, because Owner 0 marks a line that belongs to no request.
    pendingRequest_ = ++lastRequest_;
    requestDeadline_.setRemainingTime(timeoutMs, Qt::PreciseTimer);
    return pendingRequest_;
}

void CDravoChannel::EndDeviceRequest(int request) {
    queue_.removeIf([request](const CMessage& m) { return m.Owner == request; });
    // When a reply came, OnComm has already cleared pendingRequest_ and emitted RequestDone, so
    // the signal is sent here only for a request given up unanswered. A newer pending request is
    // left alone.
    if (pendingRequest_ != request) return;
    pendingRequest_ = 0;
    emit RequestDone();
}

void CDravoChannel::Transmit(const QString& text) {
    // Reset first, so that Status() afterwards tells the outcome of this call.
    status_ = ecsOK;
    try {
        if (!comm_) throw SerialError(SerialComponent::kErrPortNotOpen, QStringLiteral("no port"));
        comm_->Output(text.toLatin1());
    } catch (const SerialError& e) {
        SetStatusFromError(e.number());
    } catch (...) {
        SetStatusFromError(-1);
    }
}

bool CDravoChannel::CTSHolding() const {
    return comm_ ? comm_->CTSHolding() : false;
}

void CDravoChannel::OnComm() {
    if (!comm_) return;
    try {
        comm_->SetRThreshold(0);
        // Every complete line goes to the queue now: a line left in the buffer would wait for
        // characters that may never come (the last line of a test arrives together with the one
        // before it).
        bool queued = false;
        bool answered = false;
        QList<CMessage> lines;
        rxBuffer_.Append(comm_->Input(), [&](const QString& line) {
            // Junk is never a reply, a record, nor a sign of life: logged and dropped here, before
            // any wait can see it.
            if (!protocol::IsMessage(line)) {
                ++skipped_;
                qCInfo(LineLog) << "skipped a line that is no message:" << line.left(80);
                return;
            }
            CMessage message;
            message.ParseLine(line);
            if (message.MirelChannel < 0 && RequestPending() && protocol::AnswersDeviceRequest(line)) {
                message.Owner = pendingRequest_;
                // Cleared at once, so a second line without a channel in the same batch stays
                // unowned.
                pendingRequest_ = 0;
                answered = true;
            }
            queue_.enqueue(message);
            lines << message;
            queued = true;
        });
        comm_->SetRThreshold(1);
        // Signals go out only after the whole batch is queued, and from a local copy, so a handler
        // that takes lines from queue_ cannot upset this loop.
        for (const CMessage& m : lines)
            emit LineQueued(m.MirelChannel, protocol::MessageCode(m.MsgData));
        if (answered) emit RequestDone();
        if (queued) emit MessageQueued();
    } catch (...) {
        if (comm_) comm_->SetRThreshold(1);
    }
}

void CDravoChannel::OnLost() {
    // Set before the signal, so a wait woken by ConnectionLost finds IsLost() true.
    lost_ = true;
    status_ = ecsErrorReadingPort;
    emit ConnectionLost();
}

void CDravoChannel::SetStatusFromText(const QString& state) {
    if (state == QLatin1String("Port unavailable")) {
        status_ = ecsPortBusy;
    } else if (state == QLatin1String("Port not found")) {
        status_ = ecsIllegalPort;
    } else if (state == QLatin1String("Connected")) {
        status_ = ecsOK;
    } else {
        status_ = ecsErrorReadingPort;
    }
}

void CDravoChannel::SetStatusFromError(int number) {
    switch (number) {
        // Zero means nothing was thrown: the status that SetStatusFromText chose, such as
        // ecsPortBusy, must stay.
        case 0:
            break;
        case SerialComponent::kErrPortNotOpen:
        case SerialComponent::kErrWriteFailed:
        case SerialComponent::kErrReadFailed:
        case SerialComponent::kErrDeviceGone:
            status_ = ecsErrorReadingPort;
            break;
        default:
            status_ = ecsErrorUnknown;
            break;
    }
}

}  // namespace dravo
