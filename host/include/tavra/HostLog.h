#pragma once

#include <QString>
#include <QVector>

namespace tavra {

// The host's log object, handed to loads: what was skipped or repaired while reading a document.
class HostLog {
public:
    enum Level { Info = 0, Warning = 1, Error = 2 };
    struct Entry {
        Level level = Info;
        QString text;
    };

    void Add(Level level, const QString& text) { entries_.append({level, text}); }
    [[nodiscard]] const QVector<Entry>& Entries() const { return entries_; }
    [[nodiscard]] int Count(Level level) const {
        int n = 0;
        for (const Entry& e : entries_)
            n += e.level == level ? 1 : 0;
        return n;
    }
    void Clear() { entries_.clear(); }

private:
    QVector<Entry> entries_;
};

}  // namespace tavra
