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

// A case that may crash the process runs in a child of its own; the alarm
// turns a hang into a failure.
constexpr unsigned kChildSeconds = 60;

float valueInState(const std::string& bytes, int parameter) {
    float value = 0.0f;
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[kValuesAt + 4 * parameter + k])) << (8 * k);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One main bus each way with exactly these channel pointers (any may be
// null), handed to the processor as they are.
tresult processAsGiven(IAudioProcessor& processor, float** inputs, float** outputs, int32 channels, int32 frames,
                       IParameterChanges* changes = nullptr, IParameterChanges* outputChanges = nullptr) {
    AudioBusBuffers in{};
    in.numChannels = channels;
    in.channelBuffers32 = inputs;
    AudioBusBuffers out{};
    out.numChannels = channels;
    out.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    return processor.process(data);
}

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

// ---- Blocks before activation -------------------------------------------------

// The host gets kNotInitialized and silence in every output channel it
// gave, whatever came before; a flush of values is taken.
TEST(Vst3Inactive, ABlockBeforeActivationIsRefusedWithSilentOutputs) {
    enum class Before { Nothing, SetupOnly, ActivatedAndDeactivated };
    const struct {
        const char* what;
        Before before;
        bool nullRightOutput, nullOutputArray;
    } cases[] = {
        {"a fresh instance", Before::Nothing, false, false},
        {"after setupProcessing", Before::SetupOnly, false, false},
        {"after setActive(false)", Before::ActivatedAndDeactivated, false, false},
        {"a null right output", Before::Nothing, true, false},
        {"no output pointers", Before::SetupOnly, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vst3Effect effect;
        Vst3Instance& instance = effect.instance;
        ASSERT_TRUE(instance.ok()) << instance.error();
        if (c.before == Before::SetupOnly) {
            ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
            ASSERT_EQ(instance.processor->setupProcessing(setup), kResultOk);
        } else if (c.before == Before::ActivatedAndDeactivated) {
            ASSERT_TRUE(instance.activate(48000.0, 256)) << instance.error();
            instance.deactivate();
        }
        const Stereo input = hotSignal(256, 5);
        std::vector<float> left(256, 0.75f), right(256, -0.5f);
        float* ins[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
        float* outs[2] = {left.data(), c.nullRightOutput ? nullptr : right.data()};
        EXPECT_EQ(processAsGiven(*instance.processor, ins, c.nullOutputArray ? nullptr : outs, 2, 256), kNotInitialized);
        if (!c.nullOutputArray) {
            EXPECT_EQ(left, std::vector<float>(256, 0.0f));
            if (!c.nullRightOutput) {
                EXPECT_EQ(right, std::vector<float>(256, 0.0f));
            }
        }
    }
    // No frames: the points are values to take, and are taken.
    Vst3Effect effect;
    ASSERT_TRUE(effect.instance.ok()) << effect.instance.error();
    Vst3ParameterChanges changes;
    ASSERT_TRUE(changes.add(0, 0, 0.25));
    float* none[2] = {nullptr, nullptr};
    EXPECT_EQ(processAsGiven(*effect.instance.processor, none, none, 2, 0, &changes), kResultOk);
    std::string state;
    ASSERT_TRUE(effect.instance.saveComponentState(state));
    ASSERT_EQ(state.size(), kStateBytes);
    EXPECT_EQ(valueInState(state, 0), 0.25f);
}

// ---- Null channel pointers ------------------------------------------------------

struct NullChannels {
    bool input[2] = {false, false};
    bool output[2] = {false, false};
};

// The input through a fresh instance, active for blocks of blockFrames, in
// such blocks, each with a value change inside it, the channels marked
// handed over as null pointers. An output channel handed over as null keeps
// the sentinel it was filled with. False when a block is refused.
constexpr float kUnwritten = 1234.0f;
bool renderGivingNull(const Stereo& input, bool mono, const NullChannels& holes, int32 blockFrames, Stereo& output) {
    Vst3Effect effect;
    Vst3Instance& instance = effect.instance;
    if (!instance.ok()) return false;
    if (mono && instance.arrange(SpeakerArr::kMono, SpeakerArr::kMono) != kResultOk) return false;
    if (!instance.activate(44100.0, blockFrames)) return false;
    const int32 channels = mono ? 1 : 2;
    output.left.assign(input.frames(), kUnwritten);
    output.right.assign(mono ? 0 : input.frames(), kUnwritten);
    Vst3ParameterChanges changes, meters;
    for (std::size_t done = 0, b = 0; done < input.frames(); done += static_cast<std::size_t>(blockFrames), ++b) {
        const int32 frames = static_cast<int32>(std::min<std::size_t>(blockFrames, input.frames() - done));
        changes.clear();
        // Points inside the block, at its start and past any piece of the stand-ins.
        if (!changes.add(0, 0, b % 2 ? 0.3 : 0.7) || !changes.add(kBoost, frames * 7 / 8, b % 2 ? 0.9 : 0.1) ||
            !changes.add(1, frames / 3, 0.2 + 0.1 * static_cast<double>(b % 5)))
            return false;
        float* ins[2] = {holes.input[0] ? nullptr : const_cast<float*>(&input.left[done]),
                         mono || holes.input[1] ? nullptr : const_cast<float*>(&input.right[done])};
        float* outs[2] = {holes.output[0] ? nullptr : &output.left[done],
                          mono || holes.output[1] ? nullptr : &output.right[done]};
        if (processAsGiven(*instance.processor, ins, outs, channels, frames, &changes, &meters) != kResultOk)
            return false;
    }
    instance.deactivate();
    return true;
}

// In the child: 0 when the channels given match the render with silence in
// place of each null input, 1 otherwise, with the reason on stderr.
int nullChannelsMatchSilentInputs(bool mono, const NullChannels& holes, int32 blockFrames) {
    const Stereo input = hotSignal(static_cast<std::size_t>(blockFrames) * 3 + 77, 17);
    Stereo silenced = input;
    if (holes.input[0]) silenced.left.assign(input.frames(), 0.0f);
    if (holes.input[1]) silenced.right.assign(input.frames(), 0.0f);
    Stereo expected, output;
    if (!renderGivingNull(silenced, mono, NullChannels{}, blockFrames, expected) ||
        !renderGivingNull(input, mono, holes, blockFrames, output)) {
        std::fprintf(stderr, "a block was refused\n");
        return 1;
    }
    int failures = 0;
    const std::vector<float>* given[2] = {&output.left, &output.right};
    const std::vector<float>* wanted[2] = {&expected.left, &expected.right};
    for (int c = 0; c < (mono ? 1 : 2); ++c) {
        if (holes.output[c]) {
            if (*given[c] != std::vector<float>(input.frames(), kUnwritten)) {
                std::fprintf(stderr, "channel %d: its buffer was written\n", c);
                ++failures;
            }
        } else if (const long at = firstDifference(*given[c], *wanted[c]); at >= 0) {
            std::fprintf(stderr, "channel %d differs from frame %ld\n", c, at);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// A null input channel reads as silence, a null output channel is never
// written, and every other channel sounds as with whole buffers; also in
// blocks longer than the module's stand-ins, with points in each piece.
TEST(Vst3NullChannels, ANullChannelIsSilenceInAndUnwrittenOutAndTheOthersProcess) {
    const struct {
        const char* what;
        bool mono;
        NullChannels holes;
        int32 blockFrames;
    } cases[] = {
        {"left output", false, {{false, false}, {true, false}}, 512},
        {"right output", false, {{false, false}, {false, true}}, 512},
        {"both outputs", false, {{false, false}, {true, true}}, 512},
        {"left input", false, {{true, false}, {false, false}}, 512},
        {"right input", false, {{false, true}, {false, false}}, 512},
        {"both inputs", false, {{true, true}, {false, false}}, 512},
        {"left input and right output", false, {{true, false}, {false, true}}, 512},
        {"mono input", true, {{true, false}, {false, false}}, 512},
        {"mono output", true, {{false, false}, {true, false}}, 512},
        {"right output, long blocks", false, {{false, false}, {false, true}}, 20000},
        {"left input, long blocks", false, {{true, false}, {false, false}}, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                alarm(kChildSeconds);
                std::exit(nullChannelsMatchSilentInputs(c.mono, c.holes, c.blockFrames));
            },
            ::testing::ExitedWithCode(0), "");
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
