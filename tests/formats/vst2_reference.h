// The VST 2.4 module of the same build driven as the reference the other
// formats' renders are compared with, bit for bit.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "plugin/program_bank.h"
#include "render_fixture.h"

using Values = std::array<float, 8>;  // the eight parameters in table order

inline Values programValues(int program) {
    Values values;
    for (int i = 0; i < 8; ++i) values[i] = dvq::FactoryPresets[program][i];
    return values;
}

// The VST 2.4 module with values set one by one after program 0, in blocks
// of 512 (the last one padded), as renderDirectly drives it; switchTo, when
// given, is set after the first block.
inline Audio renderVst(const Audio& input, const Values& values, const Values* switchTo = nullptr) {
    RecordingHost host;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(input.rate));
    dispatch(effect, effSetBlockSize, 0, 512);
    for (int i = 0; i < 8; ++i) effect->setParameter(effect, i, values[i]);
    dispatch(effect, effMainsChanged, 0, 1);
    const std::size_t frames = input.frames();
    Audio output{2, input.rate, std::vector<float>(input.samples.size())};
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    for (std::size_t done = 0; done < frames; done += 512) {
        for (std::size_t f = 0; f < 512; ++f) {
            const bool inside = done + f < frames;
            left[f] = inside ? input.samples[(done + f) * 2] : 0.0f;
            right[f] = inside ? input.samples[(done + f) * 2 + 1] : 0.0f;
        }
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, inputs, outputs, 512);
        if (done == 0 && switchTo)
            for (int i = 0; i < 8; ++i) effect->setParameter(effect, i, (*switchTo)[i]);
        for (std::size_t f = 0; f < 512 && done + f < frames; ++f) {
            output.samples[(done + f) * 2] = outLeft[f];
            output.samples[(done + f) * 2 + 1] = outRight[f];
        }
    }
    dispatch(effect, effClose);
    return output;
}

// The first sample whose bits differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}
