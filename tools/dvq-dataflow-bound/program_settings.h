// A factory program in a dynamics engine, as the plug-in sets it.
#pragma once

#include <string>

#include "engine/dynamics_engine.h"

namespace dvq {

// The program's eight values stored and mapped to the engine's controls,
// at the benchmark programme's sample rate.
void applyFactoryProgram(DynamicsEngine& engine, int program);

// The switches and drive the gain computer sees, e.g. "Comp, Boost on, gate off, drive 3.646".
std::string describeControls(const EngineControls& controls);

}  // namespace dvq
