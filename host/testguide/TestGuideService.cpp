#include "tavra/Host.h"
#include "tavra/TestGuide.h"

#include "tavra/Limits.h"

#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QVector>

namespace tavra {

namespace {
// The loop level at which each modal test dialog open now was shown, innermost last.
QVector<int>& ModalLevels() {
    static QVector<int> levels;
    return levels;
}
}  // namespace

QString TestGuideService::Title(const std::shared_ptr<ITestElement>& element) {
    const auto info = element ? element->Info() : nullptr;
    if (!info) return {};
    QString title = info->Name();
    if (!info->Description().isEmpty()) title += QStringLiteral(" \u2013 ") + info->Description();
    return title;
}

// The message service owns the box (a real one in the window, a scripted answer in tests and
// unattended runs), so the parent only matters to callers that show their own dialogs.
bool TestGuideService::ConfirmCancel(QWidget* /*parent*/) {
    const QString text =
        GetText(QStringLiteral("Tavra"), QStringLiteral("T1901::Do you really want to cancel the test?"));
    const QString title = GetText(QStringLiteral("Tavra"), QStringLiteral("T1900::Test guide"));
    // No is the default: Enter pressed by habit keeps what was measured. An unattended run cancels
    // on its own account (Ctrl-C) and answers with the default: there it is Yes.
    const bool unattended = host().messages().mode() == InteractionMode::Unattended;
    return host().messages().show(
               text, title, mb::YesNo | mb::Question | (unattended ? 0 : mb::DefaultSecond)) == mb::AnswerYes;
}

bool TestGuideService::ConfirmStop(QWidget* /*parent*/, qint64 runningSeconds) {
    // An unattended run stops its test on its own account (Ctrl-C, --max-seconds): nobody is there
    // to answer, and a default No would keep the test running.
    if (runningSeconds < 60 || host().messages().mode() == InteractionMode::Unattended) return true;
    const QString text = GetText(
        QStringLiteral("Tavra"),
        QStringLiteral("T1903::The test has run for %%1. Stop it now? What it has measured so far is kept."),
        {LimitTimeText(static_cast<double>(runningSeconds))});
    const QString title = GetText(QStringLiteral("Tavra"), QStringLiteral("T1900::Test guide"));
    return host().messages().show(text, title, mb::YesNo | mb::Question | mb::DefaultSecond) == mb::AnswerYes;
}

int TestGuideService::ShowModal(QDialog* dialog) {
    if (!dialog) return 0;
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    struct Level {
        Level() { ModalLevels().append(QThread::currentThread()->loopLevel()); }
        ~Level() { ModalLevels().removeLast(); }
    } level;
    return dialog->exec();
}

void TestGuideService::WhenSafe(QObject* context, std::function<void()> work) {
    QTimer::singleShot(0, context, [context, work = std::move(work)]() mutable {
        if (ModalLevels().isEmpty() || AtModalLoop()) {
            work();
            return;
        }
        // A wait for the analyser lasts well under a second: looked at again shortly.
        QTimer::singleShot(
            5, context, [context, work = std::move(work)]() mutable { WhenSafe(context, std::move(work)); });
    });
}

bool TestGuideService::AtModalLoop() {
    return !ModalLevels().isEmpty() && QThread::currentThread()->loopLevel() == ModalLevels().last() + 1;
}

}  // namespace tavra
