// The check that a replay is the real recursion: its gains and final state
// against computeChannelGain's on the same samples, bit for bit.
#pragma once

#include <string>

#include "engine/engine_records.h"
#include "timed_recursion.h"

namespace dvq {

// Runs computeChannelGain over the samples from a reset detector and names
// the first gain, or else the first state field, whose bits differ from the
// replay's; empty when none does.
std::string differenceFromReference(const ChannelReplay& replay, const float* samples, int frames,
                                    const EngineControls& controls, double rateFactor);

}  // namespace dvq
