// Which inputs are analysed, which outputs are written, and whether one
// processed channel feeds both outputs. Each format works it out from its
// host's channels when processing starts.
#pragma once

#include "engine/relaxed_word.h"

namespace dvq {

enum ChannelRouting : int { kOwnChannels = 0, kLeftToBoth = 1, kRightToBoth = 2 };

// A plain channel configuration, as a format hands it to the engine.
struct ChannelLayout {
    bool leftInput = true;
    bool rightInput = true;
    bool leftOutput = true;
    bool rightOutput = true;
    ChannelRouting routing = kOwnChannels;
};

// The configuration in force, read by the audio thread.
struct ChannelConfiguration {
    SharedInt leftInputActive{1};
    SharedInt rightInputActive{1};
    SharedInt leftOutputActive{1};
    SharedInt rightOutputActive{1};
    SharedInt channelRouting{kOwnChannels};

    void set(const ChannelLayout& layout);
};

}  // namespace dvq
