// The plain records the dynamics engine works on: the live parameters with
// their mapped values and block buffers, and one channel's detector state.
#pragma once

#include <memory>

#include "engine/relaxed_word.h"

namespace dvq {

// The engine's inputs, one normalized value each, in the order the plug-in's
// parameter table lists its parameters.
enum EngineInput : int {
    kReductionInput = 0,
    kGainInput,
    kCompLimitInput,
    kBoostInput,
    kStereoLinkInput,
    kNoiseGateInput,
    kChanModeInput,
    kChanSelectInput,
    kEngineInputCount
};

struct EngineControls {
    // Normalized 0..1 values, stored exactly as given (never clamped).
    SharedFloat params[kEngineInputCount];

    // Working copies of the block's inputs; allocated by the buffer operations.
    std::unique_ptr<float[]> scratchLeft;
    std::unique_ptr<float[]> scratchRight;

    // Values derived from params by mapParameters.
    SharedFloat drive{1.0f};       // "Reduction": input factor of the detector, 1..616
    SharedFloat makeupGain{1.0f};  // "Gain": linear output factor, 1..101
    SharedFloat limitSwitch{0.0f};
    SharedFloat boostSwitch{0.0f};
    SharedFloat gateSwitch{0.0f};
};

// One channel's gain computer. Touched only by the audio thread and by the
// lifecycle requests, which never overlap a block.
struct ChannelDetector {
    std::unique_ptr<float[]> gainVector;  // per-sample gains of the current block
    float gateGain = 1.0f;
    float attackRate = 0.0f;
    float transientWeight = 1.0f;
    float prevLevel = 1.0f;
    float smoothing = 1.0f;
    float gain = 1.0f;
    float prevGain = 1.0f;
    float holdWeight = 1.0f;
    float envelope = 1.0f;
};

}  // namespace dvq
