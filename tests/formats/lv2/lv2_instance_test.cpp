// The LV2 adapter through the built module's lv2_descriptor, as a host
// drives it: odd run lengths, the host's announced maximum, the channel
// values at the start of processing, and the meters.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>

#include "lv2_fixture.h"

namespace {

enum : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl, kGainReduction = 12, kOutputPeak, kClip };
constexpr int kChanModeIndex = 6, kChanSelectIndex = 7;

struct Lv2Run {
    Audio output;
    std::vector<float> gainReduction, outputPeak, clip;  // per run
};

// Runs input through one instance in runs of the given lengths, cycled.
// switchTo, when given, is set on the control ports after the first run.
Lv2Run renderLv2(const Audio& input, const Values& values, const std::vector<uint32_t>& lengths,
                 const LV2_Feature* const* features, const Values* switchTo = nullptr) {
    const LV2_Descriptor* descriptor = lv2Descriptor();
    LV2_Handle instance = descriptor->instantiate(descriptor, input.rate, DVQ_LV2_BUNDLE_DIR, features);
    EXPECT_NE(instance, nullptr);
    Lv2Run result;
    if (!instance) return result;
    Values controls = values;
    float meters[3] = {};
    for (uint32_t i = 0; i < 8; ++i) descriptor->connect_port(instance, kFirstControl + i, &controls[i]);
    for (uint32_t i = 0; i < 3; ++i) descriptor->connect_port(instance, kGainReduction + i, &meters[i]);
    descriptor->activate(instance);
    const std::size_t frames = input.frames();
    result.output = {2, input.rate, std::vector<float>(input.samples.size())};
    std::vector<float> left, right, outLeft, outRight;
    std::size_t done = 0;
    for (std::size_t r = 0; done < frames; ++r) {
        const std::size_t n = std::min<std::size_t>(lengths[r % lengths.size()], frames - done);
        left.assign(n, 0.0f), right.assign(n, 0.0f), outLeft.assign(n, 0.0f), outRight.assign(n, 0.0f);
        for (std::size_t f = 0; f < n; ++f) {
            left[f] = input.samples[(done + f) * 2];
            right[f] = input.samples[(done + f) * 2 + 1];
        }
        descriptor->connect_port(instance, kInLeft, left.data());
        descriptor->connect_port(instance, kInRight, right.data());
        descriptor->connect_port(instance, kOutLeft, outLeft.data());
        descriptor->connect_port(instance, kOutRight, outRight.data());
        descriptor->run(instance, static_cast<uint32_t>(n));
        if (r == 0 && switchTo) controls = *switchTo;
        for (std::size_t f = 0; f < n; ++f) {
            result.output.samples[(done + f) * 2] = outLeft[f];
            result.output.samples[(done + f) * 2 + 1] = outRight[f];
        }
        result.gainReduction.push_back(meters[0]);
        result.outputPeak.push_back(meters[1]);
        result.clip.push_back(meters[2]);
        done += n;
    }
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    return result;
}

Audio hotInput(int rate) {
    Audio input = testFile(2, 30000, 7, rate);
    for (float& s : input.samples) s *= 1.5f;  // drives the output past full scale now and then
    return input;
}

const std::vector<uint32_t> kOddLengths = {1, 7, 333, 5000};

TEST(Lv2Instance, OddRunLengthsGiveTheVst2BitsWithAndWithoutAnAnnouncedMaximum) {
    Lv2HostFeatures announced(4096);
    const LV2_Feature* const none[] = {nullptr};
    for (int rate : {44100, 96000}) {
        const Audio input = hotInput(rate);
        for (int program : {0, 3, 9}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + ", program " + std::to_string(program));
            const Audio expected = renderVst(input, programValues(program));
            EXPECT_EQ(firstDifference(renderLv2(input, programValues(program), kOddLengths, announced.list()).output.samples,
                                      expected.samples), -1);
            EXPECT_EQ(firstDifference(renderLv2(input, programValues(program), kOddLengths, none).output.samples,
                                      expected.samples), -1);
        }
    }
}

// A run with an audio port connected to NULL (a host may leave one so): a
// NULL input reads as silence, a NULL output is not written, and the
// connected outputs are processed as ever, never left with what they held.
TEST(Lv2Instance, ARunWithANullAudioPortWritesTheConnectedOutputs) {
    const LV2_Descriptor* descriptor = lv2Descriptor();
    ASSERT_NE(descriptor, nullptr);
    const Audio input = hotInput(44100);
    const std::size_t n = 2048;
    std::vector<float> left(n), right(n), silence(n, 0.0f);
    for (std::size_t f = 0; f < n; ++f) left[f] = input.samples[2 * f], right[f] = input.samples[2 * f + 1];
    Values controls = programValues(3);
    // One run of an instance with the given ports, outputs prefilled with 7.
    auto runWith = [&](float* inLeft, float* inRight, bool outLeft, bool outRight) {
        LV2_Handle instance = descriptor->instantiate(descriptor, 44100.0, DVQ_LV2_BUNDLE_DIR, nullptr);
        std::vector<float> outputs[2] = {std::vector<float>(n, 7.0f), std::vector<float>(n, 7.0f)};
        for (uint32_t i = 0; i < 8; ++i) descriptor->connect_port(instance, kFirstControl + i, &controls[i]);
        descriptor->connect_port(instance, kInLeft, inLeft);
        descriptor->connect_port(instance, kInRight, inRight);
        descriptor->connect_port(instance, kOutLeft, outLeft ? outputs[0].data() : nullptr);
        descriptor->connect_port(instance, kOutRight, outRight ? outputs[1].data() : nullptr);
        descriptor->activate(instance);
        descriptor->run(instance, static_cast<uint32_t>(n));
        descriptor->deactivate(instance);
        descriptor->cleanup(instance);
        return std::pair<std::vector<float>, std::vector<float>>(outputs[0], outputs[1]);
    };
    const auto withSilentRight = runWith(left.data(), silence.data(), true, true);
    const auto withSilentLeft = runWith(silence.data(), right.data(), true, true);
    const auto both = runWith(left.data(), right.data(), true, true);
    EXPECT_EQ(runWith(left.data(), nullptr, true, true), withSilentRight) << "no right input";
    EXPECT_EQ(runWith(nullptr, right.data(), true, true), withSilentLeft) << "no left input";
    EXPECT_EQ(runWith(left.data(), right.data(), true, false).first, both.first) << "no right output";
    EXPECT_EQ(runWith(left.data(), right.data(), false, true).second, both.second) << "no left output";
}

TEST(Lv2Instance, RefusesSampleRatesOutsideTheEnginesRange) {
    const LV2_Descriptor* descriptor = lv2Descriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, "urn:gmk-5804-dvq:lv2");
    for (double rate : {0.0, 1000.0, 2.0e7, -44100.0})
        EXPECT_EQ(descriptor->instantiate(descriptor, rate, DVQ_LV2_BUNDLE_DIR, nullptr), nullptr) << rate;
}

// A host reads the meter ports once per its own update, skipping runs: a
// burst shows for a whole hold window (100 ms) after its run, and is gone
// two windows later.
TEST(Lv2Instance, MetersHoldEachBurstForATenthOfASecond) {
    constexpr std::size_t kRun = 333, kBurstRun = 30, kHold = 4411;  // frames at 44.1 kHz
    Audio input{2, 44100, std::vector<float>(2 * 44100, 0.0f)};
    for (std::size_t f = kBurstRun * kRun; f < kBurstRun * kRun + 100; ++f)
        input.samples[2 * f] = input.samples[2 * f + 1] = (f % 2 ? 1.5f : -1.5f);
    const Lv2Run run = renderLv2(input, programValues(0), {kRun}, nullptr);
    ASSERT_GT(run.outputPeak.size(), kBurstRun + 3 * kHold / kRun);
    for (std::size_t r = 0; r < kBurstRun; ++r) EXPECT_EQ(run.outputPeak[r], 0.0f) << r;
    EXPECT_GT(run.outputPeak[kBurstRun], 0.0f);
    const std::size_t burstEnd = (kBurstRun + 1) * kRun;
    for (std::size_t r = kBurstRun; (r + 1) * kRun <= burstEnd + kHold; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        EXPECT_EQ(run.outputPeak[r], run.outputPeak[kBurstRun]);
        EXPECT_EQ(run.clip[r], run.clip[kBurstRun]);
    }
    for (std::size_t r = (burstEnd + 2 * kHold) / kRun + 1; r < run.outputPeak.size(); ++r) {
        EXPECT_EQ(run.outputPeak[r], 0.0f) << r;
        EXPECT_EQ(run.clip[r], 0.0f) << r;
    }
    for (float gain : run.gainReduction) {
        EXPECT_GT(gain, 0.0f);
        EXPECT_LE(gain, 1.0f);
    }
}

}  // namespace
