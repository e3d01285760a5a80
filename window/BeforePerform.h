#pragma once

#include <QList>

#include <memory>

namespace tavra {
class ITestElement;
}

namespace tavra::window {

// Whether to perform a test that has a result again: a result is never replaced unawares (the new
// run replaces it only once it is accepted). Asked with No the default; true for a test without one.
[[nodiscard]] bool MayPerformAgain(const std::shared_ptr<ITestElement>& element);
// Whether Perform all finds a test without a result; when not, it says so.
[[nodiscard]] bool AnythingToPerform(const QList<std::shared_ptr<ITestElement>>& tests);

}  // namespace tavra::window
