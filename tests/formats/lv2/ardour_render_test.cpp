// Debian's Ardour 7 loads the LV2 bundle in a headless session (ardour7-lua)
// and renders it bit-identical to the VST 2.4 module (ardour_session.h).
// Ardour takes the controls' values as they are.
#include "ardour_session.h"

namespace {

TEST_F(ArdourRender, RendersTheVst2BitsForEveryProgramAndForcedChannel) {
    ArdourPlugin lv2{"LV2", "urn:gmk-5804-dvq:lv2",
                     "LV2_PATH='" + fs::path(DVQ_LV2_BUNDLE_DIR).parent_path().string() + "' ",
                     ardourPreload(DVQ_LV2_HOST_PRELOAD)};
    expectTheVst2BitsForEveryProgramAndForcedChannel(lv2);
}

}  // namespace
