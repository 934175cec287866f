// Audio through the built module, as a host drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "effect_fixture.h"
#include "host_floating_point.h"
#include "test_signals.h"

namespace {

class BlockProcessingTest : public EffectFixture {
protected:
    Stereo programme(std::size_t frames, std::uint32_t seed = 1) {
        return {programmeSignal(frames, seed), programmeSignal(frames, seed + 100)};
    }
    void selectProgram(int program) { request(effSetProgram, 0, program); }
};

TEST_F(BlockProcessingTest, NothingIsWrittenUnlessSwitchedOn) {
    const Stereo input = programme(256);
    EXPECT_EQ(render(input, 256, 7.0f).left, std::vector<float>(256, 7.0f)) << "before the first resume";
    start();
    request(effMainsChanged, 0, 0);
    const Stereo afterSuspend = render(input, 256, 7.0f);
    EXPECT_EQ(afterSuspend.left, std::vector<float>(256, 7.0f));
    EXPECT_EQ(afterSuspend.right, std::vector<float>(256, 7.0f));
}

TEST_F(BlockProcessingTest, ZeroFrameBlockTouchesNothing) {
    start();
    float in[4] = {0.5f, 0.5f, 0.5f, 0.5f}, outLeft[4] = {3, 3, 3, 3}, outRight[4] = {3, 3, 3, 3};
    process(in, in, outLeft, outRight, 0);
    process(in, in, outLeft, outRight, -8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(outLeft[i] + outRight[i], 6.0f);
}

// With constant parameters the result does not depend on how the host cuts
// the signal into blocks, blocks longer than the announced size included.
TEST_F(BlockProcessingTest, OutputDoesNotDependOnBlockSizes) {
    for (int program : {1, 3, 4}) {
        const Stereo input = programme(6000, program);
        Stereo reference;
        for (int blockFrames : {512, 1, 7, 64, 6000}) {
            request(effMainsChanged, 0, 0);
            selectProgram(program);
            start(44100.0f, 64);  // buffers of 464 frames: the 6000-frame block is split
            const Stereo output = render(input, blockFrames);
            if (blockFrames == 512)
                reference = output;
            else
                EXPECT_TRUE(output == reference) << "program " << program << ", blocks of " << blockFrames;
        }
    }
}

TEST_F(BlockProcessingTest, ProcessOverwritesLikeProcessReplacing) {
    selectProgram(4);
    const Stereo input = programme(3000);
    start();
    const Stereo replaced = render(input, 300, 5.0f, true);
    request(effMainsChanged, 0, 1);
    const Stereo processed = render(input, 300, -7.0f, false);
    EXPECT_TRUE(replaced == processed);
}

TEST_F(BlockProcessingTest, InPlaceProcessingMatchesSeparateBuffers) {
    selectProgram(3);
    const Stereo input = programme(2048);
    start();
    const Stereo separate = render(input, 256);
    request(effMainsChanged, 0, 1);
    Stereo inPlace = input;
    for (int done = 0; done < 2048; done += 256)
        process(&inPlace.left[done], &inPlace.right[done], &inPlace.left[done], &inPlace.right[done], 256);
    EXPECT_TRUE(inPlace == separate);
}

TEST_F(BlockProcessingTest, TinySamplesAreFlushed) {
    start();
    float in[3] = {1e-12f, -3e-10f, -1e-11f}, outLeft[3], outRight[3];
    process(in, in + 0, outLeft, outRight, 3);
    EXPECT_EQ(outLeft[0], 0.0f);
    EXPECT_FALSE(std::signbit(outLeft[0]));
    EXPECT_EQ(outLeft[1], -3e-10f) << "below full scale but above the flush threshold";
    EXPECT_EQ(outLeft[2], 0.0f);
    EXPECT_FALSE(std::signbit(outLeft[2]));
}

std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Zero keeps its sign, infinities and NaN pass, and only magnitudes strictly
// between 0 and 2^-32 become +0.0 (unity gain and make-up throughout).
TEST_F(BlockProcessingTest, FlushKeepsSignedZerosAndNonFiniteSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tiny = 0x1p-32f;
    const struct {
        float in, out;
    } cases[] = {{-0.0f, -0.0f}, {0.0f, 0.0f},       {1e-12f, 0.0f},     {-1e-12f, 0.0f},     {1e-45f, 0.0f},
                 {-1e-40f, 0.0f}, {3e-10f, 3e-10f},  {-3e-10f, -3e-10f}, {tiny, tiny},        {-tiny, -tiny},
                 {inf, inf},     {-inf, -inf},       {nan, nan},         {-0.0f, -0.0f},      {0.25f, 0.25f}};
    const int frames = sizeof cases / sizeof cases[0];
    start();
    for (int repeat = 0; repeat < 2; ++repeat) {  // the first block, and one after NaN and infinities
        std::vector<float> in(frames), outLeft(frames, 7.0f), outRight(frames, 7.0f);
        for (int i = 0; i < frames; ++i) in[i] = cases[i].in;
        process(in.data(), in.data(), outLeft.data(), outRight.data(), frames);
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(bitsOf(outLeft[i]), bitsOf(cases[i].out)) << cases[i].in;
            EXPECT_EQ(bitsOf(outRight[i]), bitsOf(cases[i].out)) << cases[i].in;
        }
    }
}

// The host's flush-to-zero and denormals-are-zero change no bit even where
// they could: subnormal and signed-zero inputs, and tiny samples right after
// and beside a burst near the float limit, whose gain (about 1e-29 with
// Boost) the stereo link applies to both sides, so that the output products
// fall below the float range. With the gate on ("Hard n Dry"), the same
// bursts take the curve's target below the float range as well.
TEST_F(BlockProcessingTest, HostFlushSettingsChangeNoTinyOutput) {
    const float tinyInputs[] = {-0.0f, 0.0f, 1e-45f, -1e-45f, -1e-40f, 0x1p-32f, -0x1p-32f, -3e-10f, 1e-12f, -5e-9f};
    Stereo input{std::vector<float>(3000), std::vector<float>(3000)};
    for (int i = 0; i < 3000; ++i) {
        const float tiny = tinyInputs[i % 10];
        const bool loud = (i / 500) % 2 == 1 && i % 500 < 40;
        input.left[i] = loud ? (i % 2 ? 1e28f : -3e38f) : tiny;
        input.right[i] = loud ? (i % 4 < 2 ? -0x1p-32f : 0x1p-32f) : -tiny;  // linked to the loud side's gain
    }
    for (const int program : {2, 3}) {
        auto run = [&](const HostFloatingPointMode& mode) {
            const HostFloatingPointScope host(mode);
            request(effMainsChanged, 0, 0);
            selectProgram(program);
            start(44100.0f, 256);
            return render(input, 256);
        };
        const Stereo reference = run({FE_TONEAREST, false});
        for (const HostFloatingPointMode& mode : allHostFloatingPointModes()) {
            const Stereo output = run(mode);
            for (int i = 0; i < 3000; ++i) {
                ASSERT_EQ(bitsOf(output.left[i]), bitsOf(reference.left[i]))
                    << "program " << program << ", " << mode.describe() << ", left at " << i;
                ASSERT_EQ(bitsOf(output.right[i]), bitsOf(reference.right[i]))
                    << "program " << program << ", " << mode.describe() << ", right at " << i;
            }
        }
    }
}

TEST_F(BlockProcessingTest, StereoLinkAppliesOneGainToBothChannels) {
    selectProgram(3);
    const Stereo input = programme(8000);
    const double makeup = 1.0 + 100.0 * std::pow(double(0.1925f), 3);
    auto largestGainDifference = [&](const Stereo& output) {
        double largest = 0.0;
        for (std::size_t i = 0; i < output.left.size(); ++i) {
            if (std::fabs(input.left[i]) < 1e-3f || std::fabs(input.right[i]) < 1e-3f) continue;
            const double gainLeft = output.left[i] / (input.left[i] * makeup);
            const double gainRight = output.right[i] / (input.right[i] * makeup);
            largest = std::fmax(largest, std::fabs(gainLeft - gainRight));
        }
        return largest;
    };
    start();
    EXPECT_LT(largestGainDifference(render(input, 512)), 1e-6);
    set(4, 0.0f);
    request(effMainsChanged, 0, 1);
    EXPECT_GT(largestGainDifference(render(input, 512)), 1e-2) << "unlinked channels reduce on their own";
}

// A burst of NaN or infinity reaches the output as it came, and the signal
// after it comes out exactly as if the burst had been silence.
TEST_F(BlockProcessingTest, NonFiniteBurstDoesNotPoisonTheChannel) {
    selectProgram(4);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Stereo poisoned = programme(6000), zeroed = poisoned;
        for (int i = 1000; i < 1100; ++i) {
            poisoned.left[i] = bad;
            zeroed.left[i] = 0.0f;
        }
        request(effMainsChanged, 0, 0);
        start();
        const Stereo a = render(poisoned, 512);
        request(effMainsChanged, 0, 1);
        const Stereo b = render(zeroed, 512);
        EXPECT_FALSE(std::isfinite(a.left[1000]));
        EXPECT_EQ(std::vector<float>(a.left.begin() + 1100, a.left.end()),
                  std::vector<float>(b.left.begin() + 1100, b.left.end()));
        EXPECT_EQ(a.right, b.right);
    }
}

TEST_F(BlockProcessingTest, SampleRatesGiveFiniteReducedOutput) {
    selectProgram(4);
    const Stereo input = programme(4000);
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        request(effMainsChanged, 0, 0);
        start(rate, 256);
        const Stereo output = render(input, 256);
        float peak = 0.0f;
        for (float y : output.left) {
            ASSERT_TRUE(std::isfinite(y)) << rate;
            peak = std::fmax(peak, std::fabs(y));
        }
        EXPECT_GT(peak, 0.0f) << rate;
    }
}

// Values a host should never send leave the engine working: the next
// ordinary samples come out finite and reduced as usual.
TEST_F(BlockProcessingTest, AbsurdValuesAndSamplesDoNotPoisonTheEngine) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Stereo input = programme(3000);
    const struct {
        float reduction, gain;
    } settings[] = {{nan, 0.2f}, {inf, 0.2f}, {-inf, nan}, {1e20f, inf}, {0.5f, 1e15f}};
    for (const auto& setting : settings) {
        request(effMainsChanged, 0, 0);
        set(0, setting.reduction);
        set(1, setting.gain);
        start();
        for (float y : render(input, 512).left) ASSERT_TRUE(std::isfinite(y)) << setting.reduction << " " << setting.gain;
        EXPECT_EQ(std::isnan(get(0)), std::isnan(setting.reduction)) << "the value itself is kept";
    }

    // Samples near the float limit: their own outputs may overflow, the
    // ones after them do not.
    request(effMainsChanged, 0, 0);
    request(effSetProgram, 0, 4);
    start();
    Stereo loud = programme(3000);
    for (int i = 100; i < 110; ++i) loud.left[i] = loud.right[i] = (i % 2 ? -3.0e38f : 3.0e38f);
    const Stereo output = render(loud, 512);
    for (int i = 200; i < 3000; ++i) ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i])) << i;
}

TEST_F(BlockProcessingTest, BadRatesAndSizesAreIgnored) {
    selectProgram(4);
    const Stereo input = programme(2000);
    start(48000.0f, 256);
    const Stereo reference = render(input, 256);
    for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 1e-30f, 999.0f, 1999.0f, 2e7f})
        request(effSetSampleRate, 0, 0, nullptr, rate);
    for (VstIntPtr size : {-1, -1000, 0x7FFFFFFF, (1 << 22) + 1}) request(effSetBlockSize, 0, size);
    request(effMainsChanged, 0, 1);
    EXPECT_TRUE(render(input, 256) == reference);
}

// Hosts that pass no buffer arrays, with or without frames: nothing is read
// or written, and the effect goes on as before.
TEST_F(BlockProcessingTest, MissingBufferArraysAreIgnored) {
    start();
    float in[64] = {}, outLeft[64], outRight[64];
    std::fill_n(outLeft, 64, 3.0f);
    std::fill_n(outRight, 64, 3.0f);
    float* inputs[2] = {in, in};
    float* outputs[2] = {outLeft, outRight};
    for (auto entry : {effect->processReplacing, effect->process})
        for (VstInt32 frames : {0, 64}) {
            entry(effect, nullptr, nullptr, frames);
            entry(effect, inputs, nullptr, frames);
            entry(effect, nullptr, outputs, frames);
        }
    EXPECT_EQ(std::vector<float>(outLeft, outLeft + 64), std::vector<float>(64, 3.0f));
    EXPECT_EQ(std::vector<float>(outRight, outRight + 64), std::vector<float>(64, 3.0f));
    const Stereo input = programme(512);
    const Stereo afterwards = render(input, 64);
    request(effMainsChanged, 0, 1);
    EXPECT_TRUE(afterwards == render(input, 64));
}

// The host's rounding mode and flush setting change no output bit, whether
// it sets them around processing or around the requests that compute the
// engine's values, and each call leaves the host's settings as they were.
TEST_F(BlockProcessingTest, HostRoundingModeDoesNotChangeTheOutput) {
    const Stereo input = programme(6000, 3);
    auto run = [&](const HostFloatingPointMode& mode) {
        const HostFloatingPointScope host(mode);
        request(effMainsChanged, 0, 0);
        selectProgram(2);
        set(0, 0.613f);
        set(2, 0.29f);
        EXPECT_TRUE(host.unchanged()) << "after the parameter changes";
        start(48000.0f, 300);
        EXPECT_TRUE(host.unchanged()) << "after switching on";
        const Stereo output = render(input, 300);
        EXPECT_TRUE(host.unchanged()) << "after processing";
        return output;
    };
    const Stereo reference = run({FE_TONEAREST, false});
    for (const HostFloatingPointMode& mode : allHostFloatingPointModes())
        EXPECT_TRUE(run(mode) == reference) << mode.describe();
}

}  // namespace

namespace {

// A null channel inside the host's buffer arrays is a channel left out: its
// input reads as silence, its output is never written, the other channel
// still processes. Each case against the same block with the missing input
// given as zeros (the output given as a buffer nobody reads).
TEST_F(BlockProcessingTest, ANullChannelIsAChannelLeftOut) {
    selectProgram(3);
    start(44100.0f, 256);
    const Stereo input = programme(1500, 9);
    const std::vector<float> silence(1500, 0.0f);
    const struct {
        const char* name;
        bool leftIn, rightIn, leftOut, rightOut;
    } cases[] = {{"no right input", true, false, true, true},
                 {"no left input", false, true, true, true},
                 {"no right output", true, true, true, false},
                 {"no left output", true, true, false, true},
                 {"no inputs at all", false, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request(effMainsChanged, 0, 0);
        request(effMainsChanged, 0, 1);
        Stereo expected{std::vector<float>(1500), std::vector<float>(1500)};
        process(c.leftIn ? input.left.data() : silence.data(), c.rightIn ? input.right.data() : silence.data(),
                expected.left.data(), expected.right.data(), 1500);
        request(effMainsChanged, 0, 0);
        request(effMainsChanged, 0, 1);
        Stereo output{std::vector<float>(1500, 7.0f), std::vector<float>(1500, 7.0f)};
        process(c.leftIn ? input.left.data() : nullptr, c.rightIn ? input.right.data() : nullptr,
                c.leftOut ? output.left.data() : nullptr, c.rightOut ? output.right.data() : nullptr, 1500);
        const std::vector<float> untouched(1500, 7.0f);
        EXPECT_EQ(output.left, c.leftOut ? expected.left : untouched);
        EXPECT_EQ(output.right, c.rightOut ? expected.right : untouched);
    }
}

}  // namespace
