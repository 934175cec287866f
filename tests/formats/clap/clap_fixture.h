// The built CLAP module loaded through our host as a host loads it, and the
// VST 2.4 module of the same build driven with the same values at the same
// frames, for comparing their output bits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clap_module.h"
#include "vst2_reference_render.h"
#include "module_under_test.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"
#include "recording_host.h"
#include "test_signals.h"

namespace clap_test {

using namespace vst2_reference;

constexpr const char* kPluginId = "net.gmk-5804-dvq.compressor";
constexpr int kParameters = 8;
constexpr clap_id kStereoConfig = 0, kMonoConfig = 1;

// The module, loaded once per test program.
inline const ClapModule& clapModule() {
    static ClapModule module;
    if (!module.isLoaded() && !module.load(DVQ_CLAP_MODULE_PATH)) {
        std::fprintf(stderr, "cannot load the CLAP module under test: %s\n", module.error().c_str());
        std::abort();
    }
    return module;
}

// The CLAP value of a 0..1 value: itself for a continuous parameter, the
// index of its reading for a switch or selector (CLAP's stepped values are
// whole numbers). Values here are readings' own values.
inline double clapValue(int index, float value) {
    const dvq::ParameterInfo& info = dvq::parameterInfo(index);
    if (info.kind == dvq::ParameterKind::Continuous) return value;
    const long reading = std::lround(value * static_cast<float>(info.readingCount - 1));
    EXPECT_EQ(dvq::readingValue(info, static_cast<int>(reading)), value) << info.name << " takes readings only here";
    return static_cast<double>(reading);
}

// Events setting every value at one frame.
inline void addValues(ClapEventList& events, std::uint32_t time, const Values& values) {
    for (int i = 0; i < kParameters; ++i) events.addParamValue(time, static_cast<clap_id>(i), clapValue(i, values[i]));
}

// The CLAP module in the blocks of the schedule, each change an event at
// its offset. The mono configuration takes the left channel alone and
// gives its output port's channels (right stays empty for one channel).
inline Stereo renderClap(const Stereo& input, const Values& start, const Schedule& schedule,
                         StartValues how = StartValues::BeforeStart, clap_id config = kStereoConfig) {
    ClapHost host;
    ClapInstance instance(clapModule(), host, kPluginId);
    Stereo output;
    if (!instance.ok()) {
        ADD_FAILURE() << instance.error();
        return output;
    }
    if (config != kStereoConfig &&
        !(instance.audioPortsConfig && instance.audioPortsConfig->select(instance.plugin(), config))) {
        ADD_FAILURE() << "configuration " << config << " not selected";
        return output;
    }
    if (how == StartValues::BeforeStart) {
        ClapEventList events;
        addValues(events, 0, start);
        instance.flush(events);
    }
    const std::vector<clap_audio_port_info> ins = instance.ports(true), outs = instance.ports(false);
    if (ins.empty() || outs.empty()) {
        ADD_FAILURE() << "no main ports";
        return output;
    }
    const std::uint32_t inChannels = ins[0].channel_count, outChannels = outs[0].channel_count;
    output.left.assign(input.frames(), 0.0f);
    if (outChannels > 1) output.right.assign(input.frames(), 0.0f);
    if (!instance.activate(schedule.rate, 1, schedule.maxBlock())) {
        ADD_FAILURE() << "not activated at " << schedule.rate;
        return output;
    }
    std::size_t next = 0;
    ClapEventList events;
    for (std::size_t done = 0, b = 0; done < input.frames(); ++b) {
        const std::size_t end = std::min(input.frames(), done + schedule.blocks[b % schedule.blocks.size()]);
        events.clear();
        if (b == 0 && how == StartValues::InFirstBlock) addValues(events, 0, start);
        for (; next < schedule.changes.size() && schedule.changes[next].frame < end; ++next) {
            const Change& change = schedule.changes[next];
            const std::size_t at = std::max(done, change.frame);
            events.addParamValue(static_cast<std::uint32_t>(at - done), static_cast<clap_id>(change.index),
                                 clapValue(change.index, change.value));
        }
        float* inPointers[2] = {const_cast<float*>(&input.left[done]), const_cast<float*>(&input.right[done])};
        float* outPointers[2] = {&output.left[done], outChannels > 1 ? &output.right[done] : nullptr};
        const clap_process_status status = instance.process(inPointers, std::min<std::uint32_t>(inChannels, 2),
                                                            outPointers, std::min<std::uint32_t>(outChannels, 2),
                                                            static_cast<std::uint32_t>(end - done), &events);
        if (status == CLAP_PROCESS_ERROR) {
            ADD_FAILURE() << "process failed at frame " << done;
            return output;
        }
        done = end;
    }
    return output;
}

// Every parameter's value as the instance answers.
inline std::vector<double> paramValues(const ClapInstance& instance) {
    std::vector<double> values;
    for (int i = 0; i < kParameters; ++i) {
        double value = -1.0;
        EXPECT_TRUE(instance.paramValue(static_cast<clap_id>(i), value)) << i;
        values.push_back(value);
    }
    return values;
}

// The values as the instance answers them.
inline std::vector<double> asClapValues(const Values& values) {
    std::vector<double> list;
    for (int i = 0; i < kParameters; ++i) list.push_back(clapValue(i, values[i]));
    return list;
}

inline void setValues(ClapInstance& instance, const Values& values) {
    ClapEventList events;
    addValues(events, 0, values);
    instance.flush(events);
}

}  // namespace clap_test
