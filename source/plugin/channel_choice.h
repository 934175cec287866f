// The channel configuration the "Chan Mode" and "Chan Select" values ask
// for when both inputs and both outputs are connected; a format narrows it
// further from what its host tells of its channels.
#pragma once

#include "engine/channel_configuration.h"

namespace dvq {

// "Auto": the host's channels decide; the value truncated is 1.
bool isAutoChannelMode(float chanMode);

// chanMode and chanSelect are the normalized parameter values. "Auto" and
// "Force" with "Stereo" process both channels; "Force" with "Left" or
// "Right" analyses that input alone and feeds both outputs from it.
ChannelLayout channelLayoutForStereoHost(float chanMode, float chanSelect);

}  // namespace dvq
