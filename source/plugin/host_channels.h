// The engine over a host's channel buffers, one piece of a block at a time,
// for formats whose hosts hand over stereo or mono channels: a missing input
// (no array, or a null channel in it) reads as silence, a missing output is
// never written, a mono host's channel is both engine inputs, and the
// engine's right output then goes to a scratch buffer. Until the engine runs
// the outputs are silent.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dynamics_engine.h"

namespace dvq {

class HostChannels {
public:
    // On the host's main thread; false, with nothing changed, when memory runs out.
    bool allocate(int frames);
    int frames() const { return static_cast<int>(silence.size()); }

    // Frames offset to offset + count of the host's block (count at most
    // frames()); inputs, and any channel pointer, may be null.
    void process(DynamicsEngine& engine, float* const* inputs, float* const* outputs, bool mono,
                 std::uint32_t offset, int count);

private:
    std::vector<float> silence, discard;
};

}  // namespace dvq
