#include "level_statistics.h"

#include <cmath>

namespace {
constexpr double kQuietWindowDb = -80.0;  // no reduction is read off quieter windows
}

LevelStatistics::LevelStatistics(int sampleRate, int channels, double makeupDb)
    : rate(sampleRate), channels(channels), windowFrames(sampleRate / 100 > 0 ? sampleRate / 100 : 1),
      makeupDb(makeupDb) {}

double LevelStatistics::toDb(double linear) {
    return linear > 0.0 ? std::fmax(20.0 * std::log10(linear), kFloorDb) : kFloorDb;
}

void LevelStatistics::add(const float* input, const float* output, std::int64_t frames) {
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double x = input[f * channels + c], y = output[f * channels + c];
            inputPeak = std::fmax(inputPeak, std::fabs(x));
            outputPeak = std::fmax(outputPeak, std::fabs(y));
            if (std::fabs(y) > 1.0) ++clipped;
            windowInput += x * x;
            windowOutput += y * y;
        }
        if (++framesInWindow == windowFrames) closeWindow();
    }
    totalFrames += frames;
}

void LevelStatistics::finish() {
    if (framesInWindow > 0) closeWindow();
}

void LevelStatistics::closeWindow() {
    inputSquares += windowInput;
    outputSquares += windowOutput;
    const double samples = double(framesInWindow) * channels;
    LevelWindow window;
    window.inputDb = toDb(std::sqrt(windowInput / samples));
    window.outputDb = toDb(std::sqrt(windowOutput / samples));
    window.reductionDb = 0.0;
    if (window.inputDb > kQuietWindowDb)
        window.reductionDb = std::fmin(window.outputDb - window.inputDb - makeupDb, 0.0);
    deepestReduction = std::fmax(deepestReduction, -window.reductionDb);
    track.push_back(window);
    windowInput = windowOutput = 0.0;
    framesInWindow = 0;
}

double LevelStatistics::inputRmsDb() const {
    return totalFrames ? toDb(std::sqrt(inputSquares / (double(totalFrames) * channels))) : kFloorDb;
}

double LevelStatistics::outputRmsDb() const {
    return totalFrames ? toDb(std::sqrt(outputSquares / (double(totalFrames) * channels))) : kFloorDb;
}
