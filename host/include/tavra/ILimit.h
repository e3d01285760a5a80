#pragma once

#include <QString>

namespace tavra {

// A host limit: one measurement key with an upper (kind 0) and a lower (kind 1) value.
class ILimit {
public:
    virtual ~ILimit() = default;
    [[nodiscard]] virtual QString Key() const = 0;
};

}  // namespace tavra
