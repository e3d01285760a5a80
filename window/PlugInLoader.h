#pragma once

#include <memory>

namespace tavra {
class IPlugIn;
}

namespace tavra::window {

// The test plug-in, created through the class registry and initialised, as a foreign host would
// have it. When it cannot be loaded that is logged and said, and the result is null: documents
// can still be read, but no test can be added.
[[nodiscard]] std::shared_ptr<IPlugIn> LoadPlugIn();

}  // namespace tavra::window
