// The VST 2.4 conventions for the channels: the channel configuration worked
// out from the host's pin answers at a resume, and narrowed for a block whose
// buffer pointers show one signal on both inputs or one buffer for both outputs.
#pragma once

#include "engine/channel_configuration.h"

namespace dvq {

// The host's answers about its pins (0 left, 1 right).
class ConnectedPins {
public:
    virtual bool isInputConnected(int pin) = 0;
    virtual bool isOutputConnected(int pin) = 0;

protected:
    ~ConnectedPins() = default;
};

// chanMode and chanSelect are the normalized parameter values. Asks the pins
// in a fixed order.
ChannelLayout channelsFromPins(float chanMode, float chanSelect, ConnectedPins& pins);

// Narrows the running configuration for one block; on the audio thread.
void narrowForSharedBuffers(ChannelConfiguration& configuration, float chanMode, bool sharedInput,
                            bool sharedOutput);

}  // namespace dvq
