/*
 * Reports a control's change as a "Change" event on its callback, if it has one; Notify does so
 * under IgnoreErrors.
 */
#include "tavra/HostError.h"
#include "tavra/ICustomControl.h"
#include "tavra/TestGuide.h"

namespace tavra {

void NotifyChange(const std::shared_ptr<tavra::CallBack>& callBack, const QVariantList& params) {
    if (callBack) callBack->RaiseEvent(QStringLiteral("Change"), params);
}

}  // namespace tavra

namespace tavra {

void CustomControlWidget::Notify() {
    IgnoreErrors([&] { NotifyChange(callBack_); });
}

}  // namespace tavra
