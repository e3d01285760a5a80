#include "SerialComponent.h"

#include "tavra/DeviceAccess.h"
#include "tavra/Host.h"

#include <QSerialPort>
#include <QStringList>

#include <cerrno>

#include <unistd.h>

namespace dravo {

SerialError::SerialError(int number, const QString& message)
    : std::runtime_error(QStringLiteral("serial error %1: %2").arg(number).arg(message).toStdString()),
      number_(number) {}

SerialComponent::SerialComponent(QObject* parent) : QObject(parent), serial_(new QSerialPort(this)) {
    connect(serial_, &QSerialPort::readyRead, this, &SerialComponent::HandleReadyRead);
    connect(serial_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { HandleError(static_cast<int>(error)); });
}

SerialComponent::~SerialComponent() {
    if (serial_->isOpen()) serial_->close();
}

void SerialComponent::SetCommPort(int port) {
    if (port <= 0) throw SerialError(kErrInvalidValue, QStringLiteral("invalid port number %1").arg(port));
    port_ = port;
}

void SerialComponent::SetSettings(const QString& settings) {
    const QStringList parts = settings.split(QLatin1Char(','));
    bool ok = parts.size() == 4;
    if (ok) parts[0].toInt(&ok);
    if (!ok) throw SerialError(kErrInvalidValue, QStringLiteral("invalid settings '%1'").arg(settings));
    settings_ = settings;
}

void SerialComponent::SetPortOpen(bool open) {
    if (!open) {
        if (serial_->isOpen()) serial_->close();
        return;
    }
    if (serial_->isOpen()) throw SerialError(kErrAlreadyOpen, QStringLiteral("port already open"));
    lost_ = false;
    refusal_.clear();
    const QString path = tavra::host().ports().devicePath(port_);
    // The serial library reports a device this user may not open as the same error as one another
    // program holds; the device's own permissions tell them apart, and name the group to ask for.
    if (const tavra::DeviceAccess access = tavra::CheckDeviceAccess(path); access.refused()) {
        refusal_ = tavra::DeviceAccessText(access);
        state_ = QStringLiteral("Port unavailable");
        return;
    }
    serial_->setPortName(path);
    const QStringList parts = settings_.split(QLatin1Char(','));
    if (parts.size() == 4) {
        serial_->setBaudRate(parts[0].toInt());
        const QChar parity = parts[1].isEmpty() ? QLatin1Char('n') : parts[1].at(0).toLower();
        serial_->setParity(parity == QLatin1Char('e')   ? QSerialPort::EvenParity
                           : parity == QLatin1Char('o') ? QSerialPort::OddParity
                           : parity == QLatin1Char('m') ? QSerialPort::MarkParity
                           : parity == QLatin1Char('s') ? QSerialPort::SpaceParity
                                                        : QSerialPort::NoParity);
        const int bits = parts[2].toInt();
        serial_->setDataBits(bits == 5   ? QSerialPort::Data5
                             : bits == 6 ? QSerialPort::Data6
                             : bits == 7 ? QSerialPort::Data7
                                         : QSerialPort::Data8);
        serial_->setStopBits(parts[3].trimmed() == QLatin1String("2") ? QSerialPort::TwoStop
                                                                      : QSerialPort::OneStop);
    }
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    if (!serial_->open(QIODevice::ReadWrite)) {
        switch (serial_->error()) {
            case QSerialPort::PermissionError:
                state_ = QStringLiteral("Port unavailable");
                break;
            case QSerialPort::DeviceNotFoundError:
                state_ = QStringLiteral("Port not found");
                break;
            default:
                state_ = serial_->errorString();
                break;
        }
        serial_->clearError();
        return;
    }
    // Bytes written to the line before we opened it are not ours to read.
    serial_->clear();
    serial_->setDataTerminalReady(dtr_);
    serial_->setRequestToSend(rts_);
    serial_->clearError();
    state_ = QStringLiteral("Connected");
}

bool SerialComponent::PortOpen() const {
    return serial_->isOpen();
}

void SerialComponent::Output(const QByteArray& bytes) {
    if (!serial_->isOpen()) throw SerialError(kErrPortNotOpen, QStringLiteral("port not open"));
    if (lost_) throw SerialError(kErrDeviceGone, QStringLiteral("device gone"));
    // QSerialPort only buffers a write and reports its failure later, from the event loop, where
    // nothing but the reply time-out would notice it. The bytes go to the device now, so that a
    // refused write is known before a reply is awaited. Only what the device cannot take at once
    // (a full output queue) is left to the port's buffer, and only when that buffer is empty, so
    // that the bytes keep their order on the line.
    qsizetype done = 0;
    if (serial_->bytesToWrite() == 0) {
        const ssize_t n = ::write(serial_->handle(), bytes.constData(), static_cast<size_t>(bytes.size()));
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            const bool gone = error == EIO || error == ENXIO || error == ENODEV;
            throw SerialError(gone ? kErrDeviceGone : kErrWriteFailed, qt_error_string(error));
        }
        done = n > 0 ? n : 0;
    }
    if (done < bytes.size() &&
        serial_->write(bytes.constData() + done, bytes.size() - done) != bytes.size() - done) {
        throw SerialError(kErrWriteFailed, serial_->errorString());
    }
}

QString SerialComponent::Input() {
    if (!serial_->isOpen()) throw SerialError(kErrPortNotOpen, QStringLiteral("port not open"));
    return QString::fromLatin1(serial_->readAll());
}

bool SerialComponent::CTSHolding() const {
    if (!serial_->isOpen()) return false;
    const auto signals_ = serial_->pinoutSignals();
    if (serial_->error() != QSerialPort::NoError) {
        serial_->clearError();
        return false;
    }
    return signals_.testFlag(QSerialPort::ClearToSendSignal);
}

void SerialComponent::HandleReadyRead() {
    if (threshold_ > 0) emit OnComm();
}

void SerialComponent::HandleError(int error) {
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError) return;
    if (lost_) return;
    lost_ = true;
    // The port keeps reporting the failure until it is closed; close it once control is back in
    // the event loop rather than inside the port's own notification.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (serial_->isOpen()) serial_->close();
        },
        Qt::QueuedConnection);
    emit Lost();
}

}  // namespace dravo
