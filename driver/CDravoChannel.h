#pragma once

#include "CMessage.h"
#include "CVTIError.h"
#include "LineSplitter.h"
#include "tavra/IDataLink.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

namespace dravo {

class SerialComponent;

// One serial port with an analyser on it, shared by the virtual instruments that use it: the
// port closes with the last user. Received characters are cut into lines and queued per
// analyser channel.
class CDravoChannel : public QObject, public tavra::IDataLink {
    Q_OBJECT
public:
    // Longest run of characters kept while waiting for a line end: far above the longest message
    // of the protocol, so that only noise is ever dropped.
    static constexpr qsizetype kRxBufferLimit = 4096;

    explicit CDravoChannel(QObject* parent = nullptr);
    ~CDravoChannel() override;

    [[nodiscard]] short Port() const { return port_; }
    [[nodiscard]] int MsgCount() const { return static_cast<int>(queue_.size()); }
    // Lines received that were no message of the protocol (dropped, never queued).
    [[nodiscard]] int SkippedLines() const { return skipped_; }
    [[nodiscard]] ECommsStatus Status() const { return status_; }
    // Why the last OpenPort could not open the device when this user may not (which group to ask
    // for); empty otherwise.
    [[nodiscard]] const QString& AccessRefusal() const { return refusal_; }
    [[nodiscard]] int RefCount() const { return refCount_; }
    void ClosePort();
    void IncRefCount() { ++refCount_; }
    void OpenPort(short port, const QString& commSetup);
    QString RetrieveMsg(short channel);
    // The newest queued line of `channel` with that message code, left in the queue; empty when none.
    [[nodiscard]] QString PeekLast(short channel, const QString& code) const;
    // How many queued lines belong to `channel`.
    [[nodiscard]] int MsgCountFor(short channel) const;
    // The first line of the channel whose message code is not one of `skipCodes`; the lines
    // passed over stay queued in their order. Empty when there is none.
    // With a `request` (from BeginDeviceRequest), only that request's reply is taken; lines that
    // answer another request are never taken.
    QString RetrieveReply(short channel, const QStringList& skipCodes, int request = 0);
    void Transmit(const QString& text);

    // Replies to analyser-wide requests (status, settings, identity) carry no channel, so two
    // instruments sharing the link could take each other's. Such a request is therefore never
    // outstanding twice: a sender waits until RequestPending() is false, then begins its own; the
    // next line without a channel that can answer it becomes its reply.
    [[nodiscard]] bool RequestPending() const;
    // How long the pending request may still wait for its reply, in ms (0 when none is pending).
    [[nodiscard]] int RequestPendingMs() const;
    int BeginDeviceRequest(int timeoutMs);
    // The request is done (answered or given up); a reply it left is dropped.
    void EndDeviceRequest(int request);

    // Whether the device went away while the port was open.
    [[nodiscard]] bool IsLost() const { return lost_; }
    // Characters received but not yet cut into lines.
    [[nodiscard]] qsizetype RxBufferLength() const { return rxBuffer_.Pending(); }

    // IDataLink: the host sees the port, the queue length and CTS; the rest is inert.
    int AckTimeoutThreshold() const override { return 0; }
    void SetAckTimeoutThreshold(int) override {}
    bool CTSHolding() const override;
    int IDataLink_MsgCount() const override { return MsgCount(); }
    int IDataLink_Port() const override { return port_; }
    int RetransLimit() const override { return 0; }
    void SetRetransLimit(int) override {}
    int State() const override { return 1; }
    int Mode() const override { return 1; }
    void SetMode(int) override {}
    int DataSize() const override { return 0; }
    void SetDataSize(int) override {}
    void OpenLink(int, const QString&) override {}
    void CloseLink() override {}
    QVariant IDataLink_RetrieveMsg() override { return {}; }
    void IDataLink_Transmit(const QVariant&) override {}

signals:
    // A line was queued (of any channel).
    void MessageQueued();
    // One line was queued: its channel (-1 none) and message code.
    void LineQueued(int channel, const QString& code);
    // No analyser-wide request is pending any more.
    void RequestDone();
    // The device went away; every exchange from now on fails at once.
    void ConnectionLost();

private:
    void OnComm();
    void OnLost();
    void SetStatusFromText(const QString& state);
    void SetStatusFromError(int number);

    short port_ = 0;
    int refCount_ = 0;
    ECommsStatus status_ = ecsOK;
    LineSplitter rxBuffer_{kRxBufferLimit};
    QQueue<CMessage> queue_;
    int skipped_ = 0;
    QPointer<SerialComponent> comm_;
    bool lost_ = false;
    QString refusal_;
    int pendingRequest_ = 0;
    int lastRequest_ = 0;
    QDeadlineTimer requestDeadline_;
};

}  // namespace dravo
