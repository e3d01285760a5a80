#pragma once

#include <QColor>
#include <QString>

#include <memory>

namespace tavra {
class ITestElement;
}

namespace tavra::window {

// A result's status as the window says it: in words, with a colour that only repeats them.
struct StatusLook {
    QString text;
    QColor colour;
};

// The same verdict as the certificate's: judged, never taken on trust from a stored status.
[[nodiscard]] StatusLook LookOf(const std::shared_ptr<ITestElement>& element);

}  // namespace tavra::window
