// The VST 3 module where hosts stray from the usual path: what it asks of
// the process context, rates it cannot run at, blocks before activation,
// null channel pointers inside the buffer arrays, and a view released
// while it still holds the host's frame and run loop. Each through the
// module's factory, as a host meets it.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "vst3_fixture.h"

namespace vst3_test {
namespace {

// ---- The view and the host's frame ---------------------------------------------

// However the host leaves the view, the frame and its run loop are given
// back: the frame's count returns to the host's own reference.
TEST(Vst3ViewFrame, AReleasedViewGivesBackTheFrameAndItsRunLoop) {
    enum Step { SetA, SetB, SetNone };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"released without setFrame(nullptr)", {SetA}},
        {"setFrame(nullptr) first", {SetA, SetNone}},
        {"the same frame twice", {SetA, SetA}},
        {"one frame, then another", {SetA, SetB}},
        {"a frame again after none", {SetA, SetNone, SetB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vst3Effect effect;
        ASSERT_TRUE(effect.instance.ok()) << effect.instance.error();
        Vst3PlugFrame a, b;
        IPlugView* view = effect.instance.controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        for (Step step : c.steps)
            EXPECT_EQ(view->setFrame(step == SetA ? &a : step == SetB ? &b : nullptr), kResultOk);
        view->release();
        EXPECT_EQ(a.referenceCount(), 1u) << "frame a";
        EXPECT_EQ(b.referenceCount(), 1u) << "frame b";
    }
}

}  // namespace
}  // namespace vst3_test
