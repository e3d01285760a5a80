#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace tavra {

// A time as the program stores it: ISO 8601 with the UTC offset it was recorded with
// (2027-03-28T01:30:00+01:00), read back as its day and time of day as written.
struct StoredTime {
    QDate day;
    QTime time;
    // Seconds east of UTC. None for a time an older file holds without one: such a time is kept
    // as written, never taken for UTC nor for this machine's zone.
    std::optional<int> offset;

    [[nodiscard]] bool isValid() const { return day.isValid() && time.isValid(); }
    // A moment this machine knows (now, a file's time), with its zone's offset at that moment.
    [[nodiscard]] static StoredTime Of(const QDateTime& when);
};

// Nothing valid when the text is no ISO 8601 date (and time).
StoredTime ReadStoredTime(const QString& text);
// What the program writes for a moment, to the second.
QString StoredTimeText(const QDateTime& when);
QString StoredTimeNow();

}  // namespace tavra
