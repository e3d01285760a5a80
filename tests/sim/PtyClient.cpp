/*
 * Lets a test talk to a terminal device line by line. A socket notifier passes incoming bytes to a
 * buffer, from which complete lines are moved to a queue. The waiting calls run the event loop
 * until a line is queued, the peer closes or time runs out, so a simulator in the same thread
 * keeps working meanwhile.
 */
#include "PtyClient.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <cerrno>

namespace mtisim::test {

PtyClient::~PtyClient() {
    close();
}

bool PtyClient::open(const QString& devicePath) {
    close();
    fd_ = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    ::tcgetattr(fd_, &t);
    // Without raw mode the terminal could echo input back or translate CR and LF, and the search
    // for "\r\n" would miss line ends.
    cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
    closedByPeer_ = false;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyClient::onReadable);
    return true;
}

void PtyClient::close() {
    // The notifier goes first so that it never watches a descriptor that is already closed.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    lines_.clear();
}

void PtyClient::send(const QByteArray& bytes) {
    if (fd_ >= 0) [[maybe_unused]]
        const ssize_t n = ::write(fd_, bytes.constData(), bytes.size());
}

void PtyClient::onReadable() {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        // End of file or EIO: the master went away.
        closedByPeer_ = true;
        // A hung-up descriptor stays readable, so the notifier would otherwise fire over and over.
        notifier_->setEnabled(false);
        emit changed();
        return;
    }
    buffer_.append(buf, n);
    const qsizetype before = lines_.size();
    // An incomplete tail stays buffered: "PS\r\nST" queues "PS" and keeps "ST" for the next read.
    for (qsizetype end = buffer_.indexOf("\r\n"); end >= 0; end = buffer_.indexOf("\r\n")) {
        lines_ << QString::fromLatin1(buffer_.left(end));
        buffer_.remove(0, end + 2);
    }
    if (lines_.size() != before) emit changed();
}

// Runs the event loop until `done` holds, waking on each change rather than polling.
bool PtyClient::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy spy(this, &PtyClient::changed);
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) return false;
        spy.wait(static_cast<int>(left));
    }
    return true;
}

QString PtyClient::nextLine(int timeoutMs) {
    waitFor([this] { return !lines_.isEmpty() || closedByPeer_; }, timeoutMs);
    // Lines queued before a hang-up are still handed out; a null string means the queue was empty
    // at timeout or close.
    return lines_.isEmpty() ? QString() : lines_.takeFirst();
}

QString PtyClient::ask(const QString& command) {
    sendLine(command);
    return nextLine();
}

QStringList PtyClient::linesUntil(const std::function<bool(const QString&)>& last, int timeoutMs) {
    QStringList got;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // One deadline covers the whole collection, so each line gets only the time left.
        const QString line = nextLine(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
        if (line.isNull()) return got;
        got << line;
        if (last(line)) return got;
    }
}

bool PtyClient::waitClosed(int timeoutMs) {
    return waitFor([this] { return closedByPeer_; }, timeoutMs);
}

}  // namespace mtisim::test
