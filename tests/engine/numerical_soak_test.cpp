// Long stretches of audio at several rates with random programmes and
// parameter changes between blocks: for finite input the output is finite,
// every gain stays in (0, 1], the detector state finite, the meters in range.
// DVQ_SOAK_MINUTES sets the minutes of audio per rate (default 2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "recording_host.h"
#include "test_signals.h"

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct SoakResult {
    long frames = 0, failures = 0;
};

// Hosts create and delete instances one at a time; each soak then runs on
// its own thread, as instances on different tracks do.
SoakResult soak(dvq::Vst2Effect* effect, float rate, double minutes, std::uint32_t seed) {
    SoakResult result;
    AEffect* record = effect->getAeffect();
    TestRandom random(seed);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, rate);
    record->dispatcher(record, effSetBlockSize, 0, 512, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    const std::vector<float> left = programmeSignal(1 << 16, seed, 3.0f), right = programmeSignal(1 << 16, seed + 1, 3.0f);
    std::vector<float> outLeft(2048), outRight(2048);
    const dvq::DynamicsEngine& engine = effect->dynamicsEngine();
    const long total = static_cast<long>(minutes * 60.0 * rate);
    while (result.frames < total) {
        // Between blocks: a parameter, sometimes a program, now and then off and on.
        const std::uint32_t what = random.next() % 100;
        if (what < 30) record->setParameter(record, static_cast<VstInt32>(random.next() % 8), random.uniform(0.0f, 1.0f));
        if (what == 30) record->dispatcher(record, effSetProgram, 0, random.next() % 10, nullptr, 0.0f);
        if (what == 31) record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        const int frames = 1 + static_cast<int>(random.next() % 2000);  // past the buffers too
        const std::size_t at = random.next() % ((1 << 16) - 2048);
        const bool silence = random.next() % 8 == 0;
        std::vector<float> inLeft(left.begin() + at, left.begin() + at + frames);
        std::vector<float> inRight(right.begin() + at, right.begin() + at + frames);
        if (silence) std::fill(inLeft.begin(), inLeft.end(), 0.0f);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        record->processReplacing(record, inputs, outputs, frames);
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(outLeft[i]) || !std::isfinite(outRight[i])) ++result.failures;
        for (int c = 0; c < 2; ++c) {
            const dvq::ChannelDetector& d = engine.detector(c);
            const bool sound = std::isfinite(d.envelope) && d.envelope >= 0.0001f && std::isfinite(d.gateGain) &&
                               std::isfinite(d.transientWeight) && std::isfinite(d.holdWeight) &&
                               d.gain > 0.0f && d.gain <= 1.0f;
            if (!sound) ++result.failures;
            for (int i = 0; i < std::min(frames, engine.bufferLength()); ++i)
                if (!(d.gainVector[i] > 0.0f && d.gainVector[i] <= 1.0f)) ++result.failures;
        }
        const float minGain = engine.minGain, peak = engine.outputPeak;
        if (!(minGain > 0.0f && minGain <= 1.0f) || !(peak >= 0.0f && std::isfinite(peak)) || engine.clipHold > 10)
            ++result.failures;
        result.frames += frames;
    }
    return result;
}

TEST(NumericalSoak, HoursOfRandomProgrammeStaySound) {
    const char* setting = std::getenv("DVQ_SOAK_MINUTES");
    const double minutes = setting ? std::atof(setting) : 2.0;
    const float rates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    SoakResult results[5];
    dvq::Vst2Effect* effects[5];
    for (auto& effect : effects) effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(quietHost));
    std::vector<std::thread> threads;
    for (int r = 0; r < 5; ++r)
        threads.emplace_back([&, r] { results[r] = soak(effects[r], rates[r], minutes, 100u + r); });
    for (std::thread& t : threads) t.join();
    for (auto* effect : effects) {
        AEffect* record = effect->getAeffect();
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
    double seconds = 0.0;
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(results[r].failures, 0) << rates[r] << " Hz";
        seconds += results[r].frames / rates[r];
    }
    RecordProperty("audio_seconds", static_cast<int>(seconds));
    std::printf("soaked %.1f minutes of audio\n", seconds / 60.0);
}

}  // namespace
