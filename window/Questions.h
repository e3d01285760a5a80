#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavra {
class ITestElement;
}

namespace tavra::window {

// The document window's questions to the technician and what it tells them about a test, all
// through the host's message service: a box in the window, an answer from the script in a test.

// Whether to perform a test that has a result again: a result is never replaced unawares (the new
// run replaces it only once it is accepted). Asked with No the default; true for a test without one.
[[nodiscard]] bool MayPerformAgain(const std::shared_ptr<ITestElement>& element);
// Whether Perform all finds a test without a result; when not, it says so.
[[nodiscard]] bool AnythingToPerform(const QList<std::shared_ptr<ITestElement>>& tests);
void SayPerformAllStopped(const QString& testName);
void SayStillFinishing(const QString& testName);

// Asked every time, No the default: a slip of the Delete key costs nothing.
[[nodiscard]] bool MayRemove(const std::shared_ptr<ITestElement>& element);
// Whether to discard a test's result so that its configuration can change; keeping it is what
// Enter and Escape do.
[[nodiscard]] bool MayDiscardResult(const std::shared_ptr<ITestElement>& element);
// Whether the edit `what` may take the results of the tests `lost` out of the document.
[[nodiscard]] bool MayTakeOutResults(const QString& what, const QStringList& lost);

// What became of a save that was written: the pump's history may not have recorded it.
void SaySaved(const QString& archiveMessage, bool archiveFailed);
// A report written with gaps (`problems`): the technician must know before handing it on.
void SayReportIncomplete(const QStringList& problems);

// Tests of an opened document that belong to a plug-in this host does not have: kept unchanged.
void SayUnknownTests(int count);
// Whether to replace the template kept for a pump model with this document's tests.
[[nodiscard]] bool MayReplaceTemplate(const QString& manufacturer, const QString& model);

// What to do with unsaved changes of the document `name` before it is set aside.
enum class SetAside { Save, Discard, Cancel };
[[nodiscard]] SetAside AskToSetAside(const QString& name);

}  // namespace tavra::window
