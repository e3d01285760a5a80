/*
 * Puts the document window's questions and notices to the user through the host's message service.
 * The functions that ask turn the answer into a bool or a SetAside value and change nothing
 * themselves, so acting on it is up to the caller. Several of them first check whether there is
 * anything to ask or say, and return silently if not. Two questions use buttons with their own
 * captions in the GUI and fall back to the standard Yes and No answers in the other modes.
 */
#include "Questions.h"

#include "StatusLook.h"
#include "WindowText.h"

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <algorithm>

namespace tavra::window {

namespace {

// Returns the answer code, which the questions compare with mb::AnswerYes and the notices ignore.
int Ask(const QString& text, int style) {
    return host().messages().show(text, QStringLiteral("tavra"), style);
}

}  // namespace

// A test without a result has nothing to lose and may run without a question. Otherwise only Yes
// allows it, and DefaultSecond makes No the preset button.
bool MayPerformAgain(const std::shared_ptr<ITestElement>& element) {
    const auto result = element->Result();
    if (!result) return true;
    const QString when = host().language().DateText(result->PerformedStart());
    // clang-format off
    const QString asked =
        Tr("W2372::\"%%1\" already has a result (%%2, %%3). A new test replaces it once the new test is accepted; cancelling the new test keeps it.\nPerform the test again?",
           {element->Info()->Name(), when.isEmpty() ? Tr("W2373::date unknown") : when, LookOf(element).text.toLower()});
    // clang-format on
    return Ask(asked, mb::YesNo | mb::Question | mb::DefaultSecond) == mb::AnswerYes;
}

// True, without a message, as soon as one test lacks a result. For an empty list any_of is false,
// so a document without tests also reaches the message, which then has a text of its own.
bool AnythingToPerform(const QList<std::shared_ptr<ITestElement>>& tests) {
    if (std::any_of(tests.begin(), tests.end(), [](const auto& e) { return e->Result() == nullptr; }))
        return true;
    // clang-format off
    Ask(tests.isEmpty() ? Tr("W2381::The document has no tests yet: add one with Test > Add test.")
                        : Tr("W2382::Every test of the document has a result: nothing is left to perform. To run a test again, select it and choose Perform."),
        mb::OkOnly | mb::Information);
    // clang-format on
    return false;
}

void SayPerformAllStopped(const QString& testName) {
    // clang-format off
    Ask(Tr("W2660::Perform all stopped: \"%%1\" ended aborted. Its result is kept; Perform all goes on with the next test when you start it again.", {testName}),
        mb::OkOnly | mb::Exclamation);
    // clang-format on
}

void SayStillFinishing(const QString& testName) {
    // clang-format off
    Ask(Tr("W2363::\"%%1\" is still finishing: a test of another window runs inside it. Perform it again once that test has ended.", {testName}),
        mb::OkOnly | mb::Information);
    // clang-format on
}

// Asks even when there is no result; only the wording differs, so that the loss of a result is
// named.
bool MayRemove(const std::shared_ptr<ITestElement>& element) {
    const QString name = element->Info()->Name();
    const QString question =
        element->Result() ? Tr("W2304::\"%%1\" holds a result. Remove the test and its result?", {name})
                          : Tr("W2658::Remove the test \"%%1\"?", {name});
    return Ask(question + QStringLiteral("\n\n") + Tr("W2659::Edit, Undo (Ctrl+Z) brings it back."),
               mb::YesNo | mb::Question | mb::DefaultSecond) == mb::AnswerYes;
}

// The text says that there is a result without checking it, unlike MayPerformAgain, so call this
// only for a test that has one.
bool MayDiscardResult(const std::shared_ptr<ITestElement>& element) {
    // clang-format off
    const QString text =
        Tr("W2232::\"%%1\" holds a result (%%2). Changing its configuration discards that result.\n\nDiscard the result and change the configuration? To measure again with other settings and keep this result, use Test, Duplicate test.",
           {element->Info()->Name(), LookOf(element).text});
    // clang-format on
    if (host().messages().mode() != InteractionMode::Gui)
        return Ask(text, mb::YesNo | mb::Question) == mb::AnswerYes;
    // choose returns the position of the button: 0 is discard, and any other value keeps the
    // result.
    return host().messages().choose(text, {}, mb::Question,
                                    {Tr("W2233::&Discard the result"), Tr("W2234::&Keep the result")}, 1,
                                    1) == 0;
}

// The joined names close and reopen the quotation marks that the message puts round %%2: A and B
// come out as "A", "B". The list should hold at least one name, as an empty one is not caught
// here.
bool MayTakeOutResults(const QString& what, const QStringList& lost) {
    return Ask(Tr("W2655::\"%%1\" takes the result of \"%%2\" out of the document. Go on?",
                  {what, lost.join(QStringLiteral("\", \""))}),
               mb::YesNo | mb::Exclamation | mb::DefaultSecond) == mb::AnswerYes;
}

// Three outcomes: a failed archive entry gives a warning that includes the message, a message
// without failure is shown as information, and an empty message without failure stays silent.
void SaySaved(const QString& archiveMessage, bool archiveFailed) {
    if (archiveFailed)
        Ask(Tr("W2663::The document is saved, but it is not recorded in the pump's history:\n%%1",
               {archiveMessage}),
            mb::OkOnly | mb::Exclamation);
    else if (!archiveMessage.isEmpty())
        Ask(archiveMessage, mb::OkOnly | mb::Information);
}

void SayReportIncomplete(const QStringList& problems) {
    // Callers can pass the list unchecked: a complete report has no problems and shows nothing.
    if (problems.isEmpty()) return;
    Ask(Tr("W2313::The report was written, but it is incomplete:\n%%1", {problems.join(QLatin1Char('\n'))}),
        mb::OkOnly | mb::Exclamation);
}

void SayUnknownTests(int count) {
    // Likewise silent for 0, so the count can be handed over after each document is read.
    if (count <= 0) return;
    // clang-format off
    Ask(Tr("W2307::%%1 test(s) of this document belong to a plug-in this host does not have; they are kept unchanged.", {QString::number(count)}),
        mb::OkOnly | mb::Information);
    // clang-format on
}

bool MayReplaceTemplate(const QString& manufacturer, const QString& model) {
    return Ask(Tr("W2631::A template for %%1 %%2 exists. Replace it with this document's tests?",
                  {manufacturer, model}),
               mb::YesNo | mb::Question | mb::DefaultSecond) == mb::AnswerYes;
}

// Maps the answer to Save, Discard or Cancel. Cancel is the result for everything that is neither
// of the first two, so an unexpected answer does not throw the changes away.
SetAside AskToSetAside(const QString& name) {
    const QString text = Tr("W2305::\"%%1\" has unsaved changes. Save them?", {name});
    if (host().messages().mode() == InteractionMode::Gui) {
        const int pressed = host().messages().choose(
            text, {}, mb::Question, {Tr("W2890::&Save"), Tr("W2891::&Discard"), Tr("W2892::Cancel")}, 0, 2);
        // The numbers follow the order of the captions above: 0 saves, 1 discards. Reordering the
        // buttons means changing this line too.
        return pressed == 0 ? SetAside::Save : pressed == 1 ? SetAside::Discard : SetAside::Cancel;
    }
    // Scripted and unattended answers: Yes saves, No discards.
    const int answer = Ask(text, mb::YesNoCancel | mb::Question);
    return answer == mb::AnswerYes  ? SetAside::Save
           : answer == mb::AnswerNo ? SetAside::Discard
                                    : SetAside::Cancel;
}

}  // namespace tavra::window
