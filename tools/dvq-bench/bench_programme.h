// The stereo programme every CPU measurement runs: drum-like bursts, a bass
// line and a sustained part, peaks near full scale, left and right
// different; the same on every run.
#pragma once

#include <vector>

namespace dvq {

constexpr double kBenchSampleRate = 44100.0;

// frames samples of each channel; all zero when silence is set.
void benchProgramme(int frames, bool silence, std::vector<float>& left, std::vector<float>& right);

}  // namespace dvq
