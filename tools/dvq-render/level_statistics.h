// Levels of a render: overall peak and RMS of input and output, clipped
// samples, and a 10 ms level track for the plot and the deepest reduction.
#pragma once

#include <cstdint>
#include <vector>

struct LevelWindow {
    double inputDb;      // RMS level of the input over the window, dBFS
    double outputDb;     // RMS level of the output, dBFS
    double reductionDb;  // output against input, less the make-up gain; 0 for a quiet window
};

class LevelStatistics {
public:
    static constexpr double kFloorDb = -120.0;

    // makeupDb is taken off the output-to-input ratio when it is known.
    LevelStatistics(int sampleRate, int channels, double makeupDb);

    // Interleaved input and output frames.
    void add(const float* input, const float* output, std::int64_t frames);
    void finish();

    double inputPeakDb() const { return toDb(inputPeak); }
    double outputPeakDb() const { return toDb(outputPeak); }
    double inputRmsDb() const;
    double outputRmsDb() const;
    double deepestReductionDb() const { return deepestReduction; }  // a positive number of dB
    std::int64_t clippedSamples() const { return clipped; }
    std::int64_t frames() const { return totalFrames; }
    double windowSeconds() const { return double(windowFrames) / rate; }
    const std::vector<LevelWindow>& windows() const { return track; }

    static double toDb(double linear);

private:
    void closeWindow();

    int rate, channels, windowFrames;
    double makeupDb;
    double inputPeak = 0.0, outputPeak = 0.0, inputSquares = 0.0, outputSquares = 0.0;
    double windowInput = 0.0, windowOutput = 0.0;
    int framesInWindow = 0;
    std::int64_t totalFrames = 0, clipped = 0;
    double deepestReduction = 0.0;
    std::vector<LevelWindow> track;
};
