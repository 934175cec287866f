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

// ---- The process context ------------------------------------------------------

TEST(Vst3ProcessContext, TheProcessorAsksForNoContextInformation) {
    Vst3Effect effect;
    ASSERT_TRUE(effect.instance.ok()) << effect.instance.error();
    void* object = nullptr;
    ASSERT_EQ(effect.instance.processor->queryInterface(IProcessContextRequirements::iid, &object), kResultOk);
    ASSERT_NE(object, nullptr);
    auto* requirements = static_cast<IProcessContextRequirements*>(object);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    requirements->release();
}

// ---- Rates --------------------------------------------------------------------

TEST(Vst3Rates, SetupTakesAnyPositiveFiniteRateAndRefusesTheRest) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        double rate;
        int32 sampleSize, maxBlock;
        tresult answer;
    } cases[] = {
        {"44.1 kHz", 44100.0, kSample32, 512, kResultOk},
        {"an odd rate", 1234.568, kSample32, 512, kResultOk},
        {"1 Hz", 1.0, kSample32, 512, kResultOk},
        {"1 GHz", 1.0e9, kSample32, 512, kResultOk},
        {"no rate", 0.0, kSample32, 512, kResultFalse},
        {"a negative rate", -44100.0, kSample32, 512, kResultFalse},
        {"NaN", std::nan(""), kSample32, 512, kResultFalse},
        {"infinity", kInfinity, kSample32, 512, kResultFalse},
        {"minus infinity", -kInfinity, kSample32, 512, kResultFalse},
        {"64-bit samples", 44100.0, kSample64, 512, kResultFalse},
        {"no frames", 44100.0, kSample32, 0, kResultFalse},
        {"negative frames", 44100.0, kSample32, -512, kResultFalse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vst3Effect effect;
        ASSERT_TRUE(effect.instance.ok()) << effect.instance.error();
        ProcessSetup setup{kRealtime, c.sampleSize, c.maxBlock, c.rate};
        EXPECT_EQ(effect.instance.processor->setupProcessing(setup), c.answer);
    }
}

// A rate the instance cannot run at is taken by setupProcessing and
// ignored at activation: the sound is that of 44.1 kHz, bit for bit.
TEST(Vst3Rates, ARateTheInstanceCannotUseSoundsAsTheFirstRate) {
    const Stereo input = hotSignal(6000, 41);
    Schedule usual;
    usual.blocks = {512, 300};
    usual.changes = {{1000, kBoost, 0.8f}, {4321, 0, 0.2f}};
    const Stereo expected = renderVst3(input, programValues(2), usual);
    for (double rate : {1234.568, 1.0, 1.0e9}) {
        SCOPED_TRACE(rate);
        Schedule odd = usual;
        odd.rate = rate;
        expectSameBits(renderVst3(input, programValues(2), odd), expected);
    }
}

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
