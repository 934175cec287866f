#include <cmath>

#include "engine/dynamics_engine.h"

namespace dvq {

// Every formula is evaluated in double from the float parameters and rounded
// once, when it is stored.
void DynamicsEngine::mapParameters() {
    const double r = controls.params[kReduction];
    const double g = controls.params[kGain];

    const double excess = r - 0.5 < 0.0 ? 0.0 : r - 0.5;
    const double steep = 2.0 * excess;
    controls.drive = static_cast<float>(1.0 + r * r * (15.0 + 600.0 * (steep * steep)));
    controls.makeupGain = static_cast<float>(1.0 + 100.0 * (g * g * g));

    // Switches are their values truncated toward zero; only 1 means on.
    controls.limitSwitch = std::trunc(controls.params[kCompLimit].load());
    controls.boostSwitch = std::trunc(controls.params[kBoost].load());
    controls.gateSwitch = std::trunc(controls.params[kNoiseGate].load());
}

}  // namespace dvq
