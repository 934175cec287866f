// Deterministic test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A small fixed pseudo-random generator, so every build sees the same numbers.
class TestRandom {
public:
    explicit TestRandom(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [low, high).
    float uniform(float low, float high) { return low + (high - low) * static_cast<float>(next() >> 8) / 16777216.0f; }

private:
    std::uint32_t state;
};

// Bursts, decays and quiet passages with peaks near full scale.
inline std::vector<float> programmeSignal(std::size_t frames, std::uint32_t seed, float peak = 1.0f) {
    TestRandom random(seed);
    std::vector<float> signal(frames);
    float level = 0.1f;
    for (std::size_t i = 0; i < frames; ++i) {
        if (random.next() % 2000 == 0) level = random.uniform(0.0f, peak);  // a new burst or a drop
        level *= 0.9997f;
        const float tone = std::sin(0.05f * static_cast<float>(i) + static_cast<float>(seed));
        signal[i] = level * (0.7f * tone + 0.3f * random.uniform(-1.0f, 1.0f));
    }
    return signal;
}
