#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <random>

class QSocketNotifier;

namespace mtisim {

// Writes the analyser's lines to the line in order, optionally the awkward ways a real serial link
// delivers them: one line in several pieces, or several lines in one burst. Never blocks: what the
// descriptor does not take now is written when it becomes writable.
class LineWriter : public QObject {
    Q_OBJECT
public:
    explicit LineWriter(QObject* parent = nullptr);
    ~LineWriter() override;

    // The descriptor to write to; -1 drops everything queued and writes nothing more.
    void setFd(int fd);
    void setSplitWrites(bool on) { split_ = on; }
    void setMergeWrites(bool on);

    // Writes `line` followed by CR LF.
    void writeLine(const QString& line);
    // Writes bytes as they are, in order with the lines.
    void writeRaw(const QByteArray& bytes);

signals:
    void lineSent(const QString& line);
    void chunkWritten(const QByteArray& bytes);

private:
    struct Piece {
        QByteArray bytes;
        QStringList completes;  // lines whose last byte is in this piece
        int gapBeforeMs = 0;
    };

    void enqueue(const QByteArray& bytes, const QStringList& lines, bool splittable);
    void flushMerged();
    void pump();
    void writeToFd(const QByteArray& bytes);
    void onWritable();

    int fd_ = -1;
    bool split_ = false;
    bool merge_ = false;
    QByteArray merged_;
    QStringList mergedLines_;
    QTimer mergeTimer_;
    QTimer pieceTimer_;
    std::deque<Piece> pieces_;
    QElapsedTimer sinceLastWrite_;
    QByteArray backlog_;
    QSocketNotifier* writable_ = nullptr;
    std::mt19937 random_{20240613u};
};

}  // namespace mtisim
