// The engine's lifecycle and meter words, seen from inside an effect instance.
#include "engine/dynamics_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "formats/vst2/vst2_effect.h"
#include "recording_host.h"
#include "test_signals.h"

namespace {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback()));
        ASSERT_NE(effect, nullptr);
        record = effect->getAeffect();
    }
    void TearDown() override { record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f); }

    VstIntPtr request(VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f) {
        return record->dispatcher(record, opcode, 0, value, nullptr, opt);
    }
    const dvq::DynamicsEngine& engine() { return effect->dynamicsEngine(); }
    void process(std::vector<float>& left, std::vector<float>& right, std::vector<float>& outLeft,
                 std::vector<float>& outRight) {
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        record->processReplacing(record, inputs, outputs, static_cast<VstInt32>(left.size()));
    }
    // One constant-valued block on both channels.
    void processConstant(float value, int frames = 64) {
        std::vector<float> in(frames, value), out(frames), out2(frames);
        std::vector<float> in2 = in;
        process(in, in2, out, out2);
    }

    RecordingHost host;
    dvq::Vst2Effect* effect = nullptr;
    AEffect* record = nullptr;
};

TEST_F(EngineTest, BufferLengthFollowsTheAnnouncedBlockSize) {
    request(effMainsChanged, 1);
    EXPECT_EQ(engine().bufferLength(), 1224) << "no size announced: 1024 + 200";
    request(effSetBlockSize, 512);
    EXPECT_EQ(effect->getBlockSize(), 712);
    EXPECT_EQ(engine().bufferLength(), 912);
    request(effSetBlockSize, -1);
    EXPECT_EQ(engine().bufferLength(), 912);
    EXPECT_EQ(effect->getBlockSize(), 712);
}

TEST_F(EngineTest, RateFactorFollowsTheSampleRate) {
    const struct {
        float rate;
        double factor;
    } cases[] = {{44100.0f, 1.0}, {88200.0f, 0.5}, {22050.0f, 2.0}, {48000.0f, 44100.0 / 48000.0}};
    for (const auto& c : cases) {
        request(effSetSampleRate, 0, c.rate);
        EXPECT_EQ(engine().rateFactor(), c.factor) << c.rate;
        EXPECT_EQ(effect->getSampleRate(), c.rate);
    }
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        request(effSetSampleRate, 0, bad);
    EXPECT_EQ(engine().rateFactor(), 44100.0 / 48000.0);
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);
}

TEST_F(EngineTest, ClipHoldIsSetOnlyAboveFullScale) {
    request(effMainsChanged, 1);  // program 0: no reduction, unity make-up
    processConstant(1.0f);
    EXPECT_EQ(engine().clipHold, 0);
    EXPECT_EQ(engine().outputPeak, 1.0f);
    processConstant(1.0000001f);
    EXPECT_EQ(engine().clipHold, 10);
    EXPECT_EQ(engine().outputPeak, 1.0000001f);
}

// The reader never writes a meter word: it asks, and the audio thread resets
// the words at the start of its next block; until then they read as reset.
TEST_F(EngineTest, MeterResetIsHandedToTheNextBlock) {
    dvq::DynamicsEngine& meters = effect->dynamicsEngine();
    request(effSetProgram, 4);
    record->setParameter(record, 1, 1.0f);  // full make-up gain: the output clips
    request(effMainsChanged, 1);
    processConstant(0.9f, 2000);
    const dvq::EngineMeterReadings before = meters.meterReadings();
    EXPECT_LT(before.minGain, 0.5f);
    EXPECT_GT(before.outputPeak, 1.0f);
    EXPECT_EQ(before.clipHold, 10);

    meters.requestMeterReset();
    EXPECT_EQ(meters.minGain, before.minGain) << "the words wait for the audio thread";
    EXPECT_EQ(meters.clipHold, 10);
    const dvq::EngineMeterReadings pending = meters.meterReadings();
    EXPECT_EQ(pending.minGain, 1.0f);
    EXPECT_EQ(pending.outputPeak, 0.0f);
    EXPECT_EQ(pending.clipHold, -1) << "no clip since the reset asked for";

    processConstant(0.0f, 64);  // silence: the block resets, then meters nothing
    const dvq::EngineMeterReadings after = meters.meterReadings();
    EXPECT_EQ(after.outputPeak, 0.0f);
    EXPECT_EQ(after.clipHold, -1);
    EXPECT_EQ(meters.clipHold, -1);
    processConstant(0.9f, 64);
    EXPECT_EQ(meters.meterReadings().clipHold, 10) << "a clip after the reset reads again";

    meters.requestMeterReset();
    request(effMainsChanged, 0);
    request(effMainsChanged, 1);  // a resume performs a pending reset itself
    const dvq::EngineMeterReadings resumed = meters.meterReadings();
    EXPECT_EQ(resumed.minGain, 1.0f);
    EXPECT_EQ(resumed.clipHold, 0);
}

TEST_F(EngineTest, MetersThroughSuspendAndResume) {
    request(effSetProgram, 4);
    record->setParameter(record, 1, 1.0f);  // full make-up gain: the output clips
    request(effMainsChanged, 1);
    processConstant(0.9f, 2000);
    const float reduced = engine().minGain;
    EXPECT_LT(reduced, 0.5f);
    EXPECT_GT(engine().outputPeak, 1.0f);
    EXPECT_EQ(engine().clipHold, 10);

    request(effMainsChanged, 0);
    EXPECT_EQ(engine().minGain, 1.0f);
    EXPECT_EQ(engine().outputPeak, 0.0f);
    EXPECT_EQ(engine().clipHold, 10) << "suspend leaves the clip LED alone";

    request(effMainsChanged, 1);
    EXPECT_EQ(engine().clipHold, 0);
    for (int channel : {0, 1})
        for (int i = 0; i < engine().bufferLength(); ++i) {
            ASSERT_EQ(engine().detector(channel).gainVector[i], 1.0f);
            ASSERT_EQ(engine().detector(channel).gain, 1.0f);
        }
    for (int i = 0; i < engine().bufferLength(); ++i) {
        ASSERT_EQ(engine().engineControls().scratchLeft[i], 0.0f);
        ASSERT_EQ(engine().engineControls().scratchRight[i], 0.0f);
    }
}

// The input copy keeps zero's sign and lets infinities and NaN pass; only
// magnitudes strictly between 0 and 2^-32 become +0.0, in the copy the
// detectors read and in the output (program 0: unity gain and make-up).
TEST_F(EngineTest, TinySampleFlushKeepsZeroSigns) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{-0.0f, -0.0f}, {0.0f, 0.0f},        {1e-12f, 0.0f},   {-1e-12f, 0.0f},
                              {-1e-45f, 0.0f}, {3e-10f, 3e-10f},   {-3e-10f, -3e-10f}, {0x1p-32f, 0x1p-32f},
                              {-0x1p-32f, -0x1p-32f}, {inf, inf}, {-inf, -inf},    {nan, nan}};
    const int frames = sizeof cases / sizeof cases[0];
    auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    request(effMainsChanged, 1);
    std::vector<float> left(frames), right(frames), outLeft(frames), outRight(frames);
    for (int i = 0; i < frames; ++i) left[i] = right[i] = cases[i][0];
    process(left, right, outLeft, outRight);
    const dvq::EngineControls& controls = engine().engineControls();
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(bits(controls.scratchLeft[i]), bits(cases[i][1])) << cases[i][0];
        EXPECT_EQ(bits(controls.scratchRight[i]), bits(cases[i][1])) << cases[i][0];
        EXPECT_EQ(bits(outLeft[i]), bits(cases[i][1])) << cases[i][0];
        EXPECT_EQ(bits(outRight[i]), bits(cases[i][1])) << cases[i][0];
    }
}

// A silent block right after a loud one, while the gains still recover:
// the outputs are the input's zeros with their signs, as the full product
// gives them, and the gain meter still takes the block's lowest gain.
TEST_F(EngineTest, SilentBlockKeepsItsZerosAndMetersItsGains) {
    request(effSetProgram, 3);
    request(effMainsChanged, 1);
    processConstant(0.9f, 2000);
    const int frames = 333;
    std::vector<float> left(frames), right(frames), outLeft(frames, 5.0f), outRight(frames, 5.0f);
    for (int i = 0; i < frames; ++i) left[i] = right[i] = (i % 3 == 0) ? -0.0f : 0.0f;
    effect->dynamicsEngine().requestMeterReset();
    process(left, right, outLeft, outRight);
    auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    float lowest = 1.0f;
    for (int channel : {0, 1})
        for (int i = 0; i < frames; ++i) lowest = std::fmin(lowest, engine().detector(channel).gainVector[i]);
    ASSERT_LT(lowest, 0.9f) << "the gains are still reduced";
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(bits(outLeft[i]), bits(left[i])) << i;
        ASSERT_EQ(bits(outRight[i]), bits(right[i])) << i;
    }
    EXPECT_EQ(engine().minGain, lowest);
    EXPECT_EQ(engine().outputPeak, 0.0f);
}

// The stereo link changes the gain vectors, never a detector's own gain.
TEST_F(EngineTest, LinkedDetectorsKeepTheirOwnGains) {
    request(effSetProgram, 1);
    request(effMainsChanged, 1);
    std::vector<float> left(400, 0.9f), right(400, 0.05f), outLeft(400), outRight(400);
    process(left, right, outLeft, outRight);
    EXPECT_EQ(engine().detector(1).gain, 1.0f);
    EXPECT_LT(engine().detector(0).gain, 0.9f);
    EXPECT_EQ(engine().detector(1).gainVector[399], engine().detector(0).gain);
}

TEST_F(EngineTest, ProcessingAllocatesNothing) {
    request(effSetProgram, 3);
    request(effSetBlockSize, 256);
    request(effMainsChanged, 1);
    std::vector<float> left = programmeSignal(4096, 9), right = programmeSignal(4096, 10);
    std::vector<float> outLeft(4096), outRight(4096);
    const long before = allocationCount();
    process(left, right, outLeft, outRight);  // longer than the buffers: processed in pieces
    for (int i = 0; i < 20; ++i) record->setParameter(record, 0, 0.05f * i);
    process(left, left, outLeft, outLeft);
    EXPECT_EQ(allocationCount(), before);
}

// Finite input gives finite output for any parameter value: an absurd but
// finite "Gain" (its make-up near the float limit) maps as the nearest end
// of its range, and inputs near the float limit are held at it.
TEST_F(EngineTest, FiniteInputGivesFiniteOutputForAnyValue) {
    request(effSetBlockSize, 64);
    request(effMainsChanged, 1);
    const float huge = std::numeric_limits<float>::max();
    const float gains[] = {1.4e12f, 2.0f, -3.0f, 1e30f, -1e30f, huge, -huge, 1.0f};
    for (float gain : gains) {
        for (float reduction : {0.0f, 1.0f, 1e30f, -1e30f}) {
            record->setParameter(record, 1, gain);
            record->setParameter(record, 0, reduction);
            EXPECT_LE(std::fabs(engine().engineControls().makeupGain.load()), 101.0f) << gain;
            for (float level : {1.0f, 1e30f, huge, -huge}) {
                std::vector<float> left(64, level), right(64, -level), outLeft(64), outRight(64);
                left[5] = 0.0f;
                process(left, right, outLeft, outRight);
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]))
                        << "Gain " << gain << ", Reduction " << reduction << ", input " << level << " at " << i;
            }
        }
    }
}

}  // namespace
