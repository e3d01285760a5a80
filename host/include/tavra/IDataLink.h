#pragma once

#include <QString>
#include <QVariant>

namespace tavra {

// The host's data-link interface: what the host can see of a serial link a plug-in holds.
class IDataLink {
public:
    virtual ~IDataLink() = default;
    virtual int AckTimeoutThreshold() const = 0;
    virtual void SetAckTimeoutThreshold(int value) = 0;
    virtual bool CTSHolding() const = 0;
    virtual int IDataLink_MsgCount() const = 0;
    virtual int IDataLink_Port() const = 0;
    virtual int RetransLimit() const = 0;
    virtual void SetRetransLimit(int value) = 0;
    virtual int State() const = 0;
    virtual int Mode() const = 0;
    virtual void SetMode(int value) = 0;
    virtual int DataSize() const = 0;
    virtual void SetDataSize(int value) = 0;
    virtual void OpenLink(int port, const QString& settings) = 0;
    virtual void CloseLink() = 0;
    virtual QVariant IDataLink_RetrieveMsg() = 0;
    virtual void IDataLink_Transmit(const QVariant& appMsg) = 0;
};

}  // namespace tavra
