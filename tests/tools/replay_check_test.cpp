// The check of dvq-dataflow-bound's replay on what the tool measures: the
// benchmark programme in every factory program, both channels. Built twice:
// with the tool's replay, which must pass, and with the replay built with
// DVQ_INEXACT_REPLAY (U's division by D + 1 as a multiplication by its
// reciprocal), which must fail at U although its float gains agree with the
// reference's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_programme.h"
#include "engine/dynamics_engine.h"
#include "engine/gain_computer.h"
#include "engine/sample_kernels.h"
#include "model_check.h"
#include "plugin/program_bank.h"
#include "program_settings.h"

namespace {

#ifdef DVQ_INEXACT_REPLAY
constexpr bool kExactReplay = false;
#else
constexpr bool kExactReplay = true;
#endif

dvq::InstructionLatencies unitLatencies() {
    dvq::InstructionLatencies l;
    l.add = l.mul = l.div = l.sqrt = l.minMax = l.abs = l.floatRoundTrip = l.cycle = 1.0;
    return l;
}

std::vector<float> referenceGains(const std::vector<float>& samples, const dvq::EngineControls& controls,
                                  double rateFactor) {
    dvq::ChannelDetector detector;
    dvq::resetDetector(detector);
    detector.gainVector = std::make_unique<float[]>(samples.size());
    dvq::computeChannelGain(detector, samples.data(), controls, rateFactor, static_cast<int>(samples.size()));
    return {detector.gainVector.get(), detector.gainVector.get() + samples.size()};
}

TEST(ReplayCheck, TheBenchmarkProgrammeInEveryProgram) {
    const int frames = 2 * static_cast<int>(dvq::kBenchSampleRate);
    std::vector<float> left, right;
    dvq::benchProgramme(frames, false, left, right);
    for (std::vector<float>* channel : {&left, &right})
        for (float& x : *channel) x = dvq::flushTinySample(x);

    int failed = 0, failedWithTheGainsEqual = 0;
    for (int program = 0; program < dvq::kNumPrograms; ++program) {
        int failedHere = 0;
        dvq::DynamicsEngine engine;
        dvq::applyFactoryProgram(engine, program);
        const dvq::EngineControls& controls = engine.engineControls();
        for (const std::vector<float>* channel : {&left, &right}) {
            const std::string where =
                "program " + std::to_string(program) + (channel == &left ? ", left" : ", right");
            const dvq::CheckedReplay checked =
                dvq::checkedReplay(channel->data(), frames, controls, engine.rateFactor(), unitLatencies());
            if (kExactReplay) {
                EXPECT_EQ(checked.difference, "") << where;
                continue;
            }
            // U is the one value the rewrite changes, so it is the first to differ.
            if (checked.difference.empty()) continue;
            ++failedHere;
            EXPECT_EQ(checked.difference.rfind("sample ", 0), 0u) << where << ": " << checked.difference;
            EXPECT_NE(checked.difference.find(", U (the release's reduction term): the replay gives "),
                      std::string::npos)
                << where << ": " << checked.difference;
            failedWithTheGainsEqual +=
                checked.replay.gains == referenceGains(*channel, controls, engine.rateFactor());
        }
        // The two programs the tool measures unless told otherwise.
        if (!kExactReplay && (program == 1 || program == 3)) {
            EXPECT_GT(failedHere, 0) << "the inexact replay passes program " << program;
        }
        failed += failedHere;
    }
    if (!kExactReplay) {
        // What comparing the gains alone would have let through.
        EXPECT_GT(failedWithTheGainsEqual, 0) << failed << " channels failed, none with every gain equal";
    }
}

}  // namespace
