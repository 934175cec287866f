#include "plugin/host_channels.h"

#include <algorithm>
#include <new>

namespace dvq {

bool HostChannels::allocate(int count) {
    try {
        std::vector<float> newSilence(static_cast<std::size_t>(count), 0.0f), newDiscard(newSilence);
        silence.swap(newSilence);
        discard.swap(newDiscard);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void HostChannels::process(DynamicsEngine& engine, float* const* inputs, float* const* outputs, bool mono,
                           std::uint32_t offset, int count) {
    if (!engine.isRunning()) {
        for (int c = 0; c < (mono ? 1 : 2); ++c) std::fill_n(outputs[c] + offset, count, 0.0f);
        return;
    }
    float* in[2] = {silence.data(), silence.data()};
    if (inputs) {
        in[0] = inputs[0] + offset;
        in[1] = mono ? inputs[0] + offset : inputs[1] + offset;
    }
    float* out[2] = {outputs[0] + offset, mono ? discard.data() : outputs[1] + offset};
    engine.processReplacing(in, out, count);
}

}  // namespace dvq
