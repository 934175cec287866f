#include "formats/vst2/channel_answers.h"

#include "plugin/channel_choice.h"

namespace dvq {
namespace {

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
    ChannelLayout channels = channelLayoutForStereoHost(chanMode, chanSelect);
    bool left = true, right = true;
    if (isAutoChannelMode(chanMode) &&
        oneSideConnected([&](int pin) { return pins.isInputConnected(pin); }, left, right)) {
        channels.leftInput = left;
        channels.rightInput = right;
        channels.routing = left ? kLeftToBoth : kRightToBoth;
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
    if (sharedInput && isAutoChannelMode(chanMode) && configuration.leftInputActive == 1) {
        configuration.rightInputActive = 0;
        configuration.channelRouting = kLeftToBoth;
    }
    if (sharedOutput && configuration.leftOutputActive == 1) configuration.rightOutputActive = 0;
}

}  // namespace dvq
