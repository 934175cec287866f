// The VST 3 module's sound against the VST 2.4 module of the same build,
// bit for bit: every factory program at both rates and odd block lengths,
// the forced channel choices, values changed by points inside blocks, the
// program-change parameter, and the mono arrangement against a mono
// track's VST 2.4 case.
#include "vst3_fixture.h"

namespace vst3_test {
namespace {

const std::vector<std::uint32_t> kOddBlocks = {1, 7, 333, 5000, 64, 4093};

void expectSameBits(const Stereo& vst3, const Stereo& vst) {
    EXPECT_EQ(firstDifference(vst3.left, vst.left), -1) << "left";
    EXPECT_EQ(firstDifference(vst3.right, vst.right), -1) << "right";
}

TEST(Vst3Render, EveryProgramAtBothRatesAndOddBlocksGivesTheVst2Bits) {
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
                expectSameBits(renderVst3(input, programValues(program), schedule, StartValues::FromState), expected);
            if (both || program % 2 == 1)
                expectSameBits(renderVst3(input, programValues(program), schedule, StartValues::InFirstBlock), expected);
        }
    }
}

// "Chan Mode" Force with each "Chan Select", set before processing starts
// either way: the first block's points count as values set before resume.
TEST(Vst3Render, ForcedChannelsGiveTheVst2BitsOfValuesSetBeforeResume) {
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
            for (StartValues how : {StartValues::FromState, StartValues::InFirstBlock})
                expectSameBits(renderVst3(input, values, schedule, how), expected);
        }
    }
}

// Values changed by points at offsets inside blocks: the VST 2.4 module
// gets setParameter between two blocks cut at the same frames. Changes at
// the first frame of a block, several at one frame, switches and the
// channel values (which wait for the next start there too).
TEST(Vst3Render, PointsInsideBlocksGiveTheVst2BitsOfBlocksCutThere) {
    const Stereo input = hotSignal(30000, 5);
    const Values four = programValues(4);
    std::vector<Change> changes = {
        {1, 0, 0.3f},       {700, 0, 0.8f},      {700, 1, 0.4f},     {1333, kBoost, 1.0f}, {2500, kCompLimit, 1.0f},
        {5001, 0, 0.1f},    {5340, 4, 0.0f},     {9001, 5, 1.0f},    {12000, kChanMode, 0.0f},
        {12000, kChanSelect, 1.0f}, {15517, kCompLimit, 0.0f}, {20000, 1, 0.0f}, {29999, 0, 1.0f},
    };
    // Then a whole program at one frame, every value a point.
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
        expectSameBits(renderVst3(input, programValues(1), schedule), expected);
    }
}

// A point at offset 0 of a block is setParameter between blocks.
TEST(Vst3Render, APointAtABlocksStartIsAChangeBetweenBlocks) {
    const Stereo input = hotSignal(8192, 17);
    Schedule schedule;
    schedule.blocks = {512};
    for (const auto& [from, to] : {std::pair<int, int>{0, 4}, {4, 1}, {3, 2}}) {
        SCOPED_TRACE("program " + std::to_string(from) + " to " + std::to_string(to));
        schedule.changes.clear();
        for (int i = 0; i < kParameters; ++i) schedule.changes.push_back({1024, i, programValues(to)[i]});
        expectSameBits(renderVst3(input, programValues(from), schedule), renderVst(input, programValues(from), schedule));
    }
}

// The mono arrangement analyses its one channel once, as the VST 2.4
// module with only its first input connected does ("Auto").
TEST(Vst3Render, MonoArrangementGivesTheVst2MonoTrackBits) {
    for (double rate : {44100.0, 96000.0}) {
        const Stereo input = hotSignal(20000, 23);
        Schedule schedule;
        schedule.rate = rate;
        schedule.blocks = kOddBlocks;
        for (int program : {0, 2, 3, 4}) {
            SCOPED_TRACE("rate " + std::to_string(static_cast<int>(rate)) + ", program " + std::to_string(program));
            const Stereo expected = renderVst(input, programValues(program), schedule, true);
            ASSERT_EQ(firstDifference(expected.left, expected.right), -1) << "the mono case sends one channel to both";
            for (StartValues how : {StartValues::FromState, StartValues::InFirstBlock}) {
                const Stereo mono = renderVst3(input, programValues(program), schedule, how, true);
                EXPECT_EQ(firstDifference(mono.left, expected.left), -1);
                EXPECT_TRUE(mono.right.empty()) << "one output channel";
            }
        }
    }
}

// A point on the program-change parameter loads that factory program's
// values at its offset: the VST 2.4 module gets each value set between two
// blocks cut there. Inside a block, at a block's start, and twice in a block.
TEST(Vst3Render, TheProgramChangeParameterLoadsAProgramAtItsOffset) {
    const Stereo input = hotSignal(20000, 29);
    struct Jump {
        std::size_t frame;
        int program;
    };
    const std::vector<std::vector<Jump>> cases = {
        {{3001, 4}}, {{4096, 1}}, {{700, 3}, {900, 0}}, {{1, 2}, {12345, 4}, {19999, 1}}};
    for (const std::vector<Jump>& jumps : cases) {
        SCOPED_TRACE("first jump at " + std::to_string(jumps[0].frame) + " to " + std::to_string(jumps[0].program));
        Schedule vst;
        vst.blocks = {512, 333};
        for (const Jump& jump : jumps)
            for (int i = 0; i < kParameters; ++i) vst.changes.push_back({jump.frame, i, programValues(jump.program)[i]});
        const Stereo expected = renderVst(input, programValues(0), vst);
        // The same jumps as points on the program parameter; its normalized
        // value is program / 9, cut back to the program's index.
        Vst3Effect effect;
        Vst3Instance& instance = effect.instance;
        ASSERT_TRUE(instance.ok()) << instance.error();
        Stereo output{std::vector<float>(input.frames()), std::vector<float>(input.frames())};
        ASSERT_TRUE(instance.activate(vst.rate, static_cast<int32>(vst.maxBlock())));
        Vst3ParameterChanges changes;
        std::size_t next = 0;
        for (std::size_t done = 0, b = 0; done < input.frames(); ++b) {
            const std::size_t end = std::min(input.frames(), done + vst.blocks[b % vst.blocks.size()]);
            changes.clear();
            if (b == 0) addValues(changes, 0, programValues(0));
            for (; next < jumps.size() && jumps[next].frame < end; ++next)
                ASSERT_TRUE(changes.add(kProgramParam, static_cast<int32>(jumps[next].frame - done),
                                        jumps[next].program / 9.0));
            float* ins[2] = {const_cast<float*>(&input.left[done]), const_cast<float*>(&input.right[done])};
            float* outs[2] = {&output.left[done], &output.right[done]};
            ASSERT_EQ(instance.process(ins, 2, outs, 2, static_cast<int32>(end - done), &changes), kResultOk);
            done = end;
        }
        instance.deactivate();
        expectSameBits(output, expected);
    }
}

}  // namespace
}  // namespace vst3_test
