// Levels of a render: peak, RMS, loudness and true peak of input and output
// per channel, clipped and non-finite samples, and a track of short RMS
// windows for the plot and the deepest reduction. Non-finite samples are
// counted and left out of every level.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct LevelWindow {
    double inputDb;      // RMS level of the input over the window, dBFS
    double outputDb;     // RMS level of the output, dBFS
    double reductionDb;  // output against input, less the make-up gain; 0 for a quiet window
};

// One signal's levels (the input's or the output's), per channel.
struct SignalLevels {
    std::vector<double> peak, squares, truePeak;  // linear; truePeak empty when not measured
    std::vector<std::int64_t> nonFinite, clipped;
    double loudnessLufs = -HUGE_VAL;  // integrated, -inf when too short or silent
    std::int64_t frames = 0;

    double peakDb() const;           // over all channels; -inf for silence
    double rmsDb() const;
    double channelPeakDb(int channel) const;
    double channelRmsDb(int channel) const;
    double truePeakDb() const;
    double channelTruePeakDb(int channel) const;
    std::int64_t nonFiniteSamples() const;
    std::int64_t clippedSamples() const;
};

class LevelStatistics {
public:
    static constexpr double kWindowSeconds = 0.01;

    // makeupDb is taken off the output-to-input ratio when it is known.
    // True peak needs four-times oversampling, which costs more than the
    // render itself; it is measured only when asked for.
    LevelStatistics(int sampleRate, int channels, double makeupDb, bool truePeak);
    bool measuresTruePeak() const { return truePeakWanted; }
    ~LevelStatistics();

    // Interleaved input and output frames, the output aligned with its input.
    void add(const float* input, const float* output, std::int64_t frames);
    // add() in two parts that share nothing, for two threads: the input's
    // levels, and the output's with the track of windows.
    void addInput(const float* input, std::int64_t frames);
    void addOutput(const float* input, const float* output, std::int64_t frames);
    void finish();

    const SignalLevels& input() const { return in; }
    const SignalLevels& output() const { return out; }
    double deepestReductionDb() const { return deepestReduction; }  // a positive number of dB
    double windowSeconds() const { return double(windowFrames) / rate; }
    const std::vector<LevelWindow>& windows() const { return track; }

    // 20 log10, with -inf for 0.
    static double toDb(double linear);

private:
    struct Loudness;
    void closeWindow();
    void measure(SignalLevels& levels, Loudness& loudness, std::vector<float>& finiteCopy, const float* samples,
                 std::int64_t frames);

    int rate, channels, windowFrames;
    double makeupDb;
    bool truePeakWanted;
    SignalLevels in, out;
    std::unique_ptr<Loudness> inLoudness, outLoudness;
    double windowInput = 0.0, windowOutput = 0.0;
    std::int64_t windowSamplesIn = 0, windowSamplesOut = 0;
    int framesInWindow = 0;
    double deepestReduction = 0.0;
    std::vector<LevelWindow> track;
    std::vector<float> inFinite, outFinite;
};
