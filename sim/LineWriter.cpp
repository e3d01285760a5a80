/*
 * Sends lines to a file descriptor the way a serial device might, with optional merging of lines
 * and splitting of writes. Text passes from the merge buffer to a queue of pieces, which pump
 * writes out with a pause before the later pieces of a split. What the descriptor does not take at
 * once waits in a backlog that is sent on when it becomes writable. setFd must supply a descriptor
 * first; until then writes are dropped.
 */
#include "LineWriter.h"

#include <unistd.h>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

namespace mtisim {

namespace {

constexpr int kMergeWindowMs = 10;  // lines produced within this time go out in one write
constexpr int kPieceGapMs = 5;      // pause between the pieces of a split line
// What a device's transmit buffer holds while nobody reads; the rest is lost, as on a serial line.
constexpr qsizetype kMaxBacklog = 4096;

}  // namespace

LineWriter::LineWriter(QObject* parent) : QObject(parent) {
    mergeTimer_.setSingleShot(true);
    mergeTimer_.setInterval(kMergeWindowMs);
    connect(&mergeTimer_, &QTimer::timeout, this, &LineWriter::flushMerged);
    pieceTimer_.setSingleShot(true);
    pieceTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pieceTimer_, &QTimer::timeout, this, &LineWriter::pump);
    sinceLastWrite_.start();
}

LineWriter::~LineWriter() = default;

// Discards whatever is still waiting for the old descriptor, but does not close it. The notifier
// goes first, as it watches that descriptor.
void LineWriter::setFd(int fd) {
    delete writable_;
    writable_ = nullptr;
    fd_ = fd;
    pieces_.clear();
    merged_.clear();
    mergedLines_.clear();
    backlog_.clear();
    mergeTimer_.stop();
    pieceTimer_.stop();
    if (fd_ < 0) return;
    writable_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    // A write notifier fires as long as there is room, so it stays off until a backlog exists.
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &LineWriter::onWritable);
}

void LineWriter::setMergeWrites(bool on) {
    merge_ = on;
    // Lines still held back must leave now, or later unmerged lines would overtake them.
    if (!on) flushMerged();
}

void LineWriter::writeLine(const QString& line) {
    if (fd_ < 0) return;
    const QByteArray bytes = line.toLatin1() + "\r\n";
    if (!merge_) {
        enqueue(bytes, {line}, true);
        return;
    }
    merged_ += bytes;
    mergedLines_ << line;
    // Started by the first line of a batch and not restarted by the next, so a steady stream of
    // lines cannot postpone the write.
    if (!mergeTimer_.isActive()) mergeTimer_.start();
}

void LineWriter::writeRaw(const QByteArray& bytes) {
    if (fd_ < 0 || bytes.isEmpty()) return;
    // Merged lines came earlier, so they go first. Raw bytes are never split and report no
    // lineSent.
    flushMerged();
    enqueue(bytes, {}, false);
}

void LineWriter::flushMerged() {
    mergeTimer_.stop();
    if (merged_.isEmpty()) return;
    enqueue(merged_, mergedLines_, true);
    merged_.clear();
    mergedLines_.clear();
}

void LineWriter::enqueue(const QByteArray& bytes, const QStringList& lines, bool splittable) {
    if (!splittable || !split_ || bytes.size() < 2) {
        pieces_.push_back({bytes, lines, 0});
        pump();
        return;
    }
    // Two or three pieces cut at random places, possibly between CR and LF.
    const int pieces = std::min<int>(std::uniform_int_distribution<int>(2, 3)(random_), bytes.size());
    std::vector<int> cuts;
    std::uniform_int_distribution<int> at(1, static_cast<int>(bytes.size()) - 1);
    while (static_cast<int>(cuts.size()) < pieces - 1) {
        const int c = at(random_);
        // Cuts must differ, or a piece would be empty. Ten bytes cut at 3 and 7 give pieces of 3,
        // 4 and 3 bytes.
        if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(static_cast<int>(bytes.size()));
    int from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const bool last = i + 1 == cuts.size();
        pieces_.push_back(
            {bytes.mid(from, cuts[i] - from), last ? lines : QStringList(), i == 0 ? 0 : kPieceGapMs});
        from = cuts[i];
    }
    pump();
}

void LineWriter::pump() {
    while (!pieces_.empty() && fd_ >= 0) {
        // The gap counts from the last write: with 5 ms wanted and 2 passed, the timer runs 3 ms
        // and calls pump again.
        const qint64 wait = pieces_.front().gapBeforeMs - sinceLastWrite_.elapsed();
        if (wait > 0) {
            pieceTimer_.start(static_cast<int>(wait));
            return;
        }
        // Copied and removed before the signals, because a slot may call back into the writer and
        // change the queue.
        const Piece piece = pieces_.front();
        pieces_.pop_front();
        writeToFd(piece.bytes);
        sinceLastWrite_.restart();
        emit chunkWritten(piece.bytes);
        for (const QString& line : piece.completes)
            emit lineSent(line);
    }
}

void LineWriter::writeToFd(const QByteArray& bytes) {
    if (!backlog_.isEmpty()) {
        // Nobody is reading: like a serial line without a listener, what does not fit is lost.
        if (backlog_.size() + bytes.size() <= kMaxBacklog) backlog_ += bytes;
        return;
    }
    qsizetype done = 0;
    bool full = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Just a full buffer keeps the rest for later; another error ends the write without a
            // backlog.
            full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
    }
    if (full) {
        backlog_ = bytes.mid(done);
        writable_->setEnabled(true);
    }
}

void LineWriter::onWritable() {
    while (!backlog_.isEmpty()) {
        const ssize_t n = ::write(fd_, backlog_.constData(), static_cast<size_t>(backlog_.size()));
        if (n > 0) {
            backlog_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // Switched off once the backlog is empty, as it would otherwise fire continuously.
    writable_->setEnabled(!backlog_.isEmpty());
}

}  // namespace mtisim
