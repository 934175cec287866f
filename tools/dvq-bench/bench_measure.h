// The parts of dvq-bench that decide what its figures mean: the order in
// which the modules' chunks run, the level a module takes off the
// programme, and ratios taken chunk by chunk.
#pragma once

#include <cstddef>
#include <vector>

namespace dvq {

// One timed call of a chunk: chunk index and subject index.
struct ChunkTurn {
    int chunk, subject;
};

// Every subject's chunk k before any subject's chunk k + 1. Within a round
// the order rotates by one subject a round, so that no subject always runs
// right after the same one (its caches and branch history left behind).
std::vector<ChunkTurn> interleavedOrder(int chunks, int subjects);

// How much a module lowers the level of what it is given, both channels
// together: the RMS level of its whole output against its input's, and the
// median over 50 ms windows (44.1 kHz) of each window's output level against
// its input level, counting only windows whose input is above -60 dBFS.
// Positive figures are reductions in dB.
class LevelReduction {
public:
    static constexpr int kWindowFrames = 2205;
    static constexpr double kQuietWindow = 1e-6;  // -60 dBFS, as a mean square

    // frames of input and output, each channel's samples contiguous. Windows
    // run on from one call to the next.
    void add(const float* const* in, const float* const* out, int channels, int frames);
    bool measured() const { return inSquares > 0.0 && !windowReductions.empty(); }
    double rmsDecibels() const;
    double medianWindowDecibels() const;

private:
    double inSquares = 0.0, outSquares = 0.0;
    double windowIn = 0.0, windowOut = 0.0;
    int windowFill = 0;
    std::vector<double> windowReductions;
};

double median(std::vector<double> values);

// The median over the chunks of a's figure divided by b's in the same
// chunk, so that a machine that slows down for a while moves both; the
// lists are cut to the shorter one.
double medianChunkRatio(const std::vector<double>& a, const std::vector<double>& b);

// The smallest multiple of the block sizes' least common multiple that is
// at least frames long, or 0 when that multiple would exceed limit.
long commonChunkFrames(const std::vector<int>& blocks, long frames, long limit);

}  // namespace dvq
