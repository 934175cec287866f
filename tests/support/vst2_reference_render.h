// The VST 2.4 module of this build driven with values set at given frames,
// the reference other formats' renders are compared with bit for bit, and
// the signals and schedules those comparisons share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_records.h"
#include "module_under_test.h"
#include "plugin/program_bank.h"
#include "recording_host.h"
#include "test_signals.h"

namespace vst2_reference {

constexpr int kParameters = dvq::kNumParameters;
using dvq::kBoost;
using dvq::kChanMode;
using dvq::kChanSelect;
using dvq::kCompLimit;

using Values = std::array<float, kParameters>;  // in parameter order

inline Values programValues(int program) {
    Values values;
    for (int i = 0; i < kParameters; ++i) values[i] = dvq::FactoryPresets[program][i];
    return values;
}

// A factory program's name without its filling spaces.
inline std::string programName(int program) {
    std::string name(dvq::FactoryProgramNames + program * dvq::kFactoryNameWidth, dvq::kFactoryNameWidth);
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

struct Stereo {
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

// Programme material driven past full scale now and then.
inline Stereo hotSignal(std::size_t frames, std::uint32_t seed) {
    Stereo signal{programmeSignal(frames, seed), programmeSignal(frames, seed + 31)};
    for (auto* channel : {&signal.left, &signal.right})
        for (float& s : *channel) s *= 1.5f;
    return signal;
}

// The first sample whose bits differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

inline void expectSameBits(const Stereo& output, const Stereo& vst) {
    EXPECT_EQ(firstDifference(output.left, vst.left), -1) << "left";
    EXPECT_EQ(firstDifference(output.right, vst.right), -1) << "right";
}

// A value set at a frame of the whole render.
struct Change {
    std::size_t frame;
    int index;
    float value;
};

// How a render is cut into blocks and where values change.
struct Schedule {
    double rate = 44100.0;
    std::vector<std::uint32_t> blocks = {512};  // cycled; the last block is cut to the signal's end
    std::vector<Change> changes;                // in frame order
    std::uint32_t maxBlock() const { return *std::max_element(blocks.begin(), blocks.end()); }
};

// How another format's instance receives the starting values.
enum class StartValues {
    BeforeStart,   // the format's own way before activation (CLAP's params flush, VST 3's setState)
    InFirstBlock,  // value changes at the first block's first frame
};

// The VST 2.4 module of this build: starting values set before resume, each
// block cut again at the changes, setParameter between the pieces. With
// monoInput only input pin 0 is connected, as for a mono track.
inline Stereo renderVst(const Stereo& input, const Values& start, const Schedule& schedule, bool monoInput = false) {
    RecordingHost host;
    if (monoInput) host.pinAnswers[0][1] = 1;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    Stereo output{std::vector<float>(input.frames()), std::vector<float>(input.frames())};
    if (!effect) {
        ADD_FAILURE() << "no VST 2.4 instance";
        return output;
    }
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(schedule.rate));
    dispatch(effect, effSetBlockSize, 0, static_cast<VstIntPtr>(schedule.maxBlock()));
    for (int i = 0; i < kParameters; ++i) effect->setParameter(effect, i, start[i]);
    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effStartProcess);
    std::size_t next = 0;
    auto processUpTo = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        std::vector<float> right = monoInput ? std::vector<float>(input.left.begin() + from, input.left.begin() + to)
                                             : std::vector<float>(input.right.begin() + from, input.right.begin() + to);
        float* ins[2] = {const_cast<float*>(&input.left[from]), right.data()};
        float* outs[2] = {&output.left[from], &output.right[from]};
        effect->processReplacing(effect, ins, outs, static_cast<VstInt32>(to - from));
    };
    for (std::size_t done = 0, b = 0; done < input.frames(); ++b) {
        const std::size_t end = std::min(input.frames(), done + schedule.blocks[b % schedule.blocks.size()]);
        std::size_t at = done;
        for (; next < schedule.changes.size() && schedule.changes[next].frame < end; ++next) {
            const Change& change = schedule.changes[next];
            processUpTo(at, std::max(at, change.frame));
            at = std::max(at, change.frame);
            effect->setParameter(effect, change.index, change.value);
        }
        processUpTo(at, end);
        done = end;
    }
    dispatch(effect, effStopProcess);
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
    return output;
}

}  // namespace vst2_reference
