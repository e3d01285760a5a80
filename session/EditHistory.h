#pragma once

#include "tavra/HostDocument.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavra {
class ITestElement;
}

namespace tavra::session {

// The edits of one document, to undo and redo: the header, each test's configuration, limits,
// name and chosen standard, and the sequence itself. Each state holds every test as written to
// the document, so a test is rebuilt from what it was, result included; a test unchanged between
// two states stays the same object. Performing a test is no edit: its result replaces the test in
// every state held, so that undoing never takes a measurement back, and edits it made moot drop
// out.
class EditHistory : public QObject {
    Q_OBJECT
public:
    struct Test {
        QString id, plugInID;
        int testID = 0;
        QByteArray xml;                        // the element as the document writes it
        QString chosen;                        // the standard chosen in this session; empty: its own
        const ITestElement* object = nullptr;  // the element this was taken from
        [[nodiscard]] bool operator==(const Test& o) const {
            return id == o.id && xml == o.xml && chosen == o.chosen;
        }
    };
    struct State {
        QString title, technician, created;
        DeviceUnderTest device;
        QList<Test> tests;
        [[nodiscard]] bool operator==(const State& o) const;
    };

    // `chosen` and `choose` read and set the session's chosen standards (test id → name).
    EditHistory(std::function<HostDocument*()> document, std::function<QHash<QString, QString>()> chosen,
                std::function<void(const QHash<QString, QString>&)> choose, QObject* parent = nullptr);

    // Forgets every edit: the document as it is now is where undoing stops; it is saved as it is
    // when `clean`.
    void Reset(bool clean);
    // Records an edit just made, under `text`. `touched` is the test it changed (null: the header
    // or the sequence only); the other tests are taken as they were. An edit with the same text,
    // test and `mergeKey` (the field typed into) as the last one recorded extends it.
    void Record(const QString& text, const std::shared_ptr<ITestElement>& touched,
                const void* mergeKey = nullptr);
    // A test was performed: its result goes into every state held.
    void Performed(const std::shared_ptr<ITestElement>& element);

    [[nodiscard]] bool CanUndo() const { return index_ > 0; }
    [[nodiscard]] bool CanRedo() const { return index_ < entries_.size(); }
    [[nodiscard]] QString UndoText() const;
    [[nodiscard]] QString RedoText() const;
    // The names of tests with a result that undoing (redoing) would take out of the document.
    [[nodiscard]] QStringList ResultsLostByUndo() const;
    [[nodiscard]] QStringList ResultsLostByRedo() const;
    // Takes the document back (forward) one edit: the id of the test that edit touched (empty:
    // none). Nothing, and the document as it was, when a test of it cannot be read back.
    std::optional<QString> Undo();
    std::optional<QString> Redo();

    // The document was saved as it is.
    void MarkClean();
    [[nodiscard]] bool IsClean() const { return clean_ == index_; }

signals:
    void Changed();

private:
    struct Entry {
        QString text;
        State before, after;
        QString touchedID;
        const void* mergeKey = nullptr;
        const ITestElement* touched = nullptr;
    };
    [[nodiscard]] State Take(const ITestElement* touched) const;
    [[nodiscard]] QStringList ResultsLost(const State& target) const;
    bool Apply(const State& target);

    std::function<HostDocument*()> document_;
    std::function<QHash<QString, QString>()> chosen_;
    std::function<void(const QHash<QString, QString>&)> choose_;
    State current_;
    QList<Entry> entries_;
    qsizetype index_ = 0;  // entries before it are done, from it on undone
    qsizetype clean_ = 0;  // the index at which the document is as saved; -1: never again
};

}  // namespace tavra::session
