#include "engine/channel_configuration.h"

#include <cmath>

namespace dvq {
namespace {

bool isAutoMode(float chanMode) { return std::trunc(chanMode) == 1.0f; }

}  // namespace

void ChannelConfiguration::configure(float chanMode, float chanSelect, ConnectedPins& pins) {
    leftInputActive = 1;
    rightInputActive = 1;
    leftOutputActive = 1;
    rightOutputActive = 1;
    channelRouting = kOwnChannels;

    // A pair of answers that differ is asked again and the second pair used.
    // A second pair that agrees names no single channel, so the stereo
    // default stays: nothing is left silent.
    if (isAutoMode(chanMode)) {
        const bool right = pins.isInputConnected(1);
        const bool left = pins.isInputConnected(0);
        if (left != right) {
            const bool leftAgain = pins.isInputConnected(0);
            const bool rightAgain = pins.isInputConnected(1);
            if (leftAgain != rightAgain) {
                leftInputActive = leftAgain ? 1 : 0;
                rightInputActive = rightAgain ? 1 : 0;
                channelRouting = leftAgain ? kLeftToBoth : kRightToBoth;
            }
        }
    } else {
        const float select = std::trunc(2.0f * chanSelect);
        if (select == 1.0f) {
            rightInputActive = 0;
            channelRouting = kLeftToBoth;
        } else if (select == 2.0f) {
            leftInputActive = 0;
            channelRouting = kRightToBoth;
        }
    }

    const bool right = pins.isOutputConnected(1);
    const bool left = pins.isOutputConnected(0);
    if (left != right) {
        const bool leftAgain = pins.isOutputConnected(0);
        const bool rightAgain = pins.isOutputConnected(1);
        if (leftAgain != rightAgain) {
            leftOutputActive = leftAgain ? 1 : 0;
            rightOutputActive = rightAgain ? 1 : 0;
        }
    }
}

// Only a configuration whose left side is active is narrowed: narrowing a
// right-only one would switch off its only channel.
void ChannelConfiguration::narrowForSharedBuffers(float chanMode, bool sharedInput, bool sharedOutput) {
    if (sharedInput && isAutoMode(chanMode) && leftInputActive == 1) {
        rightInputActive = 0;
        channelRouting = kLeftToBoth;
    }
    if (sharedOutput && leftOutputActive == 1) rightOutputActive = 0;
}

}  // namespace dvq
