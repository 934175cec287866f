// The VST 2.4 convention for the host's channels: which pins it says are
// connected, asked at a resume as the module has always asked.
#pragma once

#include "plugin/plugin_instance.h"

namespace dvq {

// The host's answers about its pins (0 left, 1 right).
class ConnectedPins {
public:
    virtual bool isInputConnected(int pin) = 0;
    virtual bool isOutputConnected(int pin) = 0;

protected:
    ~ConnectedPins() = default;
};

// Asks the pins in a fixed order, the inputs only when they matter
// (askInputs); a side counts as the only one connected only when the
// answers name it twice.
ConnectedChannels connectedChannels(ConnectedPins& pins, bool askInputs);

}  // namespace dvq
