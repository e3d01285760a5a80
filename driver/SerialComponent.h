#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <stdexcept>

class QSerialPort;

namespace dravo {

// A failure of the serial component, with its error number.
class SerialError : public std::runtime_error {
public:
    SerialError(int number, const QString& message);
    [[nodiscard]] int number() const { return number_; }

private:
    int number_;
};

// The serial communications component: a thin adapter over QSerialPort with exactly what the
// channel needs, its state texts and its error numbers.
class SerialComponent : public QObject {
    Q_OBJECT
public:
    // Error numbers raised by the component.
    static constexpr int kErrPortNotOpen = 1004;  // I/O on a closed port
    static constexpr int kErrWriteFailed = 1005;  // write failed
    static constexpr int kErrReadFailed = 1006;   // read failed
    static constexpr int kErrDeviceGone = 1008;   // device removed
    static constexpr int kErrInvalidValue = 380;  // bad port number or settings text
    static constexpr int kErrAlreadyOpen = 8005;

    explicit SerialComponent(QObject* parent = nullptr);
    ~SerialComponent() override;

    // Port by number (the host's port table gives its device path).
    void SetCommPort(int port);
    [[nodiscard]] int CommPort() const { return port_; }
    // Line settings text "baud,parity,data,stop", e.g. "9600,n,8,1".
    void SetSettings(const QString& settings);
    // Receive event threshold: 1 raises OnComm as characters arrive, 0 holds it back.
    void SetRThreshold(int threshold) { threshold_ = threshold; }
    [[nodiscard]] int RThreshold() const { return threshold_; }
    // Handshake lines and buffer sizes of the component; neutral on a plain three-wire line.
    void SetDTREnable(bool on) { dtr_ = on; }
    void SetRTSEnable(bool on) { rts_ = on; }
    void SetInBufferSize(int size) { inBuffer_ = size; }
    void SetInputLen(int len) { inputLen_ = len; }

    void SetPortOpen(bool open);
    [[nodiscard]] bool PortOpen() const;
    // "Connected", "Port unavailable", "Port not found", or the failure text of the last open.
    [[nodiscard]] const QString& StateText() const { return state_; }
    // Why the last open was refused when the device's permissions keep this user out (which group to
    // ask for); empty otherwise.
    [[nodiscard]] const QString& AccessRefusal() const { return refusal_; }

    void Output(const QByteArray& bytes);
    // Everything received so far (single-byte characters).
    QString Input();
    // False where the device cannot tell (as on a pseudo-terminal).
    [[nodiscard]] bool CTSHolding() const;

    // Whether the device went away while open.
    [[nodiscard]] bool IsLost() const { return lost_; }

signals:
    void OnComm();
    void Lost();

private:
    void HandleReadyRead();
    void HandleError(int error);

    QSerialPort* serial_ = nullptr;
    int port_ = 0;
    QString settings_;
    int threshold_ = 0;
    bool dtr_ = false;
    bool rts_ = false;
    int inBuffer_ = 0;
    int inputLen_ = 0;
    QString state_;
    QString refusal_;
    bool lost_ = false;
};

}  // namespace dravo
