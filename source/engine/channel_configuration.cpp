#include "engine/channel_configuration.h"

#include <cmath>

namespace dvq {
namespace {

bool isAutoMode(float chanMode) { return std::trunc(chanMode) == 1.0f; }

// Asks about pin 1, then pin 0. Answers that differ are asked again, pin 0
// first, and only a second pair that differs too names one side: true with
// that pair. A pair that agrees names no single side, so nothing is left silent.
template <typename Connected>
bool oneSideConnected(Connected connected, bool& left, bool& right) {
    const bool firstRight = connected(1);
    const bool firstLeft = connected(0);
    if (firstLeft == firstRight) return false;
    left = connected(0);
    right = connected(1);
    return left != right;
}

}  // namespace

void ChannelConfiguration::configure(float chanMode, float chanSelect, ConnectedPins& pins) {
    leftInputActive = 1;
    rightInputActive = 1;
    leftOutputActive = 1;
    rightOutputActive = 1;
    channelRouting = kOwnChannels;

    bool left = true, right = true;
    if (isAutoMode(chanMode)) {
        if (oneSideConnected([&](int pin) { return pins.isInputConnected(pin); }, left, right)) {
            leftInputActive = left ? 1 : 0;
            rightInputActive = right ? 1 : 0;
            channelRouting = left ? kLeftToBoth : kRightToBoth;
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

    if (oneSideConnected([&](int pin) { return pins.isOutputConnected(pin); }, left, right)) {
        leftOutputActive = left ? 1 : 0;
        rightOutputActive = right ? 1 : 0;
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
