/*
 * Builds a rig whose client connects only once the simulator has started.
 */
#include "SimRig.h"

namespace mtisim::test {

SimRig::SimRig(Model model, double timeScale) : sim(model) {
    sim.setTimeScale(timeScale);
    ok_ = sim.start() && client.open(sim.devicePath());
}

}  // namespace mtisim::test
