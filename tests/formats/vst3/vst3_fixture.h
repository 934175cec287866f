// The built VST 3 module loaded through our host as a host loads it, and
// renders through it in the same blocks and with the same values at the
// same frames as the VST 2.4 reference, for comparing their output bits.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/parameters.h"
#include "vst2_reference_render.h"
#include "vst3_module.h"

namespace vst3_test {

using namespace vst2_reference;
using namespace vst3;

constexpr ParamID kProgramParam = 103;
constexpr ParamID kMeterIds[] = {100, 101, 102};

inline const Uid kProcessorCid = inlineUid(0x476D4476, 0x51505243, 0x4F4D5052, 0x45535331);
inline const Uid kControllerCid = inlineUid(0x476D4476, 0x51435452, 0x4C434F4D, 0x50525331);

// The state record's layout: tag, version, program, values, names, the
// panel's size; the first version's record ends after the names.
constexpr std::size_t kStateBytes = 292, kVersionAt = 8, kProgramAt = 12, kValuesAt = 16, kNamesAt = 48,
                      kPanelAt = 288, kFirstVersionBytes = 288;

// The module, loaded from its bundle folder once per test program.
inline const Vst3Module& vst3Module() {
    static Vst3Module module;
    if (!module.isLoaded() && !module.load(DVQ_VST3_MODULE_PATH)) {
        std::fprintf(stderr, "cannot load the VST 3 module under test: %s\n", module.error().c_str());
        std::abort();
    }
    return module;
}

// An instance of ours with our host application.
struct Vst3Effect {
    explicit Vst3Effect(Vst3Instance::Connection connection = Vst3Instance::Connection::Direct)
        : instance(vst3Module(), host, &kProcessorCid, connection) {}
    Vst3HostApplication host;
    Vst3Instance instance;
};

// A plug-in value as a normalized one: the same number.
inline ParamValue normalized(float value) { return static_cast<ParamValue>(value); }

inline void addValues(Vst3ParameterChanges& changes, int32 offset, const Values& values) {
    for (int i = 0; i < kParameters; ++i)
        EXPECT_TRUE(changes.add(static_cast<ParamID>(i), offset, normalized(values[i])));
}

// The processor's state with these values (program 0, the factory names).
inline std::string stateWith(const Values& values) {
    Vst3Effect fresh;
    std::string bytes;
    EXPECT_TRUE(fresh.instance.saveComponentState(bytes));
    EXPECT_EQ(bytes.size(), kStateBytes);
    if (bytes.size() != kStateBytes) return bytes;
    for (int i = 0; i < kParameters; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int k = 0; k < 4; ++k) bytes[kValuesAt + 4 * i + k] = static_cast<char>(bits >> (8 * k));
    }
    return bytes;
}

// The VST 3 module in the blocks of the schedule, each change a point at its
// offset. The mono arrangement takes the left channel alone and gives one
// output channel (right stays empty).
inline Stereo renderVst3(const Stereo& input, const Values& start, const Schedule& schedule,
                         StartValues how = StartValues::InFirstBlock, bool mono = false) {
    Vst3Effect effect;
    Vst3Instance& instance = effect.instance;
    Stereo output;
    if (!instance.ok()) {
        ADD_FAILURE() << instance.error();
        return output;
    }
    if (mono && instance.arrange(SpeakerArr::kMono, SpeakerArr::kMono) != kResultOk) {
        ADD_FAILURE() << "the mono arrangement was refused";
        return output;
    }
    if (how == StartValues::BeforeStart && instance.loadComponentState(stateWith(start)) != kResultOk) {
        ADD_FAILURE() << "the state was refused";
        return output;
    }
    output.left.assign(input.frames(), 0.0f);
    if (!mono) output.right.assign(input.frames(), 0.0f);
    if (!instance.activate(schedule.rate, static_cast<int32>(schedule.maxBlock()))) {
        ADD_FAILURE() << "not activated at " << schedule.rate << ": " << instance.error();
        return output;
    }
    std::size_t next = 0;
    Vst3ParameterChanges changes, meters;
    for (std::size_t done = 0, b = 0; done < input.frames(); ++b) {
        const std::size_t end = std::min(input.frames(), done + schedule.blocks[b % schedule.blocks.size()]);
        changes.clear();
        if (b == 0 && how == StartValues::InFirstBlock) addValues(changes, 0, start);
        for (; next < schedule.changes.size() && schedule.changes[next].frame < end; ++next) {
            const Change& change = schedule.changes[next];
            const std::size_t at = std::max(done, change.frame);
            EXPECT_TRUE(changes.add(static_cast<ParamID>(change.index), static_cast<int32>(at - done),
                                    normalized(change.value)));
        }
        float* inPointers[2] = {const_cast<float*>(&input.left[done]), const_cast<float*>(&input.right[done])};
        float* outPointers[2] = {&output.left[done], mono ? nullptr : &output.right[done]};
        const tresult result = instance.process(inPointers, mono ? 1 : 2, outPointers, mono ? 1 : 2,
                                                static_cast<int32>(end - done), &changes, &meters);
        if (result != kResultOk) {
            ADD_FAILURE() << "process failed at frame " << done;
            return output;
        }
        done = end;
    }
    instance.deactivate();
    return output;
}

inline std::vector<ParamValue> normalizedValues(Vst3Instance& instance) {
    std::vector<ParamValue> list;
    for (int i = 0; i < kParameters; ++i) list.push_back(instance.controller->getParamNormalized(static_cast<ParamID>(i)));
    return list;
}

inline std::vector<ParamValue> asNormalized(const Values& values) {
    std::vector<ParamValue> list;
    for (float v : values) list.push_back(normalized(v));
    return list;
}

}  // namespace vst3_test
