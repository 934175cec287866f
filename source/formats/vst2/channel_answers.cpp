#include "formats/vst2/channel_answers.h"

namespace dvq {
namespace {

// Asks about pin 1, then pin 0. Answers that differ are asked again, pin 0
// first, and only a second pair that differs too names one side: true with
// that pair. A pair that agrees names no single side, so nothing is left silent.
template <typename Connected>
bool oneSideConnected(Connected connected, bool (&sides)[2]) {
    const bool firstRight = connected(1);
    const bool firstLeft = connected(0);
    if (firstLeft == firstRight) return false;
    const bool left = connected(0);
    const bool right = connected(1);
    if (left == right) return false;
    sides[0] = left;
    sides[1] = right;
    return true;
}

}  // namespace

ConnectedChannels connectedChannels(ConnectedPins& pins, bool askInputs) {
    ConnectedChannels connected;
    if (askInputs) oneSideConnected([&](int pin) { return pins.isInputConnected(pin); }, connected.inputs);
    oneSideConnected([&](int pin) { return pins.isOutputConnected(pin); }, connected.outputs);
    return connected;
}

}  // namespace dvq
