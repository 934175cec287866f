// A built-in stereo programme to render when no file is given: four bars of
// drums, bass and a sustained chord, the same on every run.
#pragma once

#include <vector>

struct StereoSignal {
    std::vector<float> left, right;
};

StereoSignal synthesizeDemo(int sampleRate, double seconds);
