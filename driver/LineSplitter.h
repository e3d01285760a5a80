#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>

namespace dravo {

// Cuts received characters into CR LF terminated lines. Characters that have not yet seen their
// line end are kept, up to a bound: a noisy line that never ends cannot grow without limit.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype limit) : limit_(limit) {}

    // Appends received characters and hands every completed line (without CR LF) to `sink`.
    template <typename Sink>
    void Append(const QString& received, Sink&& sink) {
        buffer_ += received;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = buffer_.indexOf(QLatin1String("\r\n"), std::max(start, scanned_));
            if (end < 0) break;
            sink(buffer_.mid(start, end - start));
            start = end + 2;
        }
        buffer_.remove(0, start);
        if (buffer_.size() > limit_) buffer_.remove(0, buffer_.size() - limit_);
        // A trailing CR may be the first half of a line end; everything before it has been searched.
        scanned_ = std::max<qsizetype>(0, buffer_.size() - 1);
    }

    void Clear() {
        buffer_.clear();
        scanned_ = 0;
    }
    [[nodiscard]] qsizetype Pending() const { return buffer_.size(); }

private:
    QString buffer_;
    qsizetype scanned_ = 0;
    qsizetype limit_;
};

}  // namespace dravo
