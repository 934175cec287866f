/*
 * Times the whole engine and the bare gain computer on the same signal and reports each as thread
 * CPU nanoseconds per frame. Both run through timeChunk, which feeds one second of samples in
 * blocks, and the median of the chunk times becomes the cost. The gain computer takes its controls
 * and rate factor from the engine, so the factory program has to be applied before either is
 * timed.
 */
#include "engine_cost.h"

#include <time.h>

#include <algorithm>
#include <memory>

#include "bench_programme.h"
#include "engine/dynamics_engine.h"
#include "engine/fast_gain_computer.h"
#include "engine/gain_computer.h"
#include "program_settings.h"

namespace dvq {
namespace {

constexpr int kChunkFrames = static_cast<int>(kBenchSampleRate);

// Only differences of two readings mean anything. The clock stands still while the thread is not
// running, so time spent preempted is left out.
double threadNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + static_cast<double>(now.tv_nsec);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// ns per frame of one chunk; process(offset, frames) runs one block.
template <typename Process>
double timeChunk(int chunk, int block, Process&& process) {
    const int start = chunk * kChunkFrames;
    const double started = threadNanoseconds();
    // The last block is cut to what is left: with 44100 frames and block 512, 86 full blocks cover
    // 44032 and the last takes 68.
    for (int done = 0; done < kChunkFrames; done += block) process(start + done, std::min(block, kChunkFrames - done));
    return (threadNanoseconds() - started) / kChunkFrames;
}

}  // namespace

MeasuredCost measureCost(int program, const std::vector<float>& left, const std::vector<float>& right, int block) {
    const int chunks = static_cast<int>(std::min(left.size(), right.size()) / kChunkFrames);
    MeasuredCost cost;
    if (chunks == 0) return cost;
    std::vector<float> inLeft(left), inRight(right);
    std::vector<float> outLeft(block), outRight(block);

    DynamicsEngine engine;
    applyFactoryProgram(engine, program);
    const ChannelLayout stereo;
    auto processEngine = [&](int offset, int frames) {
        float* inputs[2] = {inLeft.data() + offset, inRight.data() + offset};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        engine.processReplacing(inputs, outputs, frames);
    };
    const GainKernels& gains = fastestGainKernels();  // as the engine chooses it
    ChannelDetector detectors[2];
    for (ChannelDetector& detector : detectors) detector.gainVector = std::make_unique<float[]>(block);
    auto processGains = [&](int offset, int frames) {
        gains.stereo(detectors[0], detectors[1], left.data() + offset, right.data() + offset, engine.engineControls(),
                     engine.rateFactor(), frames);
    };

    // A first chunk warms code and data; the timed runs start from a reset,
    // as the replay does, and take turns chunk by chunk, so that a change in
    // the machine's load falls on both.
    engine.resume(stereo, block);
    timeChunk(0, block, processEngine);
    engine.resume(stereo, block);
    for (ChannelDetector& detector : detectors) resetDetector(detector);
    timeChunk(0, block, processGains);
    for (ChannelDetector& detector : detectors) resetDetector(detector);
    std::vector<double> engineChunks, gainChunks;
    // The engine and the detectors hold separate state, so taking turns does not disturb either,
    // and each goes on from where its own previous chunk ended.
    for (int chunk = 0; chunk < chunks; ++chunk) {
        engineChunks.push_back(timeChunk(chunk, block, processEngine));
        gainChunks.push_back(timeChunk(chunk, block, processGains));
    }
    cost.engine = median(engineChunks);
    cost.gainComputer = median(gainChunks);
    return cost;
}

}  // namespace dvq
