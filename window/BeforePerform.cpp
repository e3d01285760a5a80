/*
 * Asks or tells the technician what there is to know before tests are performed. Both functions
 * look at whether a test has a result and speak through the host's message service. Neither
 * changes a test: the caller gets a bool to act on.
 */
#include "BeforePerform.h"

#include "StatusLook.h"
#include "WindowText.h"

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <algorithm>

namespace tavra::window {

bool MayPerformAgain(const std::shared_ptr<ITestElement>& element) {
    const auto result = element->Result();
    // Nothing would be replaced, so no question is put.
    if (!result) return true;
    const QString when = host().language().DateText(result->PerformedStart());
    // clang-format off
    const QString asked =
        Tr("W2372::\"%%1\" already has a result (%%2, %%3). A new test replaces it once the new test is accepted; cancelling the new test keeps it.\nPerform the test again?",
           {element->Info()->Name(), when.isEmpty() ? Tr("W2373::date unknown") : when, LookOf(element).text.toLower()});
    // clang-format on
    return host().messages().show(asked, QStringLiteral("tavra"),
                                  mb::YesNo | mb::Question | mb::DefaultSecond) == mb::AnswerYes;
}

bool AnythingToPerform(const QList<std::shared_ptr<ITestElement>>& tests) {
    // any_of is false for an empty list, so a document without tests also goes on to the message,
    // which then picks the text for that case.
    if (std::any_of(tests.begin(), tests.end(), [](const auto& e) { return e->Result() == nullptr; }))
        return true;
    // clang-format off
    host().messages().show(
        tests.isEmpty() ? Tr("W2381::The document has no tests yet: add one with Test > Add test.")
                        : Tr("W2382::Every test of the document has a result: nothing is left to perform. To run a test again, select it and choose Perform."),
        QStringLiteral("tavra"), mb::OkOnly | mb::Information);
    // clang-format on
    return false;
}

}  // namespace tavra::window
