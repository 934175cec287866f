#include "plugin/channel_choice.h"

#include <cmath>

namespace dvq {

bool isAutoChannelMode(float chanMode) { return std::trunc(chanMode) == 1.0f; }

ChannelLayout channelLayoutForStereoHost(float chanMode, float chanSelect) {
    ChannelLayout channels;
    if (isAutoChannelMode(chanMode)) return channels;
    const float select = std::trunc(2.0f * chanSelect);
    if (select == 1.0f) {
        channels.rightInput = false;
        channels.routing = kLeftToBoth;
    } else if (select == 2.0f) {
        channels.leftInput = false;
        channels.routing = kRightToBoth;
    }
    return channels;
}

ChannelLayout channelLayoutForMonoHost(float chanMode, float chanSelect) {
    ChannelLayout channels = channelLayoutForStereoHost(chanMode, chanSelect);
    if (isAutoChannelMode(chanMode)) {
        channels.rightInput = false;
        channels.routing = kLeftToBoth;
    }
    channels.rightOutput = false;
    return channels;
}

}  // namespace dvq
