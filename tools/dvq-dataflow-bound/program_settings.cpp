/*
 * Copies one row of the factory table into an engine, and words a set of control values as one
 * line of text. The two functions share no state; program must be a valid row of FactoryPresets.
 */
#include "program_settings.h"

#include <cstdio>

#include "bench_programme.h"
#include "plugin/program_bank.h"

namespace dvq {

void applyFactoryProgram(DynamicsEngine& engine, int program) {
    for (int i = 0; i < kNumParameters; ++i) engine.storeParameter(i, FactoryPresets[program][i]);
    engine.mapParameters();
    engine.setSampleRate(kBenchSampleRate);
}

std::string describeControls(const EngineControls& controls) {
    // A switch is on only at exactly 1; 0.5 would read as off.
    auto on = [](const SharedFloat& value) { return value.load() == 1.0f; };
    char text[96];
    std::snprintf(text, sizeof text, "%s, Boost %s, gate %s, drive %.4g", on(controls.limitSwitch) ? "Limit" : "Comp",
                  on(controls.boostSwitch) ? "on" : "off", on(controls.gateSwitch) ? "on" : "off",
                  static_cast<double>(controls.drive.load()));
    return text;
}

}  // namespace dvq
