// Every format's built module behind one render: the VST 2.4 module through
// its AEffect, the LV2 module through lv2_descriptor, the CLAP module through
// clap_entry and the VST 3 module through its factory, each driven as a host
// of that format drives it, in the same blocks, with the same values at the
// same frames, processing stopped and started again at the same frames.
//
//   Rendered render(Format, const Stereo& input, const Values& start, const Drive&)
//
// A value point is a plug-in value (0..1, given to each format as its own
// value of that reading) or the format's own value (CLAP units, a VST 3
// normalized value); VST 2.4 and LV2 take the plug-in value either way.
#pragma once

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

#include "clap_fixture.h"
#include "lv2_host.h"
#include "vst3_fixture.h"

namespace conformance {

using namespace vst2_reference;
using dvq::kNoiseGate;
using dvq::kStereoLink;

enum class Format { Vst2, Lv2, Clap, Vst3 };

inline const char* formatName(Format format) {
    switch (format) {
        case Format::Vst2: return "Vst2";
        case Format::Lv2: return "Lv2";
        case Format::Clap: return "Clap";
        case Format::Vst3: return "Vst3";
    }
    return "?";
}

// A point's index that loads a whole factory program (value: its number):
// VST 3's program-change parameter, every value of the program elsewhere.
constexpr int kProgramPoint = -1;

struct Point {
    std::size_t frame;
    int index;
    double value;
    bool native = false;  // the format's own value, not the plug-in's
};

// Where the output goes.
enum class Buffers {
    Separate,
    InPlace,  // each output channel is its input channel's buffer
};

struct Drive {
    double rate = 44100.0;
    std::vector<std::uint32_t> blocks = {512};  // cycled; cut at restarts and at the signal's end
    std::uint32_t announcedMax = 0;             // the maximum block told to the module; 0: the longest block
    std::vector<Point> points;                  // in frame order
    std::vector<std::size_t> restarts;          // processing stops and starts again before these frames
    StartValues how = StartValues::BeforeStart;
    bool mono = false;  // VST 2.4: input pin 0 alone; CLAP: the mono port configuration; VST 3: mono buses
    Buffers buffers = Buffers::Separate;
    std::string state;  // CLAP and VST 3: a saved state loaded after the start values, before activation

    std::uint32_t longest() const { return *std::max_element(blocks.begin(), blocks.end()); }
    std::uint32_t announced() const { return announcedMax ? announcedMax : longest(); }
};

struct Rendered {
    Stereo audio;
    bool stateAccepted = true;
};

// The blocks of a run: each cycled length, cut at the restarts.
struct Block {
    std::size_t begin, end;
    bool restartBefore;
};
inline std::vector<Block> blocksOf(const Drive& run, std::size_t frames) {
    std::vector<Block> list;
    std::size_t r = 0;
    for (std::size_t done = 0, b = 0; done < frames; ++b) {
        std::size_t end = std::min(frames, done + run.blocks[b % run.blocks.size()]);
        bool restart = false;
        while (r < run.restarts.size() && run.restarts[r] <= done) {
            restart = restart || run.restarts[r] == done;
            ++r;
        }
        if (r < run.restarts.size() && run.restarts[r] < end) end = run.restarts[r];
        list.push_back({done, end, restart && done > 0});
        done = end;
    }
    return list;
}

// Every plug-in value a point stands for, as (index, value).
inline std::vector<std::pair<int, float>> pluginValues(const Point& point) {
    if (point.index == kProgramPoint) {
        std::vector<std::pair<int, float>> all;
        const Values program = programValues(static_cast<int>(point.value));
        for (int i = 0; i < kParameters; ++i) all.push_back({i, program[i]});
        return all;
    }
    return {{point.index, static_cast<float>(point.value)}};
}

inline std::vector<float> channelOf(const std::vector<float>& samples, const Block& block) {
    return std::vector<float>(samples.begin() + block.begin, samples.begin() + block.end);
}

// One block's stereo buffers as a host hands them over: a copy of the input,
// outputs of their own or, in place, the input's buffers again.
struct BlockBuffers {
    BlockBuffers(const Stereo& input, const Block& block, bool inPlace)
        : left(channelOf(input.left, block)), right(channelOf(input.right, block)),
          outLeft(block.end - block.begin), outRight(block.end - block.begin) {
        if (inPlace) out[0] = left.data(), out[1] = right.data();
    }
    // The block's output into the whole render's, channels as given.
    void copyTo(Stereo& output, const Block& block, int channels) const {
        std::copy(out[0], out[0] + (block.end - block.begin), output.left.begin() + block.begin);
        if (channels > 1) std::copy(out[1], out[1] + (block.end - block.begin), output.right.begin() + block.begin);
    }
    std::vector<float> left, right, outLeft, outRight;
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
};

// ---- VST 2.4: setParameter between pieces cut at the points; a restart
// is effStopProcess, effMainsChanged 0, the values at that frame, then
// effMainsChanged 1 and effStartProcess. The points at frame 0 are set
// before the first resume in the same way.
inline Rendered renderVst2(const Stereo& input, const Values& start, const Drive& run) {
    RecordingHost host;
    if (run.mono) host.pinAnswers[0][1] = 1;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    Rendered result;
    Stereo& output = result.audio;
    output = {std::vector<float>(input.frames()), std::vector<float>(input.frames())};
    if (!effect) {
        ADD_FAILURE() << "no VST 2.4 instance";
        return result;
    }
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(run.rate));
    dispatch(effect, effSetBlockSize, 0, static_cast<VstIntPtr>(run.announced()));
    for (int i = 0; i < kParameters; ++i) effect->setParameter(effect, i, start[i]);
    // The points at a start's frame are set before the resume.
    std::size_t next = 0;
    auto setUpTo = [&](std::size_t frame) {
        for (; next < run.points.size() && run.points[next].frame <= frame; ++next)
            for (const auto& [index, value] : pluginValues(run.points[next])) effect->setParameter(effect, index, value);
    };
    setUpTo(0);
    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effStartProcess);
    auto piece = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        const Block block{from, to, false};
        std::vector<float> left = channelOf(input.left, block);
        std::vector<float> right = channelOf(run.mono ? input.left : input.right, block);
        std::vector<float> outLeft(to - from), outRight(to - from);
        float* ins[2] = {left.data(), right.data()};
        float* outs[2] = {outLeft.data(), outRight.data()};
        if (run.buffers == Buffers::InPlace) outs[0] = left.data(), outs[1] = right.data();
        effect->processReplacing(effect, ins, outs, static_cast<VstInt32>(to - from));
        std::copy(outs[0], outs[0] + (to - from), output.left.begin() + from);
        std::copy(outs[1], outs[1] + (to - from), output.right.begin() + from);
    };
    for (const Block& block : blocksOf(run, input.frames())) {
        if (block.restartBefore) {
            dispatch(effect, effStopProcess);
            dispatch(effect, effMainsChanged, 0, 0);
            setUpTo(block.begin);
            dispatch(effect, effMainsChanged, 0, 1);
            dispatch(effect, effStartProcess);
        }
        std::size_t at = block.begin;
        for (; next < run.points.size() && run.points[next].frame < block.end; ++next) {
            const std::size_t frame = std::max(at, run.points[next].frame);
            piece(at, frame);
            at = frame;
            for (const auto& [index, value] : pluginValues(run.points[next])) effect->setParameter(effect, index, value);
        }
        piece(at, block.end);
    }
    dispatch(effect, effStopProcess);
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
    return result;
}

// ---- LV2: control ports change between runs only, so a point cuts the
// run there, as a host delivering a timed change does. A restart is
// deactivate and activate; the values at its frame are written after
// activate, before the first run.
enum : std::uint32_t { kLv2InLeft, kLv2InRight, kLv2OutLeft, kLv2OutRight, kLv2FirstControl, kLv2FirstMeter = 12 };
constexpr std::uint32_t kLv2Meters = 3;


// Each run's meter port values, in port order.
using Lv2MeterReads = std::vector<std::array<float, kLv2Meters>>;

inline Rendered renderLv2(const Stereo& input, const Values& start, const Drive& run, Lv2MeterReads* meterReads = nullptr) {
    Rendered result;
    Stereo& output = result.audio;
    if (run.mono) {
        ADD_FAILURE() << "LV2 has no mono configuration";
        return result;
    }
    const LV2_Descriptor* descriptor = lv2Descriptor();
    if (!descriptor) {
        ADD_FAILURE() << "no LV2 descriptor: " << dlerror();
        return result;
    }
    const Lv2HostFeatures features(static_cast<std::int32_t>(run.announced()));
    LV2_Handle instance = descriptor->instantiate(descriptor, run.rate, DVQ_LV2_BUNDLE_DIR, features.list());
    if (!instance) {
        ADD_FAILURE() << "no LV2 instance at " << run.rate;
        return result;
    }
    output = {std::vector<float>(input.frames()), std::vector<float>(input.frames())};
    Values controls;
    for (int i = 0; i < kParameters; ++i) controls[i] = dvq::parameterInfo(i).defaultValue;
    if (run.how == StartValues::BeforeStart) controls = start;
    std::array<float, kLv2Meters> meters{};
    for (std::uint32_t i = 0; i < kParameters; ++i) descriptor->connect_port(instance, kLv2FirstControl + i, &controls[i]);
    for (std::uint32_t i = 0; i < kLv2Meters; ++i) descriptor->connect_port(instance, kLv2FirstMeter + i, &meters[i]);
    descriptor->activate(instance);
    if (run.how == StartValues::InFirstBlock) controls = start;
    auto piece = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        const Block block{from, to, false};
        std::vector<float> left = channelOf(input.left, block), right = channelOf(input.right, block);
        std::vector<float> outLeft(to - from), outRight(to - from);
        float* outs[2] = {outLeft.data(), outRight.data()};
        if (run.buffers == Buffers::InPlace) outs[0] = left.data(), outs[1] = right.data();
        descriptor->connect_port(instance, kLv2InLeft, left.data());
        descriptor->connect_port(instance, kLv2InRight, right.data());
        descriptor->connect_port(instance, kLv2OutLeft, outs[0]);
        descriptor->connect_port(instance, kLv2OutRight, outs[1]);
        descriptor->run(instance, static_cast<std::uint32_t>(to - from));
        std::copy(outs[0], outs[0] + (to - from), output.left.begin() + from);
        std::copy(outs[1], outs[1] + (to - from), output.right.begin() + from);
        if (meterReads) meterReads->push_back(meters);
    };
    std::size_t next = 0;
    for (const Block& block : blocksOf(run, input.frames())) {
        if (block.restartBefore) {
            descriptor->deactivate(instance);
            descriptor->activate(instance);
        }
        std::size_t at = block.begin;
        for (; next < run.points.size() && run.points[next].frame < block.end; ++next) {
            const std::size_t frame = std::max(at, run.points[next].frame);
            piece(at, frame);
            at = frame;
            for (const auto& [index, value] : pluginValues(run.points[next])) controls[index] = value;
        }
        piece(at, block.end);
    }
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    return result;
}

// ---- CLAP: each point an event at its offset; a restart is
// stop_processing and start_processing. Blocks past the announced maximum
// are handed to the plug-in's process directly (our host refuses them).
inline double clapPointValue(int index, const Point& point) {
    return point.native ? point.value : clap_test::clapValue(index, static_cast<float>(point.value));
}

inline void addClapPoint(ClapEventList& events, std::uint32_t time, const Point& point) {
    if (point.index == kProgramPoint) {
        const Values program = programValues(static_cast<int>(point.value));
        clap_test::addValues(events, time, program);
        return;
    }
    events.addParamValue(time, static_cast<clap_id>(point.index), clapPointValue(point.index, point));
}

inline clap_process_status processClapDirectly(ClapInstance& instance, float* const* ins, std::uint32_t inChannels,
                                               float* const* outs, std::uint32_t outChannels, std::uint32_t frames,
                                               const ClapEventList& events) {
    if (!instance.processing() && !instance.startProcessing()) return CLAP_PROCESS_ERROR;
    clap_audio_buffer in{}, out{};
    in.data32 = const_cast<float**>(ins);
    in.channel_count = inChannels;
    out.data32 = const_cast<float**>(outs);
    out.channel_count = outChannels;
    ClapEventSink sink;
    clap_process block{};
    block.frames_count = frames;
    block.steady_time = -1;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = events.list();
    block.out_events = sink.list();
    return instance.plugin()->process(instance.plugin(), &block);
}

inline Rendered renderClap(const Stereo& input, const Values& start, const Drive& run) {
    ClapHost host;
    ClapInstance instance(clap_test::clapModule(), host, clap_test::kPluginId);
    Rendered result;
    Stereo& output = result.audio;
    if (!instance.ok()) {
        ADD_FAILURE() << instance.error();
        return result;
    }
    if (run.mono && !(instance.audioPortsConfig &&
                      instance.audioPortsConfig->select(instance.plugin(), clap_test::kMonoConfig))) {
        ADD_FAILURE() << "the mono configuration was not selected";
        return result;
    }
    if (run.how == StartValues::BeforeStart) clap_test::setValues(instance, start);
    if (!run.state.empty()) result.stateAccepted = instance.loadState(run.state);
    const std::vector<clap_audio_port_info> ins = instance.ports(true), outs = instance.ports(false);
    if (ins.empty() || outs.empty()) {
        ADD_FAILURE() << "no main ports";
        return result;
    }
    const std::uint32_t inChannels = std::min<std::uint32_t>(ins[0].channel_count, 2);
    const std::uint32_t outChannels = std::min<std::uint32_t>(outs[0].channel_count, 2);
    output.left.assign(input.frames(), 0.0f);
    if (outChannels > 1) output.right.assign(input.frames(), 0.0f);
    if (!instance.activate(run.rate, 1, run.announced())) {
        ADD_FAILURE() << "not activated at " << run.rate;
        return result;
    }
    std::size_t next = 0;
    bool first = true;
    ClapEventList events;
    for (const Block& block : blocksOf(run, input.frames())) {
        if (block.restartBefore) {
            instance.stopProcessing();
            if (!instance.startProcessing()) {
                ADD_FAILURE() << "processing did not start again at frame " << block.begin;
                return result;
            }
        }
        events.clear();
        if (first && run.how == StartValues::InFirstBlock) clap_test::addValues(events, 0, start);
        first = false;
        for (; next < run.points.size() && run.points[next].frame < block.end; ++next)
            addClapPoint(events, static_cast<std::uint32_t>(std::max(block.begin, run.points[next].frame) - block.begin),
                         run.points[next]);
        const std::size_t n = block.end - block.begin;
        BlockBuffers buffers(input, block, run.buffers == Buffers::InPlace);
        float* const* inPointers = buffers.in;
        float* const* outPointers = buffers.out;
        const clap_process_status status =
            n > run.announced()
                ? processClapDirectly(instance, inPointers, inChannels, outPointers, outChannels,
                                      static_cast<std::uint32_t>(n), events)
                : instance.process(inPointers, inChannels, outPointers, outChannels, static_cast<std::uint32_t>(n),
                                   &events);
        if (status == CLAP_PROCESS_ERROR) {
            ADD_FAILURE() << "process failed at frame " << block.begin;
            return result;
        }
        buffers.copyTo(output, block, static_cast<int>(outChannels));
    }
    return result;
}

// ---- VST 3: each point a point at its offset in the block's changes; a
// restart is setProcessing(false) and setProcessing(true). A maximum below
// the longest block is told through a second setupProcessing (our host
// keeps room for the longest).
inline bool addVst3Point(Vst3ParameterChanges& changes, std::int32_t offset, const Point& point) {
    if (point.index == kProgramPoint)
        return changes.add(vst3_test::kProgramParam, offset, point.value / (dvq::kNumPrograms - 1));
    return changes.add(static_cast<vst3::ParamID>(point.index), offset, point.value);
}

inline Rendered renderVst3(const Stereo& input, const Values& start, const Drive& run) {
    vst3_test::Vst3Effect effect;
    Vst3Instance& instance = effect.instance;
    Rendered result;
    Stereo& output = result.audio;
    if (!instance.ok()) {
        ADD_FAILURE() << instance.error();
        return result;
    }
    if (run.mono && instance.arrange(vst3::SpeakerArr::kMono, vst3::SpeakerArr::kMono) != vst3::kResultOk) {
        ADD_FAILURE() << "the mono arrangement was refused";
        return result;
    }
    if (run.how == StartValues::BeforeStart &&
        instance.loadComponentState(vst3_test::stateWith(start)) != vst3::kResultOk) {
        ADD_FAILURE() << "the state was refused";
        return result;
    }
    if (!run.state.empty()) result.stateAccepted = instance.loadComponentState(run.state) == vst3::kResultOk;
    output.left.assign(input.frames(), 0.0f);
    if (!run.mono) output.right.assign(input.frames(), 0.0f);
    if (!instance.activate(run.rate, static_cast<vst3::int32>(run.longest()))) {
        ADD_FAILURE() << "not activated at " << run.rate << ": " << instance.error();
        return result;
    }
    if (run.announced() < run.longest()) {
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, static_cast<vst3::int32>(run.announced()),
                                       run.rate};
        if (instance.processor->setupProcessing(setup) != vst3::kResultOk || instance.component->setActive(1) != vst3::kResultOk) {
            ADD_FAILURE() << "the smaller maximum was refused";
            return result;
        }
        instance.processor->setProcessing(1);
    }
    std::size_t next = 0;
    bool first = true;
    Vst3ParameterChanges changes, meters;
    for (const Block& block : blocksOf(run, input.frames())) {
        if (block.restartBefore) {
            instance.processor->setProcessing(0);
            instance.processor->setProcessing(1);
        }
        changes.clear();
        if (first && run.how == StartValues::InFirstBlock) vst3_test::addValues(changes, 0, start);
        first = false;
        for (; next < run.points.size() && run.points[next].frame < block.end; ++next)
            EXPECT_TRUE(addVst3Point(changes, static_cast<std::int32_t>(std::max(block.begin, run.points[next].frame) - block.begin),
                                     run.points[next]));
        const std::size_t n = block.end - block.begin;
        BlockBuffers buffers(input, block, run.buffers == Buffers::InPlace);
        float* const* inPointers = buffers.in;
        float* const* outPointers = buffers.out;
        const int channels = run.mono ? 1 : 2;
        if (instance.process(inPointers, channels, outPointers, channels, static_cast<vst3::int32>(n), &changes,
                             &meters) != vst3::kResultOk) {
            ADD_FAILURE() << "process failed at frame " << block.begin;
            return result;
        }
        buffers.copyTo(output, block, channels);
    }
    instance.deactivate();
    return result;
}

inline Rendered render(Format format, const Stereo& input, const Values& start, const Drive& run) {
    switch (format) {
        case Format::Vst2: return renderVst2(input, start, run);
        case Format::Lv2: return renderLv2(input, start, run);
        case Format::Clap: return renderClap(input, start, run);
        case Format::Vst3: return renderVst3(input, start, run);
    }
    return {};
}

// A schedule of plug-in value changes as a run's points.
inline Drive runOf(const Schedule& schedule, StartValues how, bool mono = false) {
    Drive run;
    run.rate = schedule.rate;
    run.blocks = schedule.blocks;
    run.how = how;
    run.mono = mono;
    for (const Change& change : schedule.changes) run.points.push_back({change.frame, change.index, change.value});
    return run;
}

}  // namespace conformance
