// The cases every other format's module is rendered in against the VST 2.4
// module of the same build, bit for bit: every factory program at both rates
// and odd block lengths, the forced channel choices, values changed inside
// blocks and at a block's start, and the mono configuration against a mono
// track. Each takes the format's render:
//   Stereo render(const Stereo& input, const Values& start, const Schedule&,
//                 StartValues how, bool mono)
// where mono gives the left channel alone and right may stay empty.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vst2_reference_render.h"

namespace vst2_reference {

const std::vector<std::uint32_t> kOddBlocks = {1, 7, 333, 5000, 64, 4093};

template <typename Render>
void expectEveryProgramAtBothRatesAndOddBlocks(Render render) {
    for (double rate : {44100.0, 96000.0}) {
        const Stereo input = hotSignal(24000, static_cast<std::uint32_t>(rate) / 100);
        Schedule schedule;
        schedule.rate = rate;
        schedule.blocks = kOddBlocks;
        for (int program = 0; program < dvq::kNumPrograms; ++program) {
            SCOPED_TRACE("rate " + std::to_string(static_cast<int>(rate)) + ", program " + std::to_string(program));
            const Stereo expected = renderVst(input, programValues(program), schedule);
            // Programs 0 and 3 both ways; the others one way each, in turn.
            const bool both = program == 0 || program == 3;
            if (both || program % 2 == 0)
                expectSameBits(render(input, programValues(program), schedule, StartValues::BeforeStart, false),
                               expected);
            if (both || program % 2 == 1)
                expectSameBits(render(input, programValues(program), schedule, StartValues::InFirstBlock, false),
                               expected);
        }
    }
}

// "Chan Mode" Force with each "Chan Select", set before processing starts
// either way: values in the first block count as values set before resume.
template <typename Render>
void expectForcedChannelsAsSetBeforeResume(Render render) {
    const Stereo input = hotSignal(20000, 41);
    Schedule schedule;
    schedule.blocks = {333, 7, 5000};
    const struct {
        const char* name;
        float select;
        bool leftOnly, rightOnly;
    } cases[] = {{"Stereo", 0.0f, false, false}, {"Left", 0.5f, true, false}, {"Right", 1.0f, false, true}};
    for (const auto& c : cases) {
        for (int program : {2, 4}) {
            SCOPED_TRACE(std::string("Force ") + c.name + ", program " + std::to_string(program));
            Values values = programValues(program);
            values[kChanMode] = 0.0f;
            values[kChanSelect] = c.select;
            const Stereo expected = renderVst(input, values, schedule);
            if (c.leftOnly || c.rightOnly) {
                ASSERT_EQ(firstDifference(expected.left, expected.right), -1) << "one channel feeds both";
            }
            for (StartValues how : {StartValues::BeforeStart, StartValues::InFirstBlock})
                expectSameBits(render(input, values, schedule, how, false), expected);
        }
    }
}

// Values changed at offsets inside blocks: the VST 2.4 module gets
// setParameter between two blocks cut at the same frames. Changes at the
// first frame of a block, several at one frame, switches and the channel
// values (which wait for the next start there too). how: as the format's
// render usually receives its starting values.
template <typename Render>
void expectChangesInsideBlocksAsBlocksCutThere(Render render, StartValues how) {
    const Stereo input = hotSignal(30000, 5);
    const Values four = programValues(4);
    std::vector<Change> changes = {
        {1, 0, 0.3f},           {700, 0, 0.8f},         {700, 1, 0.4f},      {1333, kBoost, 1.0f},
        {2500, kCompLimit, 1.0f}, {5001, 0, 0.1f}, {5340, 4, 0.0f},     {9001, 5, 1.0f},
        {12000, kChanMode, 0.0f}, {12000, kChanSelect, 1.0f},      {15517, kCompLimit, 0.0f},
        {20000, 1, 0.0f},       {29999, 0, 1.0f},
    };
    // Then a whole program at one frame, every value changed.
    for (int i = 0; i < kParameters; ++i) changes.push_back({17017, i, four[i]});
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    for (const std::vector<std::uint32_t>& blocks :
         {std::vector<std::uint32_t>{5000}, std::vector<std::uint32_t>{333, 7}, kOddBlocks}) {
        SCOPED_TRACE("first block of " + std::to_string(blocks[0]));
        Schedule schedule;
        schedule.blocks = blocks;
        schedule.changes = changes;
        const Stereo expected = renderVst(input, programValues(1), schedule);
        Schedule unchanged = schedule;
        unchanged.changes.clear();
        ASSERT_NE(firstDifference(expected.left, renderVst(input, programValues(1), unchanged).left), -1);
        expectSameBits(render(input, programValues(1), schedule, how, false), expected);
    }
}

// A change at a block's first frame is setParameter between blocks.
template <typename Render>
void expectAChangeAtABlocksStartAsBetweenBlocks(Render render, StartValues how) {
    const Stereo input = hotSignal(8192, 17);
    Schedule schedule;
    schedule.blocks = {512};
    for (const auto& [from, to] : {std::pair<int, int>{0, 4}, {4, 1}, {3, 2}}) {
        SCOPED_TRACE("program " + std::to_string(from) + " to " + std::to_string(to));
        schedule.changes.clear();
        for (int i = 0; i < kParameters; ++i) schedule.changes.push_back({1024, i, programValues(to)[i]});
        expectSameBits(render(input, programValues(from), schedule, how, false),
                       renderVst(input, programValues(from), schedule));
    }
}

// The mono configuration analyses its one channel once, as the VST 2.4
// module with only its first input connected does ("Auto"). oneOutput: the
// configuration must give one output channel; otherwise a second one, if
// the module gives it, must carry the same.
template <typename Render>
void expectMonoAsAMonoTrack(Render render, bool oneOutput) {
    for (double rate : {44100.0, 96000.0}) {
        const Stereo input = hotSignal(20000, 23);
        Schedule schedule;
        schedule.rate = rate;
        schedule.blocks = kOddBlocks;
        for (int program : {0, 2, 3, 4}) {
            SCOPED_TRACE("rate " + std::to_string(static_cast<int>(rate)) + ", program " + std::to_string(program));
            const Stereo expected = renderVst(input, programValues(program), schedule, true);
            ASSERT_EQ(firstDifference(expected.left, expected.right), -1) << "the mono case sends one channel to both";
            for (StartValues how : {StartValues::BeforeStart, StartValues::InFirstBlock}) {
                const Stereo mono = render(input, programValues(program), schedule, how, true);
                EXPECT_EQ(firstDifference(mono.left, expected.left), -1);
                if (oneOutput) {
                    EXPECT_TRUE(mono.right.empty()) << "one output channel";
                } else if (!mono.right.empty()) {
                    EXPECT_EQ(firstDifference(mono.right, expected.right), -1);
                }
            }
        }
    }
}

}  // namespace vst2_reference
