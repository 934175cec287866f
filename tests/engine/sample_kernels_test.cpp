// The sample kernels, each implementation against the behaviour written out
// plainly here, bit for bit.
#include "engine/sample_kernels.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/stereo_link.h"
#include "host_floating_point.h"
#include "test_signals.h"

namespace {

using dvq::BlockMeters;
using dvq::SampleKernels;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kTiny = 0x1p-32f;

std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float fromBits(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::vector<const SampleKernels*> everyKernel() {
    std::vector<const SampleKernels*> kernels = {&dvq::plainKernels(), &dvq::sse2Kernels()};
    if (const SampleKernels* avx2 = dvq::avx2Kernels()) kernels.push_back(avx2);
    return kernels;
}

// The behaviour as described; float comparisons suffice while the test
// runs without denormals-are-zero.
float referenceFlush(float x) { return x != 0.0f && std::fabs(x) < kTiny ? 0.0f : x; }

// A nonzero product whose float lies below 2^-32 (zero included) is +0.0.
float referenceOutput(float gain, float sample, double makeup) {
    const double y = gain * (sample * makeup);
    const double held = std::isfinite(y) && std::fabs(y) > FLT_MAX ? std::copysign(double(FLT_MAX), y) : y;
    const float rounded = static_cast<float>(held);
    return y != 0.0 && std::fabs(rounded) < kTiny ? 0.0f : rounded;
}

// The stereo link as first written, in double.
void referenceLink(float& left, float& right) {
    const double l = left;
    const double r = right;
    if (l == r) return;
    double a = r / l;
    if (a > 1.0) a = 1.0;
    float linkedLeft = static_cast<float>(a * l);
    if (a != 1.0 && linkedLeft < r) linkedLeft = static_cast<float>(r);
    double b = static_cast<float>(l / r);
    if (b > 1.0) b = 1.0;
    float linkedRight = static_cast<float>(b * r);
    if (b != 1.0 && linkedRight < l) linkedRight = static_cast<float>(l);
    left = linkedLeft;
    right = linkedRight;
}

// Samples of every kind: ordinary, signed zeros, values about the flush
// threshold, subnormals, values about the float limit, infinities, NaN and
// arbitrary bit patterns.
float anySample(TestRandom& random) {
    static const float edgeValues[] = {0.0f,   -0.0f,   kTiny,   -kTiny,   std::nextafter(kTiny, 0.0f), -3e-10f,
                                     1e-12f, -1e-12f, 1e-45f,  -1e-45f,  FLT_MIN,  -FLT_MIN, FLT_MAX, -FLT_MAX,
                                     3e38f,  -3e38f,  kInf,    -kInf,    kNaN,     -kNaN};
    switch (random.next() % 4) {
        case 0: return edgeValues[random.next() % (sizeof edgeValues / sizeof edgeValues[0])];
        case 1: return fromBits(random.next());
        case 2: return random.uniform(-2.0f, 2.0f) * std::ldexp(1.0f, static_cast<int>(random.next() % 16) - 40);
        default: return random.uniform(-1.5f, 1.5f);
    }
}

// Gains as the gain computer makes them, in (0, 1], with a few beyond that
// range and a few NaN to show the meters treat them alike everywhere.
float anyGain(TestRandom& random) {
    switch (random.next() % 8) {
        case 0: return std::ldexp(random.uniform(0.5f, 1.0f), -static_cast<int>(random.next() % 120));
        case 1: return 1.0f;
        case 2: return random.next() % 8 == 0 ? kNaN : random.uniform(1.0f, 3.0f);
        default: return random.uniform(0.0f, 1.0f) + 1e-6f;
    }
}

TEST(SampleKernels, FlushTurnsOnlyTinyMagnitudesIntoPositiveZero) {
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.0f, 0.0f},         {-0.0f, -0.0f},       {1e-12f, 0.0f},   {-1e-12f, 0.0f},  {1e-45f, 0.0f},
        {-1e-45f, 0.0f},      {FLT_MIN, 0.0f},      {-FLT_MIN, 0.0f}, {std::nextafter(kTiny, 0.0f), 0.0f},
        {-std::nextafter(kTiny, 0.0f), 0.0f},       {kTiny, kTiny},   {-kTiny, -kTiny}, {3e-10f, 3e-10f},
        {-3e-10f, -3e-10f},   {1.0f, 1.0f},         {-FLT_MAX, -FLT_MAX},               {kInf, kInf},
        {-kInf, -kInf},       {kNaN, kNaN},         {-kNaN, -kNaN},   {fromBits(0x7FC12345u), fromBits(0x7FC12345u)},
    };
    for (const SampleKernels* kernels : everyKernel()) {
        for (const auto& c : cases) {
            EXPECT_EQ(bitsOf(dvq::flushTinySample(c.in)), bitsOf(c.out)) << c.in;
            // A whole vector of the value, and the value in a tail.
            std::vector<float> in(11, c.in), out(11);
            kernels->copyFlushed(in.data(), out.data(), 11);
            for (float y : out) ASSERT_EQ(bitsOf(y), bitsOf(c.out)) << kernels->name << " " << c.in;
        }
    }
}

TEST(SampleKernels, OutputIsHeldAndFlushedInDouble) {
    constexpr double kThreshold = 0x1p-32 - 0x1p-57;  // rounds up to 2^-32
    const struct {
        float gain, sample;
        double makeup;
        float out;
    } cases[] = {
        {1.0f, -0.0f, 1.0, -0.0f},
        {0.5f, 0.0f, 3.0, 0.0f},
        {1.0f, kTiny, 1.0, kTiny},
        {1.0f, -kTiny, 1.0, -kTiny},
        {0.5f, kTiny, 1.0, 0.0f},
        {0.5f, -kTiny, 1.0, 0.0f},
        {1.0f, 1.0f, kThreshold, kTiny},
        {1.0f, -1.0f, kThreshold, -kTiny},
        {1.0f, 1.0f, std::nextafter(kThreshold, 0.0), 0.0f},
        {1.0f, -1.0f, std::nextafter(kThreshold, 0.0), 0.0f},
        {1e-30f, -kTiny, 1.0, 0.0f},  // a subnormal float, and zero under flush-to-zero
        {1e-30f, -1e-30f, 1.0, 0.0f},  // rounds to -0.0 in float
        {1.0f, FLT_MAX, 1.0, FLT_MAX},
        {1.0f, 3e38f, 2.0, FLT_MAX},
        {1.0f, -3e38f, 2.0, -FLT_MAX},
        {0.5f, 3e38f, 1.0, 1.5e38f},
        {1.0f, kInf, 1.0, kInf},
        {0.5f, -kInf, 3.0, -kInf},
        {0.25f, -0.5f, 1.5, -0.1875f},
    };
    for (const SampleKernels* kernels : everyKernel()) {
        for (const auto& c : cases) {
            EXPECT_EQ(bitsOf(dvq::outputSample(c.gain, c.sample, c.makeup)), bitsOf(c.out))
                << c.gain << " x " << c.sample << " x " << c.makeup;
            std::vector<float> gains(11, c.gain), samples(11, c.sample), out(11);
            BlockMeters meters;
            kernels->applyGains(gains.data(), samples.data(), c.makeup, out.data(), 11, meters);
            for (float y : out)
                ASSERT_EQ(bitsOf(y), bitsOf(c.out)) << kernels->name << " " << c.gain << " x " << c.sample;
        }
        const float nan = dvq::outputSample(1.0f, kNaN, 1.0);
        EXPECT_TRUE(std::isnan(nan));
        EXPECT_EQ(bitsOf(nan), bitsOf(static_cast<float>(static_cast<double>(kNaN))));
    }
}

// Every implementation gives the plain formulas' bits and meters, for every
// length of tail, unaligned buffers and a long block, and writes nothing
// beyond the block.
TEST(SampleKernels, EveryImplementationGivesTheSameBits) {
    constexpr float kSentinel = 12345.0f;
    std::vector<int> lengths;
    for (int n = 0; n <= 67; ++n) lengths.push_back(n);
    lengths.push_back(4099);
    TestRandom random(7);
    for (const SampleKernels* kernels : everyKernel()) {
        for (int offset : {0, 1, 3}) {
            for (int frames : lengths) {
                const std::string where = std::string(kernels->name) + ", " + std::to_string(frames) + " frames at " +
                                          std::to_string(offset);
                const std::size_t size = offset + frames + 1;
                std::vector<float> input(size), gains(size), left(size), right(size);
                for (std::size_t i = 0; i < size; ++i) {
                    input[i] = anySample(random);
                    gains[i] = anyGain(random);
                    left[i] = anyGain(random);
                    right[i] = random.next() % 4 == 0 ? std::nextafter(left[i], 2.0f) : anyGain(random);
                    if (std::isnan(left[i]) || left[i] > 1.0f) left[i] = 0.75f;  // the link's domain
                    if (std::isnan(right[i]) || right[i] > 1.0f) right[i] = 1.0f;
                }

                std::vector<float> copied(size, kSentinel);
                kernels->copyFlushed(input.data() + offset, copied.data() + offset, frames);
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ(bitsOf(copied[offset + i]), bitsOf(referenceFlush(input[offset + i]))) << where << " at " << i;
                ASSERT_EQ(copied[offset + frames], kSentinel) << where;

                const double makeup = 1.0 + 100.0 * random.uniform(0.0f, 1.0f);
                std::vector<float> output(size, kSentinel);
                BlockMeters meters{0.9f, 0.25f};  // as if from an earlier channel
                kernels->applyGains(gains.data() + offset, input.data() + offset, makeup, output.data() + offset,
                                    frames, meters);
                float lowest = 0.9f, highest = 0.25f;
                for (int i = 0; i < frames; ++i) {
                    const float g = gains[offset + i];
                    const float y = referenceOutput(g, input[offset + i], makeup);
                    ASSERT_EQ(bitsOf(output[offset + i]), bitsOf(y)) << where << " at " << i << ": " << g << " x "
                                                                     << input[offset + i] << " x " << makeup;
                    lowest = g < lowest ? g : lowest;
                    highest = std::fabs(y) > highest ? std::fabs(y) : highest;
                }
                ASSERT_EQ(output[offset + frames], kSentinel) << where;
                ASSERT_EQ(bitsOf(meters.lowestGain), bitsOf(lowest)) << where;
                ASSERT_EQ(bitsOf(meters.highestPeak), bitsOf(highest)) << where;

                std::vector<float> linkedLeft = left, linkedRight = right;
                linkedLeft[offset + frames] = linkedRight[offset + frames] = kSentinel;
                kernels->linkGains(linkedLeft.data() + offset, linkedRight.data() + offset, frames);
                for (int i = 0; i < frames; ++i) {
                    float l = left[offset + i], r = right[offset + i];
                    referenceLink(l, r);
                    ASSERT_EQ(bitsOf(linkedLeft[offset + i]), bitsOf(l)) << where << " at " << i;
                    ASSERT_EQ(bitsOf(linkedRight[offset + i]), bitsOf(r)) << where << " at " << i;
                }
                ASSERT_EQ(linkedLeft[offset + frames], kSentinel) << where;
                ASSERT_EQ(linkedRight[offset + frames], kSentinel) << where;
            }
        }
    }
}

// The float formula of the link against the double one over gains of every
// size and the pairs where rounding decides.
TEST(SampleKernels, LinkWithoutDoubleDivisionMatchesTheRatioFormula) {
    std::vector<float> left, right;
    auto pair = [&](float l, float r) {
        left.push_back(l);
        right.push_back(r);
        left.push_back(r);
        right.push_back(l);
    };
    const float edges[] = {1.0f, 0.5f, 0.25f, 0.75f, 1e-15f, 1e-30f, FLT_MIN, 0.1f, 0.3333333f};
    for (float a : edges) {
        pair(a, a);
        pair(a, 1.0f);
        pair(a, std::nextafter(a, 0.0f));
        pair(a, std::nextafter(std::nextafter(a, 0.0f), 0.0f));
        if (a < 1.0f) pair(a, std::nextafter(a, 2.0f));
        for (float b : edges) pair(a, b);
    }
    TestRandom random(99);
    for (int i = 0; i < 400000; ++i) {
        switch (i % 4) {
            case 0: pair(random.uniform(1e-4f, 1.0f), random.uniform(1e-4f, 1.0f)); break;
            case 1:  // any normal float in (0, 1]
                pair(fromBits(0x00800000u + random.next() % (0x3F800001u - 0x00800000u)),
                     fromBits(0x00800000u + random.next() % (0x3F800001u - 0x00800000u)));
                break;
            case 2: {  // ratios within a few places of 1
                const float a = random.uniform(1e-6f, 1.0f);
                const std::uint32_t step = random.next() % 5;
                pair(a, fromBits(bitsOf(a) >= step ? bitsOf(a) - step : bitsOf(a)));
                break;
            }
            default: pair(random.uniform(0.5f, 1.0f) * 1e-15f, random.uniform(0.5f, 1.0f)); break;
        }
    }
    for (const SampleKernels* kernels : everyKernel()) {
        std::vector<float> l = left, r = right;
        kernels->linkGains(l.data(), r.data(), static_cast<int>(l.size()));
        for (std::size_t i = 0; i < l.size(); ++i) {
            float expectedLeft = left[i], expectedRight = right[i];
            referenceLink(expectedLeft, expectedRight);
            ASSERT_EQ(bitsOf(l[i]), bitsOf(expectedLeft)) << kernels->name << ": " << left[i] << " / " << right[i];
            ASSERT_EQ(bitsOf(r[i]), bitsOf(expectedRight)) << kernels->name << ": " << left[i] << " / " << right[i];
        }
    }
}

// A host's flush-to-zero and denormals-are-zero change no bit: the flush
// judges the input's bits and the product's double, not a float that the
// host's settings may already have turned into a signed zero.
TEST(SampleKernels, HostFlushSettingsChangeNothing) {
    TestRandom random(3);
    const int frames = 203;
    std::vector<float> input(frames), gains(frames);
    for (int i = 0; i < frames; ++i) {
        const float tiny[] = {1e-45f, -1e-45f, -FLT_MIN, -1e-40f, -kTiny, -0.0f, 0.0f, 3e-10f};
        input[i] = i % 2 ? tiny[random.next() % 8] : anySample(random);
        gains[i] = i % 3 ? 1e-30f : anyGain(random);
    }
    for (const SampleKernels* kernels : everyKernel()) {
        std::vector<float> expectedCopy(frames), expectedOutput(frames);
        BlockMeters expectedMeters;
        // The gains are applied to the flushed copy, as in a block.
        kernels->copyFlushed(input.data(), expectedCopy.data(), frames);
        kernels->applyGains(gains.data(), expectedCopy.data(), 1.0, expectedOutput.data(), frames, expectedMeters);
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(bitsOf(expectedCopy[i]), bitsOf(referenceFlush(input[i]))) << i;
            ASSERT_EQ(bitsOf(expectedOutput[i]), bitsOf(referenceOutput(gains[i], expectedCopy[i], 1.0))) << i;
        }

        std::vector<float> copy(frames), output(frames);
        BlockMeters meters;
        {
            const HostFloatingPointScope host({FE_TONEAREST, true});
            kernels->copyFlushed(input.data(), copy.data(), frames);
            kernels->applyGains(gains.data(), copy.data(), 1.0, output.data(), frames, meters);
        }
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(bitsOf(copy[i]), bitsOf(expectedCopy[i])) << kernels->name << " at " << i << ": " << input[i];
            ASSERT_EQ(bitsOf(output[i]), bitsOf(expectedOutput[i]))
                << kernels->name << " at " << i << ": " << gains[i] << " x " << input[i];
        }
        EXPECT_EQ(bitsOf(meters.lowestGain), bitsOf(expectedMeters.lowestGain)) << kernels->name;
        EXPECT_EQ(bitsOf(meters.highestPeak), bitsOf(expectedMeters.highestPeak)) << kernels->name;
    }
}

// A block is silent only when every sample is a zero, of either sign; one
// other value anywhere, even a subnormal (which compares equal to zero under
// denormals-are-zero), or NaN, makes it not.
TEST(SampleKernels, SilenceIsZerosOfEitherSignOnly) {
    float subnormal;
    const std::uint32_t subnormalBits = 1;
    std::memcpy(&subnormal, &subnormalBits, sizeof subnormal);
    const float others[] = {subnormal, -subnormal, 1e-20f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int frames = 0; frames <= 13; ++frames) {
        std::vector<float> block(frames);
        for (int i = 0; i < frames; ++i) block[i] = i % 2 ? -0.0f : 0.0f;
        EXPECT_TRUE(dvq::allZero(block.data(), frames)) << frames;
        for (int at = 0; at < frames; ++at)
            for (const float other : others) {
                std::vector<float> changed = block;
                changed[at] = other;
                const HostFloatingPointScope host({FE_TONEAREST, true});
                EXPECT_FALSE(dvq::allZero(changed.data(), frames)) << frames << " frames, " << other << " at " << at;
            }
    }
}

TEST(SampleKernels, LowestGainOfAnyLength) {
    EXPECT_EQ(dvq::lowestGain(nullptr, 0), 1.0f);
    for (int frames = 1; frames <= 13; ++frames)
        for (int at = 0; at < frames; ++at) {
            std::vector<float> gains(frames, 0.75f);
            gains[at] = 0.125f;
            EXPECT_EQ(dvq::lowestGain(gains.data(), frames), 0.125f) << frames << " frames, lowest at " << at;
        }
}

TEST(SampleKernels, TheProcessorsWidestKernelsAreChosen) {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(dvq::avx2Kernels() != nullptr, avx2);
    EXPECT_STREQ(dvq::fastestKernels().name, avx2 ? "avx2" : "sse2");
}

}  // namespace
