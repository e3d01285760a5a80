#pragma once

#include "tavra/Judgement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include "tavra/TestObjects.h"

#include <functional>
#include <memory>

namespace tavra {
class IPlugIn;
class IResultData;
class ITestElement;
}  // namespace tavra

namespace tavra::session {

class DocumentSession;

// The sequence of tests of a session's document: adding, duplicating, removing, moving and renaming
// tests, judging a result again, and performing them one by one or all in order. It holds no
// widget; asking the technician first is the caller's part.
class TestSequence : public QObject {
    Q_OBJECT
public:
    TestSequence(DocumentSession& session, std::shared_ptr<IPlugIn> plugIn, QObject* parent = nullptr);

    [[nodiscard]] QList<std::shared_ptr<ITestElement>> Tests() const;
    [[nodiscard]] int IndexOf(const std::shared_ptr<ITestElement>& element) const;
    [[nodiscard]] const std::shared_ptr<IPlugIn>& PlugIn() const { return plugIn_; }

    // A new test of the plug-in's kind `testID` at `row`, judged from the start against the
    // default limits of its kind. Throws with the reason when the plug-in cannot create it.
    std::shared_ptr<ITestElement> Add(int testID, int row);
    // A copy of the test after it, with the same standard chosen; null when it cannot be copied.
    std::shared_ptr<ITestElement> Duplicate(const std::shared_ptr<ITestElement>& element);
    void Remove(const std::shared_ptr<ITestElement>& element);
    bool Move(const std::shared_ptr<ITestElement>& element, int step);
    // False when the name is empty or unchanged.
    bool Rename(const std::shared_ptr<ITestElement>& element, const QString& name);
    // The test in its place without its result (same identifier, name and description), so that
    // its configuration can change; null when it cannot be copied.
    std::shared_ptr<ITestElement> WithoutResult(const std::shared_ptr<ITestElement>& element);
    // Judges the result again against the session's standard for it; whether the verdict changed.
    bool JudgeAgain(const std::shared_ptr<ITestElement>& element);

    // Performs one test through its test guide: the closing action (caNone when it did not run, or
    // when the test is still inside an earlier Perform). Another window's Perform may run nested
    // inside it; the end of this test is handled when its guide closes (Performed), not when this
    // returns.
    int Perform(const std::shared_ptr<ITestElement>& element);

    // When Perform all stops of itself: the window at a test cancelled or ended aborted, so that
    // the technician looks at it before the rest runs; an unattended run only when it says so
    // (StopAll), and goes on after a failed or aborted test.
    enum class Stops { AtCancelOrAbort, OnlyWhenAsked };
    // Every test without a result, in order, until it stops as `stops` says; `before` is told which
    // test comes next, and may StopAll() before it starts. The next test starts when the guide of
    // the one before closes.
    void PerformAll(const std::function<void(const std::shared_ptr<ITestElement>&)>& before = {},
                    Stops stops = Stops::AtCancelOrAbort);
    // Perform all starts no further test; one running ends as it would.
    void StopAll();
    // Whether the test is inside a Perform (running, or ended and waiting for a nested one).
    [[nodiscard]] bool Inside(const std::shared_ptr<ITestElement>& element) const;
    // Whether a test of this sequence is running (its guide open).
    [[nodiscard]] bool Running() const;
    // Whether a Perform of this sequence is open (running, or ended and waiting for a nested one).
    [[nodiscard]] bool Busy() const { return !runs_.isEmpty(); }

signals:
    // A test is about to be performed: what shows its old result must let go of it.
    void AboutToPerform(const std::shared_ptr<ITestElement>& element);
    // Its guide closed with this action: the row, the status and the recovery copy follow now.
    void Performed(const std::shared_ptr<ITestElement>& element, int action);
    // Perform all stopped after this test: it ended aborted.
    void AllStopped(const std::shared_ptr<ITestElement>& element);
    // Perform refused: the test is still inside an earlier Perform.
    void StillFinishing(const std::shared_ptr<ITestElement>& element);
    // Perform all starts no further test: every test has been come to, or it was cancelled or
    // stopped.
    void AllEnded();

private:
    struct Run {
        int depth = 0;  // Performs open in the process when this one started, itself included
        std::shared_ptr<IResultData> before;  // the result it held when it started
        Verdict verdict{};                    // and that result's verdict then
        bool ended = false;
        bool ofAll = false;  // started by Perform all
        int action = caNone;
    };
    void Ended(const std::shared_ptr<ITestElement>& element, int action);
    void RunAll();
    void EndAll();
    [[nodiscard]] std::shared_ptr<ITestElement> NextForAll() const;

    DocumentSession& session_;
    std::shared_ptr<IPlugIn> plugIn_;
    QHash<const ITestElement*, Run> runs_;
    std::function<void(const std::shared_ptr<ITestElement>&)> before_;
    QSet<const ITestElement*> allTaken_;  // the tests Perform all has come to, each once
    bool allActive_ = false;
    Stops stops_ = Stops::AtCancelOrAbort;
    bool startingForAll_ = false;
    int allGeneration_ = 0;
};

}  // namespace tavra::session
