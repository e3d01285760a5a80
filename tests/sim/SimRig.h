#pragma once

#include <memory>

#include "MtiSimulator.h"
#include "PtyClient.h"

namespace mtisim::test {

// A started simulator with a client connected to its device.
class SimRig {
public:
    explicit SimRig(Model model, double timeScale = 1.0);

    bool ok() const { return ok_; }
    Simulator sim;
    PtyClient client;

private:
    bool ok_ = false;
};

}  // namespace mtisim::test
