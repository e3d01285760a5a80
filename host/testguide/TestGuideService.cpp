#include "tavra/Host.h"
#include "tavra/TestGuide.h"

#include <QDialog>

namespace tavra {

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
    return host().messages().show(text, title, mb::YesNo | mb::Question) == mb::AnswerYes;
}

int TestGuideService::ShowModal(QDialog* dialog) {
    if (!dialog) return 0;
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog->exec();
}

}  // namespace tavra
