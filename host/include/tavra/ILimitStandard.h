#pragma once

#include "tavra/ILimit.h"

#include <memory>

namespace tavra {

// A host limit standard: a named collection of limits, items numbered from 1.
class ILimitStandard {
public:
    virtual ~ILimitStandard() = default;
    [[nodiscard]] virtual int LimitCount() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimit> Limit(int index) const = 0;
};

}  // namespace tavra
