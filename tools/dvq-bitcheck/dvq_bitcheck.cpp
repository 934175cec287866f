// dvq-bitcheck MODULE OUT: runs a fixed test signal through a module under
// several programs, settings and sample rates and writes every output sample
// as raw 32-bit floats. Builds of the plug-in for different platforms must
// write identical files. The signal uses only exact arithmetic, so every
// platform feeds the same bits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "module_locator.h"
#include "plugin_module.h"

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;  // every pin connected
}

struct Setting {
    int program;
    std::vector<std::pair<int, float>> parameters;
};

const Setting kSettings[] = {
    {1, {}},
    {2, {}},
    {3, {}},
    {4, {}},
    {0, {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}}},                // deepest drive, limiter
    {3, {{4, 0.0f}}},                                      // unlinked
    {4, {{6, 0.0f}, {7, 0.75f}}},                          // forced to the left channel
    {2, {{0, 0.8f}, {5, 1.0f}, {3, 0.0f}}},                // gate without boost
};

// Bursts of noise with decays, a square-ish bass and silent gaps; left and
// right differ. Only additions and multiplications of floats.
void testSignal(int frames, std::uint32_t seed, std::vector<float>& left, std::vector<float>& right) {
    left.resize(frames);
    right.resize(frames);
    std::uint32_t state = seed;
    float level = 0.5f, bass = 0.0f;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
        if (i % 11025 == 0) level = 0.2f + 0.8f * static_cast<float>(state >> 24) / 255.0f;
        if ((i / 22050) % 4 == 3) level *= 0.999f;  // a fading passage
        level *= 0.99995f;
        bass = ((i / 100) % 2 == 0) ? 0.3f : -0.3f;
        left[i] = level * (0.6f * noise + bass);
        right[i] = level * (0.5f * noise - 0.7f * bass) * 0.8f;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dvq-bitcheck %s\n", DVQ_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: dvq-bitcheck MODULE OUT\n");
        return 2;
    }
    PluginModule module;
    if (!module.load(modulePathArgument(argv[1]))) {
        std::fprintf(stderr, "dvq-bitcheck: %s\n", module.error().c_str());
        return 2;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "dvq-bitcheck: cannot write %s\n", argv[2]);
        return 2;
    }
    const int block = 256, frames = 44100 * 2;
    std::vector<float> left, right, outLeft(frames), outRight(frames);
    testSignal(frames, 7u, left, right);
    for (float rate : {44100.0f, 96000.0f}) {
        for (const Setting& setting : kSettings) {
            AEffect* effect = module.createInstance(host);
            if (!effect) {
                std::fprintf(stderr, "dvq-bitcheck: no instance\n");
                return 2;
            }
            dispatch(effect, effSetProgram, 0, setting.program);
            for (const auto& [index, value] : setting.parameters) effect->setParameter(effect, index, value);
            dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
            dispatch(effect, effSetBlockSize, 0, block);
            dispatch(effect, effMainsChanged, 0, 1);
            for (int done = 0; done < frames; done += block) {
                float* inputs[2] = {&left[done], &right[done]};
                float* outputs[2] = {&outLeft[done], &outRight[done]};
                effect->processReplacing(effect, inputs, outputs, std::min(block, frames - done));
            }
            std::fwrite(outLeft.data(), sizeof(float), frames, out);
            std::fwrite(outRight.data(), sizeof(float), frames, out);
            dispatch(effect, effClose);
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
