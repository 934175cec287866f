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

// A host with one input and one output channel, handed to the engine as
// its left pins: "Auto" analyses that channel alone, as a VST 2.4 host
// with only the first pins connected gets; "Force" as for a stereo host.
// Only the left output is written.
ChannelLayout channelLayoutForMonoHost(float chanMode, float chanSelect);

}  // namespace dvq
