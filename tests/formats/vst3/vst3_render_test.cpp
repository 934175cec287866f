// The VST 3 module's sound against the VST 2.4 module of the same build,
// bit for bit, in the cases every format is rendered in; values change by
// points, and the mono arrangement is compared with a mono track. The
// Windows builds run these under Wine; natively the conformance suite runs
// the same cases through every format.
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

}  // namespace
}  // namespace vst3_test
