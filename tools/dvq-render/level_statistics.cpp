/*
 * Measures an input and an output signal block by block. measure gathers per-channel totals for
 * one signal and passes its samples to libebur128, while addOutput also sums both signals into
 * short windows that closeWindow turns into the level and reduction track. finish must follow the
 * last block: it closes a partial window and fetches loudness and true peak, which the library
 * gives only on request.
 */
#include "level_statistics.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kQuietWindowDb = -80.0;  // no reduction is read off quieter windows
constexpr double kPlotFloorDb = -120.0;   // where silent windows sit in the track
}  // namespace

// Integrated loudness and true peak from the EBU R 128 library.
struct LevelStatistics::Loudness {
    // Stays null if the library cannot set up the state; its users check for that and go without
    // loudness.
    ebur128_state* state = nullptr;
    Loudness(int channels, int rate, bool truePeak) {
        state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                             EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
        // A mono file is one channel heard from both speakers.
        if (state && channels == 1) ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    }
    ~Loudness() {
        if (state) ebur128_destroy(&state);
    }
};

// Full scale, 1.0, is 0 dB and 0.5 is about -6.02 dB. Zero and NaN both fail the comparison and
// give minus infinity.
double LevelStatistics::toDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -HUGE_VAL; }

namespace {
double fullDb(double linear) { return LevelStatistics::toDb(linear); }
double sum(const std::vector<double>& values) {
    double total = 0.0;
    for (double v : values) total += v;
    return total;
}
// Starting from zero makes an empty list, such as the true peaks when they were not asked for,
// read as minus infinity in dB.
double largest(const std::vector<double>& values) {
    double top = 0.0;
    for (double v : values) top = std::max(top, v);
    return top;
}
}  // namespace

double SignalLevels::peakDb() const { return fullDb(largest(peak)); }
double SignalLevels::truePeakDb() const { return fullDb(largest(truePeak)); }
double SignalLevels::channelPeakDb(int channel) const { return fullDb(peak[channel]); }
double SignalLevels::channelTruePeakDb(int channel) const { return fullDb(truePeak[channel]); }

// Pools the channels into one mean. Samples that were not finite added nothing to the squares, so
// they are taken out of the divisor too.
double SignalLevels::rmsDb() const {
    std::int64_t counted = 0;
    for (std::size_t c = 0; c < peak.size(); ++c) counted += frames - nonFinite[c];
    return counted > 0 ? fullDb(std::sqrt(sum(squares) / double(counted))) : -HUGE_VAL;
}

double SignalLevels::channelRmsDb(int channel) const {
    const std::int64_t counted = frames - nonFinite[channel];
    return counted > 0 ? fullDb(std::sqrt(squares[channel] / double(counted))) : -HUGE_VAL;
}

std::int64_t SignalLevels::nonFiniteSamples() const {
    std::int64_t total = 0;
    for (std::int64_t n : nonFinite) total += n;
    return total;
}

std::int64_t SignalLevels::clippedSamples() const {
    std::int64_t total = 0;
    for (std::int64_t n : clipped) total += n;
    return total;
}

// A window has at least one frame, because addOutput compares a count that starts at one and would
// never meet zero.
LevelStatistics::LevelStatistics(int sampleRate, int channelCount, double makeup, bool truePeak)
    : rate(sampleRate),
      channels(channelCount),
      windowFrames(std::max(1, static_cast<int>(std::lround(sampleRate * kWindowSeconds)))),
      makeupDb(makeup),
      truePeakWanted(truePeak),
      inLoudness(std::make_unique<Loudness>(channelCount, sampleRate, truePeak)),
      outLoudness(std::make_unique<Loudness>(channelCount, sampleRate, truePeak)) {
    for (SignalLevels* levels : {&in, &out}) {
        levels->peak.assign(channels, 0.0);
        levels->squares.assign(channels, 0.0);
        if (truePeak) levels->truePeak.assign(channels, 0.0);
        levels->nonFinite.assign(channels, 0);
        levels->clipped.assign(channels, 0);
    }
}

LevelStatistics::~LevelStatistics() = default;

void LevelStatistics::measure(SignalLevels& levels, Loudness& loudness, std::vector<float>& finiteCopy,
                              const float* samples, std::int64_t frames) {
    finiteCopy.resize(static_cast<std::size_t>(frames) * channels);
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const std::size_t i = static_cast<std::size_t>(f * channels + c);
            const double x = samples[i];
            if (!std::isfinite(x)) {
                ++levels.nonFinite[c];
                // A zero takes the sample's place so that the library keeps the right timing while
                // no NaN or infinity enters its filters.
                finiteCopy[i] = 0.0f;
                continue;
            }
            finiteCopy[i] = samples[i];
            levels.peak[c] = std::max(levels.peak[c], std::fabs(x));
            levels.squares[c] += x * x;
            if (std::fabs(x) > 1.0) ++levels.clipped[c];
        }
    if (loudness.state) ebur128_add_frames_float(loudness.state, finiteCopy.data(), static_cast<size_t>(frames));
    levels.frames += frames;
}

void LevelStatistics::add(const float* input, const float* output, std::int64_t frames) {
    addInput(input, frames);
    addOutput(input, output, frames);
}

void LevelStatistics::addInput(const float* input, std::int64_t frames) {
    measure(in, *inLoudness, inFinite, input, frames);
}

// Needs the input again because a window compares both signals over the same frames. Samples are
// counted separately, as either side may have some that are not finite.
void LevelStatistics::addOutput(const float* input, const float* output, std::int64_t frames) {
    measure(out, *outLoudness, outFinite, output, frames);
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double x = input[f * channels + c], y = output[f * channels + c];
            if (std::isfinite(x)) {
                windowInput += x * x;
                ++windowSamplesIn;
            }
            if (std::isfinite(y)) {
                windowOutput += y * y;
                ++windowSamplesOut;
            }
        }
        // The count carries over between calls, so the size of the blocks does not shift the
        // windows.
        if (++framesInWindow == windowFrames) closeWindow();
    }
}

void LevelStatistics::finish() {
    // The last window may be short; its level is still right, being averaged over its own samples.
    if (framesInWindow > 0) closeWindow();
    for (auto [levels, loudness] : {std::pair{&in, inLoudness.get()}, std::pair{&out, outLoudness.get()}}) {
        if (!loudness->state) continue;
        double lufs = -HUGE_VAL;
        // Silence has no finite loudness, in which case the field keeps the value it had.
        if (ebur128_loudness_global(loudness->state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
            levels->loudnessLufs = lufs;
        for (int c = 0; c < channels && truePeakWanted; ++c) {
            double peak = 0.0;
            if (ebur128_true_peak(loudness->state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
                levels->truePeak[c] = std::max(peak, levels->peak[c]);  // never below the sample peak
        }
    }
}

// Levels are held at -120 dB or above, also for a window without a finite sample, so the track
// contains no infinity from silence.
void LevelStatistics::closeWindow() {
    auto level = [](double squares, std::int64_t samples) {
        return samples > 0 ? std::max(toDb(std::sqrt(squares / double(samples))), kPlotFloorDb) : kPlotFloorDb;
    };
    LevelWindow window;
    window.inputDb = level(windowInput, windowSamplesIn);
    window.outputDb = level(windowOutput, windowSamplesOut);
    window.reductionDb = 0.0;
    // The makeup gain is taken off first: -20 dB in, -23 dB out and 2 dB of makeup give -5 dB. A
    // positive result is a boost and counts as no reduction.
    if (window.inputDb > kQuietWindowDb)
        window.reductionDb = std::min(window.outputDb - window.inputDb - makeupDb, 0.0);
    // Kept as a positive number of dB, unlike the values in the track.
    deepestReduction = std::max(deepestReduction, -window.reductionDb);
    track.push_back(window);
    windowInput = windowOutput = 0.0;
    windowSamplesIn = windowSamplesOut = 0;
    framesInWindow = 0;
}
