#include "bench_programme.h"

#include <cmath>
#include <cstdint>

namespace dvq {

void benchProgramme(int frames, bool silence, std::vector<float>& left, std::vector<float>& right) {
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    if (silence) return;
    std::uint32_t noise = 0x1234567u;
    for (int i = 0; i < frames; ++i) {
        const double t = i / kBenchSampleRate, beat = std::fmod(t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(static_cast<std::int32_t>(noise)) / 2147483648.0;
        const double kick = std::sin(6.2831853 * (50 + 120 * std::exp(-beat * 30)) * beat) * std::exp(-beat * 8);
        const double snare = (static_cast<int>(t / 0.5) % 2) ? n * std::exp(-beat * 20) : 0.0;
        const double bass = 0.5 * std::sin(6.2831853 * 55.0 * t) * (0.5 + 0.5 * std::exp(-beat * 5));
        const double pad = 0.15 * (std::sin(6.2831853 * 220.0 * t) + std::sin(6.2831853 * 277.2 * t));
        left[i] = static_cast<float>(0.55 * kick + 0.3 * snare + 0.35 * bass + pad);
        right[i] = static_cast<float>(0.55 * kick + 0.4 * snare + 0.3 * bass - 0.8 * pad);
    }
}

}  // namespace dvq
