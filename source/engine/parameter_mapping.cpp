#include <cmath>

#include "engine/dynamics_engine.h"

namespace dvq {

namespace {

float driveFor(double r) {
    const double excess = r - 0.5 < 0.0 ? 0.0 : r - 0.5;
    const double steep = 2.0 * excess;
    return static_cast<float>(1.0 + r * r * (15.0 + 600.0 * (steep * steep)));
}

float makeupFor(double g) { return static_cast<float>(1.0 + 100.0 * (g * g * g)); }

// A value whose mapping is not a finite float (NaN, infinity, or so large
// that it overflows) would make every later sample of the engine NaN; such
// a value is mapped as the nearest end of 0..1 instead (NaN as 0). So is a
// "Gain" whose make-up lies beyond the largest that 0..1 gives (101): a
// finite but absurd value (1.4e12 gives 2.7e38) would turn any input into
// infinite output.
double withinRange(double value) { return value > 1.0 ? 1.0 : (value >= 0.0 ? value : 0.0); }

}  // namespace

// Every formula is evaluated in double from the float parameters and rounded
// once, when it is stored.
void DynamicsEngine::mapParameters() {
    const double r = controls.params[kReductionInput];
    const double g = controls.params[kGainInput];

    const float drive = driveFor(r);
    controls.drive = std::isfinite(drive) ? drive : driveFor(withinRange(r));
    const float makeup = makeupFor(g);
    controls.makeupGain = std::fabs(makeup) <= makeupFor(1.0) ? makeup : makeupFor(withinRange(g));

    // Switches are their values truncated toward zero; only 1 means on.
    controls.limitSwitch = std::trunc(controls.params[kCompLimitInput].load());
    controls.boostSwitch = std::trunc(controls.params[kBoostInput].load());
    controls.gateSwitch = std::trunc(controls.params[kNoiseGateInput].load());
}

}  // namespace dvq
