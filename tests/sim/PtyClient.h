#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>

class QSocketNotifier;

namespace mtisim::test {

// The far end of the line: opens the simulator's slave device with plain POSIX calls, writes
// commands and splits what arrives into CR LF terminated lines, as a driver would.
class PtyClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    ~PtyClient() override;

    bool open(const QString& devicePath);
    void close();
    void send(const QByteArray& bytes);
    void sendLine(const QString& line) { send(line.toLatin1() + "\r\n"); }

    // Next complete line; a null string when none arrives in time.
    QString nextLine(int timeoutMs = kTimeoutMs);
    // Sends `command` and returns the next line.
    QString ask(const QString& command);
    // Lines up to and including the first that `last` accepts; stops early on a time-out.
    QStringList linesUntil(const std::function<bool(const QString&)>& last, int timeoutMs = kTimeoutMs);
    bool waitClosed(int timeoutMs = kTimeoutMs);
    bool closedByPeer() const { return closedByPeer_; }

signals:
    // A line arrived or the peer went away.
    void changed();

private:
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    void onReadable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray buffer_;
    QStringList lines_;
    bool closedByPeer_ = false;
};

}  // namespace mtisim::test
