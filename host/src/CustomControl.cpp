/*
 * Tells a listener about a control's change; without a callback nothing happens.
 */
#include "tavra/ICustomControl.h"
#include "tavra/TestGuide.h"

namespace tavra {

void NotifyChange(const std::shared_ptr<tavra::CallBack>& callBack) {
    if (callBack) callBack->RaiseEvent(QStringLiteral("Change"), {});
}

}  // namespace tavra
