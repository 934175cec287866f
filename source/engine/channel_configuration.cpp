/*
 * Turns a plain layout into the shared words that processBlock reads.
 */
#include "engine/channel_configuration.h"

namespace dvq {

void ChannelConfiguration::set(const ChannelLayout& layout) {
    // Five separate stores, not one atomic update: resume() holds running at 0 around them.
    leftInputActive = layout.leftInput ? 1 : 0;
    rightInputActive = layout.rightInput ? 1 : 0;
    leftOutputActive = layout.leftOutput ? 1 : 0;
    rightOutputActive = layout.rightOutput ? 1 : 0;
    channelRouting = layout.routing;
}

}  // namespace dvq
