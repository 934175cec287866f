// The VST 3 module's sound against the VST 2.4 module of the same build,
// bit for bit, in the cases every format is rendered in; values change by
// points, the mono arrangement is compared with a mono track, and the
// program-change parameter loads programs.
#include "format_render_cases.h"
#include "vst3_fixture.h"

namespace vst3_test {
namespace {

Stereo render(const Stereo& input, const Values& start, const Schedule& schedule, StartValues how, bool mono) {
    return renderVst3(input, start, schedule, how, mono);
}

TEST(Vst3Render, EveryProgramAtBothRatesAndOddBlocksGivesTheVst2Bits) {
    expectEveryProgramAtBothRatesAndOddBlocks(render);
}

TEST(Vst3Render, ForcedChannelsGiveTheVst2BitsOfValuesSetBeforeResume) { expectForcedChannelsAsSetBeforeResume(render); }

TEST(Vst3Render, PointsInsideBlocksGiveTheVst2BitsOfBlocksCutThere) {
    expectChangesInsideBlocksAsBlocksCutThere(render, StartValues::InFirstBlock);
}

TEST(Vst3Render, APointAtABlocksStartIsAChangeBetweenBlocks) {
    expectAChangeAtABlocksStartAsBetweenBlocks(render, StartValues::InFirstBlock);
}

TEST(Vst3Render, MonoArrangementGivesTheVst2MonoTrackBits) { expectMonoAsAMonoTrack(render, true); }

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
