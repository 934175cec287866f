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
    const int channels = mono ? 1 : 2;
    if (!engine.isRunning()) {
        for (int c = 0; c < channels; ++c)
            if (outputs && outputs[c]) std::fill_n(outputs[c] + offset, count, 0.0f);
        return;
    }
    auto input = [&](int c) { return inputs && inputs[c] ? inputs[c] + offset : silence.data(); };
    auto output = [&](int c) { return outputs && outputs[c] ? outputs[c] + offset : discard.data(); };
    float* in[2] = {input(0), mono ? input(0) : input(1)};
    // Both outputs missing share the scratch buffer: the later write wins, as
    // for a host that passes one buffer twice.
    float* out[2] = {output(0), mono ? discard.data() : output(1)};
    engine.processReplacing(in, out, count);
}

}  // namespace dvq
