// Which inputs are analysed, which outputs are written, and whether one
// processed channel feeds both outputs. Rebuilt on every resume from
// "Chan Mode", "Chan Select" and the host's pin answers.
#pragma once

#include "engine/relaxed_word.h"

namespace dvq {

enum ChannelRouting : int { kOwnChannels = 0, kLeftToBoth = 1, kRightToBoth = 2 };

// The host's answers about its pins (0 left, 1 right).
class ConnectedPins {
public:
    virtual bool isInputConnected(int pin) = 0;
    virtual bool isOutputConnected(int pin) = 0;

protected:
    ~ConnectedPins() = default;
};

struct ChannelConfiguration {
    SharedInt leftInputActive{1};
    SharedInt rightInputActive{1};
    SharedInt leftOutputActive{1};
    SharedInt rightOutputActive{1};
    SharedInt channelRouting{kOwnChannels};

    // Works the configuration out; chanMode and chanSelect are the
    // normalized parameter values. Asks the pins in a fixed order.
    void configure(float chanMode, float chanSelect, ConnectedPins& pins);

    // Narrows the configuration for a block whose buffer pointers show one
    // signal on both inputs, or one buffer for both outputs.
    void narrowForSharedBuffers(float chanMode, bool sharedInput, bool sharedOutput);
};

}  // namespace dvq
