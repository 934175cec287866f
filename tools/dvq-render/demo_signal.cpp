#include "demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBeat = 0.5;  // 120 beats per minute

// Deterministic noise for the snare and the hats.
class Noise {
public:
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state = 0x2545F491u;
};

double midiFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A minor, F, C, G: one chord per bar of four beats.
const int kChordRoots[4] = {57, 53, 48, 55};
const int kChordThirds[4] = {3, 4, 4, 4};

}  // namespace

StereoSignal synthesizeDemo(int sampleRate, double seconds) {
    const std::size_t frames = static_cast<std::size_t>(seconds * sampleRate);
    StereoSignal out{std::vector<float>(frames), std::vector<float>(frames)};
    Noise noise;
    double hatHighPass = 0.0, previousNoise = 0.0;

    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        const double beatTime = std::fmod(t, kBeat);
        const int beat = static_cast<int>(t / kBeat);
        const int bar = (beat / 4) % 4;
        const double eighthTime = std::fmod(t, kBeat / 2);

        // Kick on every beat: a falling sine with a fast decay.
        const double kickPitch = 50.0 + 110.0 * std::exp(-beatTime * 40.0);
        const double kick = std::sin(kTwoPi * kickPitch * beatTime) * std::exp(-beatTime * 9.0);

        // Snare on beats two and four: noise and a tone.
        const double n = noise.next();
        double snare = 0.0;
        if (beat % 2 == 1)
            snare = (0.8 * n + 0.4 * std::sin(kTwoPi * 190.0 * beatTime)) * std::exp(-beatTime * 18.0);

        // Hats on every eighth: high-passed noise with a short decay.
        hatHighPass = 0.6 * (hatHighPass + n - previousNoise);
        previousNoise = n;
        const double hat = hatHighPass * std::exp(-eighthTime * 60.0);

        // Bass: the chord root, an octave down, plucked on every beat.
        const double bassFrequency = midiFrequency(kChordRoots[bar] - 24);
        const double bassPhase = std::fmod(bassFrequency * t, 1.0);
        const double bass = (0.6 * std::sin(kTwoPi * bassPhase) + 0.25 * (2.0 * bassPhase - 1.0)) *
                            (0.35 + 0.65 * std::exp(-beatTime * 6.0));

        // A sustained chord, slightly detuned between the sides.
        double padLeft = 0.0, padRight = 0.0;
        const int notes[3] = {kChordRoots[bar], kChordRoots[bar] + kChordThirds[bar], kChordRoots[bar] + 7};
        for (int note : notes) {
            const double f = midiFrequency(note);
            padLeft += std::sin(kTwoPi * f * 0.998 * t) + 0.3 * std::sin(kTwoPi * 2.0 * f * t);
            padRight += std::sin(kTwoPi * f * 1.002 * t) + 0.3 * std::sin(kTwoPi * 2.0 * f * 1.001 * t);
        }
        const double swell = 0.5 + 0.5 * std::sin(kTwoPi * t / 8.0);
        const double fade = std::min(1.0, std::min(t / 0.05, (seconds - t) / 0.3));

        const double centre = 0.9 * kick + 0.55 * bass;
        out.left[i] = static_cast<float>(fade * (centre + 0.35 * snare + 0.22 * hat + 0.05 * swell * padLeft));
        out.right[i] = static_cast<float>(fade * (centre + 0.45 * snare + 0.12 * hat + 0.05 * swell * padRight));
    }

    // Peaks at about -1 dBFS.
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    const float scale = peak > 0.0f ? 0.891f / peak : 1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        out.left[i] *= scale;
        out.right[i] *= scale;
    }
    return out;
}
