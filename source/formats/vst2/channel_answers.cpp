#include "formats/vst2/channel_answers.h"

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

ChannelLayout channelsFromPins(float chanMode, float chanSelect, ConnectedPins& pins) {
    ChannelLayout channels;
    bool left = true, right = true;
    if (isAutoMode(chanMode)) {
        if (oneSideConnected([&](int pin) { return pins.isInputConnected(pin); }, left, right)) {
            channels.leftInput = left;
            channels.rightInput = right;
            channels.routing = left ? kLeftToBoth : kRightToBoth;
        }
    } else {
        const float select = std::trunc(2.0f * chanSelect);
        if (select == 1.0f) {
            channels.rightInput = false;
            channels.routing = kLeftToBoth;
        } else if (select == 2.0f) {
            channels.leftInput = false;
            channels.routing = kRightToBoth;
        }
    }

    if (oneSideConnected([&](int pin) { return pins.isOutputConnected(pin); }, left, right)) {
        channels.leftOutput = left;
        channels.rightOutput = right;
    }
    return channels;
}

// Only a configuration whose left side is active is narrowed: narrowing a
// right-only one would switch off its only channel.
void narrowForSharedBuffers(ChannelConfiguration& configuration, float chanMode, bool sharedInput,
                            bool sharedOutput) {
    if (sharedInput && isAutoMode(chanMode) && configuration.leftInputActive == 1) {
        configuration.rightInputActive = 0;
        configuration.channelRouting = kLeftToBoth;
    }
    if (sharedOutput && configuration.leftOutputActive == 1) configuration.rightOutputActive = 0;
}

}  // namespace dvq
