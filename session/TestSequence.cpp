/*
 * Edits a document's list of tests and performs them, singly or as one pass over those without a
 * result. Edits go to the session's document and are then reported to the session, which also
 * supplies the standard each result is judged against. Perform blocks until the test's own Perform
 * returns, but the end is handled in Ended, normally reached through a callback while that call is
 * still open. The pass is a loop around Perform; a generation number decides which loop may
 * continue when Performs are nested. The depth of open Performs is shared by every instance in the
 * process.
 */
#include "TestSequence.h"

#include "DocumentSession.h"
#include "SessionText.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Judgement.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"

namespace tavra::session {

TestSequence::TestSequence(DocumentSession& session, std::shared_ptr<IPlugIn> plugIn, QObject* parent)
    : QObject(parent), session_(session), plugIn_(std::move(plugIn)) {}

QList<std::shared_ptr<ITestElement>> TestSequence::Tests() const {
    return session_.Document() ? session_.Document()->Elements() : QList<std::shared_ptr<ITestElement>>{};
}

int TestSequence::IndexOf(const std::shared_ptr<ITestElement>& element) const {
    // Gives -1 when the element is not in the list, which is also the answer without a document.
    return static_cast<int>(Tests().indexOf(element));
}

std::shared_ptr<ITestElement> TestSequence::Add(int testID, int row) {
    if (!plugIn_ || !session_.Document()) return nullptr;
    const std::shared_ptr<ITestElement> element = plugIn_->CreateTest(testID);
    if (!element) return nullptr;
    // Judged from the start: the default limits of its kind around its set rate, as an unattended
    // run has them.
    IgnoreErrors([&] {
        const auto limits = element->Limits();
        if (limits && (!limits->Standards() || limits->Standards()->Count() == 0)) {
            limits->CreateStandard(QStringLiteral("Default"), Text("W2900::Default limits"));
            element->UpdateReferences();
        }
    });
    // The row is clamped to the list: with 3 tests, row 9 appends at 3 and row -1 inserts at 0.
    session_.Document()->InsertElement(std::clamp(row, 0, static_cast<int>(Tests().size())), element);
    session_.Edited(Text("W2640::Add test"), element);
    return element;
}

std::shared_ptr<ITestElement> TestSequence::Duplicate(const std::shared_ptr<ITestElement>& element) {
    if (!element) return nullptr;
    std::shared_ptr<ITestElement> copy;
    try {
        copy = element->Clone();
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
    }
    if (!copy) return nullptr;
    session_.Document()->InsertElement(IndexOf(element) + 1, copy);
    session_.CopyStandardChoice(element, copy);
    session_.Edited(Text("W2641::Duplicate test"), copy);
    return copy;
}

void TestSequence::Remove(const std::shared_ptr<ITestElement>& element) {
    if (!element) return;
    session_.Document()->RemoveElement(element);
    session_.Edited(Text("W2642::Remove test"));
    // Terminated only after it has left the document, so an error here cannot stop the removal.
    IgnoreErrors([&] { element->Terminate(); });
}

bool TestSequence::Move(const std::shared_ptr<ITestElement>& element, int step) {
    if (!element || !session_.Document()->MoveElement(element, step)) return false;
    session_.Edited(Text("W2643::Move test"));
    return true;
}

bool TestSequence::Rename(const std::shared_ptr<ITestElement>& element, const QString& name) {
    const QString trimmed = name.trimmed();
    if (!element || trimmed.isEmpty() || trimmed == element->Info()->Name()) return false;
    element->Info()->SetName(trimmed);
    session_.Edited(Text("W2644::Rename test"), element);
    return true;
}

// Works on a clone that replaces the original in the document. Callers must go on with the
// returned element, because the one passed in is terminated.
std::shared_ptr<ITestElement> TestSequence::WithoutResult(const std::shared_ptr<ITestElement>& element) {
    if (!element) return nullptr;
    std::shared_ptr<ITestElement> copy;
    IgnoreErrors([&] { copy = element->Clone(); });
    if (!copy) return nullptr;
    copy->SetID(element->ID());
    copy->Info()->SetName(element->Info()->Name());
    copy->Info()->SetDescription(element->Info()->Description());
    session_.Document()->ReplaceElement(element, copy);
    session_.Edited(Text("W2645::Change configuration"), copy);
    IgnoreErrors([&] { element->Terminate(); });
    return copy;
}

bool TestSequence::JudgeAgain(const std::shared_ptr<ITestElement>& element) {
    if (!element || !element->Result()) return false;
    const Verdict before = Assess(element).Certified();
    const auto standard = session_.StandardOf(element);
    IgnoreErrors([&] { element->JudgeAgain(standard); });
    // Marked modified even when the verdict stays the same; only the return value tells whether it
    // changed.
    session_.MarkModified();
    return Assess(element).Certified() != before;
}

namespace {
// Performs open in this process, across every window: a Perform started while another runs is
// nested inside it.
int g_performDepth = 0;
}  // namespace

bool TestSequence::Inside(const std::shared_ptr<ITestElement>& element) const {
    return element && runs_.contains(element.get());
}

bool TestSequence::Running() const {
    for (const Run& run : runs_)
        if (!run.ended) return true;
    return false;
}

int TestSequence::Perform(const std::shared_ptr<ITestElement>& element) {
    if (!element || !session_.Document()) return caNone;
    if (Inside(element)) {
        emit StillFinishing(element);
        return caNone;
    }
    const auto setup = session_.Document()->Setup();
    setup->SetSelectedStandard(session_.StandardOf(element));
    setup->SetPerformer(session_.Document()->technician);
    setup->SetPump(session_.Document()->device.serialNo.isEmpty() ? session_.Document()->device.assetNo
                                                                  : session_.Document()->device.serialNo);
    // Cleared first, because the setup's action is read after Perform if the callback never came;
    // an action left from an earlier run would otherwise be taken for this one's.
    setup->SetAction(caNone);
    setup->onPerformEnded = [this](const std::shared_ptr<ITestElement>& e, int action) { Ended(e, action); };
    Run run;
    run.depth = ++g_performDepth;
    run.before = element->Result();
    if (run.before) run.verdict = Assess(element).Certified();
    // Takes the flag and clears it at once, so that a test started by hand while this one is open
    // does not count as part of Perform all.
    run.ofAll = std::exchange(startingForAll_, false);
    // Registered before the signal and the start, so that a second Perform of the same test is
    // refused from here on and Ended finds its run.
    runs_.insert(element.get(), run);
    emit AboutToPerform(element);
    session_.BeginTest(element);
    IgnoreErrors([&] { element->Perform(setup); });
    --g_performDepth;
    // Covers a Perform that returned or threw without reporting its end. The run is looked up
    // afresh, as nested Performs may have changed the hash meanwhile.
    if (!runs_.value(element.get()).ended) Ended(element, setup->Action());
    const int action = runs_.value(element.get()).action;
    runs_.remove(element.get());
    return action;
}

void TestSequence::Ended(const std::shared_ptr<ITestElement>& element, int action) {
    auto it = runs_.find(element.get());
    // Only the first report of an end counts; later ones change nothing.
    if (it == runs_.end() || it->ended) return;
    it->ended = true;
    it->action = action;
    // A copy, because the signals below can lead to other Performs that insert into the hash and
    // invalidate the iterator.
    const Run run = *it;
    session_.EndTest();
    // Cancelled, discarded, or closed before its start: the test holds the result it had before (or
    // none), judged as before, and nothing changed.
    const bool keptAsItWas =
        element->Result() == run.before && (action == caCancel || action == caDiscard || !run.before ||
                                            Assess(element).Certified() == run.verdict);
    // The same result object with a different verdict still counts as a change, unless the action
    // was cancel or discard.
    if (action != caNone && !keptAsItWas) {
        session_.Edits().Performed(element);
        session_.MarkModified();
    }
    session_.WriteRecovery();  // after every performed test, not a moment later
    emit Performed(element, action);
    if (!run.ofAll || !allActive_) return;
    if (stops_ == Stops::AtCancelOrAbort && action == caCancel) {
        EndAll();  // the technician cancelled: the rest waits
        return;
    }
    // A test that ended aborted (stopped early, the run ended, the guide closed on an aborted
    // result) is never passed over: the rest waits until the technician has looked at it.
    const bool aborted = element->Result() && Assess(element).Certified() == Verdict::Aborted;
    if (stops_ == Stops::AtCancelOrAbort && (action == caAbort || aborted)) {
        allActive_ = false;
        emit AllStopped(element);
        emit AllEnded();
        return;
    }
    // Another window's test runs nested inside this Perform, which cannot return before it ends:
    // the next test starts now, from inside it, and the loop waiting on this one steps aside.
    if (g_performDepth > run.depth) {
        // Makes the waiting loop's generation stale, so it leaves once its Perform returns and two
        // loops never run the same pass.
        ++allGeneration_;
        TestGuideService::WhenSafe(this, [this] { RunAll(); });
    }
}

std::shared_ptr<ITestElement> TestSequence::NextForAll() const {
    // Searches from the top each time, so a test added during the pass is found too. The taken set
    // keeps a test that ended without a result from being chosen again endlessly.
    for (const auto& element : Tests())
        if (!element->Result() && !Inside(element) && !allTaken_.contains(element.get())) return element;
    return nullptr;
}

void TestSequence::RunAll() {
    const int generation = allGeneration_;
    while (allActive_ && generation == allGeneration_) {
        const auto next = NextForAll();
        if (!next) {
            EndAll();
            break;
        }
        allTaken_.insert(next.get());
        if (before_) before_(next);
        if (!allActive_) break;  // stopped before it started
        startingForAll_ = true;
        Perform(next);
        // Needed when Perform refused early and never took the flag; the next test started by hand
        // would otherwise inherit it.
        startingForAll_ = false;
    }
}

void TestSequence::PerformAll(const std::function<void(const std::shared_ptr<ITestElement>&)>& before,
                              Stops stops) {
    if (allActive_) return;  // already going through the sequence
    before_ = before;
    stops_ = stops;
    allTaken_.clear();
    allActive_ = true;
    // A loop from a stopped pass may still be waiting inside Perform; the new number keeps it from
    // joining this pass.
    ++allGeneration_;
    RunAll();
}

void TestSequence::StopAll() {
    EndAll();
}

void TestSequence::EndAll() {
    // The exchange lets AllEnded go out once per pass, however often a stop is asked for.
    if (!std::exchange(allActive_, false)) return;
    emit AllEnded();
}

}  // namespace tavra::session
