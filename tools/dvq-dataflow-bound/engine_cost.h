// The measured cost of the engine and of its gain computer on a signal.
#pragma once

#include <vector>

namespace dvq {

// Nanoseconds per stereo frame: the median over the signal's one-second
// chunks, each timed whole (one clock read before, one after) in thread CPU
// time, after a first chunk that warms code and data.
struct MeasuredCost {
    double engine = 0.0;        // DynamicsEngine::processReplacing, in blocks
    double gainComputer = 0.0;  // computeStereoGains alone, in the same blocks
};

// The engine in the factory program, from a reset, over left and right (of
// equal length, a whole number of seconds at 44.1 kHz).
MeasuredCost measureCost(int program, const std::vector<float>& left, const std::vector<float>& right, int block);

}  // namespace dvq
