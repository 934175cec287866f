// The CLAP module's sound against the VST 2.4 module of the same build,
// bit for bit, in the cases every format is rendered in; values change by
// events, and the mono port configuration is compared with a mono track.
// The Windows builds run these under Wine; natively the conformance suite
// runs the same cases through every format.
#include "clap_fixture.h"
#include "format_render_cases.h"

namespace clap_test {
namespace {

Stereo render(const Stereo& input, const Values& start, const Schedule& schedule, StartValues how, bool mono) {
    return renderClap(input, start, schedule, how, mono ? kMonoConfig : kStereoConfig);
}

TEST(ClapRender, EveryProgramAtBothRatesAndOddBlocksGivesTheVst2Bits) {
    expectEveryProgramAtBothRatesAndOddBlocks(render);
}

TEST(ClapRender, ForcedChannelsGiveTheVst2BitsOfValuesSetBeforeResume) { expectForcedChannelsAsSetBeforeResume(render); }

TEST(ClapRender, EventsInsideBlocksGiveTheVst2BitsOfBlocksCutThere) {
    expectChangesInsideBlocksAsBlocksCutThere(render, StartValues::BeforeStart);
}

TEST(ClapRender, AnEventAtABlocksStartIsAChangeBetweenBlocks) {
    expectAChangeAtABlocksStartAsBetweenBlocks(render, StartValues::BeforeStart);
}

TEST(ClapRender, MonoConfigurationGivesTheVst2MonoTrackBits) { expectMonoAsAMonoTrack(render, false); }

}  // namespace
}  // namespace clap_test
