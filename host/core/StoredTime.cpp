#include "tavra/StoredTime.h"

namespace tavra {

StoredTime StoredTime::Of(const QDateTime& when) {
    if (!when.isValid()) return {};
    return {when.date(), when.time(), when.offsetFromUtc()};
}

StoredTime ReadStoredTime(const QString& text) {
    const QString t = text.trimmed();
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid()) when = QDateTime::fromString(t, Qt::ISODate);
    if (when.isValid() && when.timeSpec() != Qt::LocalTime) return StoredTime::Of(when);
    if (when.isValid()) return {when.date(), when.time(), std::nullopt};
    // Without an offset Qt reads the time in this machine's zone, where one in the hour its clocks
    // skip in spring does not exist; as written, it is still a time.
    if (t.size() < 10 || (t.size() > 10 && t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' '))) return {};
    const QDate day = QDate::fromString(t.left(10), Qt::ISODate);
    const QTime time = t.size() == 10 ? QTime(0, 0) : QTime::fromString(t.mid(11), Qt::ISODateWithMs);
    if (!day.isValid() || !time.isValid()) return {};
    return {day, time, std::nullopt};
}

QString StoredTimeText(const QDateTime& when) {
    QString text = when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
    // Qt writes a zero offset as "Z"; every stored time names its offset the same way.
    if (text.endsWith(QLatin1Char('Z'))) text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}

QString StoredTimeNow() {
    return StoredTimeText(QDateTime::currentDateTime());
}

}  // namespace tavra
