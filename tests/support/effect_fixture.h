// One fresh instance of the built module per test, created through its entry
// point with a recording host; its construction calls are cleared away.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "module_under_test.h"
#include "recording_host.h"

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        effect = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(effect, nullptr);
        host.clear();
    }
    void TearDown() override {
        if (effect) dispatch(effect, effClose);
    }

    VstIntPtr request(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return dispatch(effect, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
        return dispatchText(effect, opcode, index, value);
    }
    void set(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    float get(VstInt32 index) { return effect->getParameter(effect, index); }

    // Announces the rate and block size, then switches the effect on.
    void start(float sampleRate = 44100.0f, VstInt32 blockSize = 512) {
        request(effSetSampleRate, 0, 0, nullptr, sampleRate);
        request(effSetBlockSize, 0, blockSize);
        request(effMainsChanged, 0, 1);
    }
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, VstInt32 frames,
                 bool replacing = true) {
        float* inputs[2] = {const_cast<float*>(inLeft), const_cast<float*>(inRight)};
        float* outputs[2] = {outLeft, outRight};
        (replacing ? effect->processReplacing : effect->process)(effect, inputs, outputs, frames);
    }

    struct Stereo {
        std::vector<float> left, right;
        bool operator==(const Stereo& other) const { return left == other.left && right == other.right; }
    };
    // Runs the signal through in blocks of blockFrames with distinct buffers;
    // outputs start filled with prefill.
    Stereo render(const Stereo& input, int blockFrames, float prefill = 0.0f, bool replacing = true) {
        Stereo output{std::vector<float>(input.left.size(), prefill), std::vector<float>(input.left.size(), prefill)};
        for (std::size_t done = 0; done < input.left.size(); done += blockFrames) {
            const int frames = static_cast<int>(std::min<std::size_t>(blockFrames, input.left.size() - done));
            process(&input.left[done], &input.right[done], &output.left[done], &output.right[done], frames,
                    replacing);
        }
        return output;
    }

    RecordingHost host;
    AEffect* effect = nullptr;
};

// A text buffer filled with a marker, to show what a request left untouched.
struct MarkedBuffer {
    MarkedBuffer() { std::memset(bytes, '#', sizeof(bytes)); }
    bool untouched() const {
        for (char c : bytes)
            if (c != '#') return false;
        return true;
    }
    char bytes[256];
};

inline std::string padded(const std::string& name, std::size_t width) {
    return name + std::string(width - name.size(), ' ');
}
