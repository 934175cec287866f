#include "engine/fast_gain_computer.h"

#include <cmath>

#include "engine/gain_computer.h"

namespace dvq {
namespace {

constexpr double kTiny = 2.3283064365386963e-10;  // 2^-32

// The state must stay in registers across the whole recursion.
#if defined(__GNUC__)
#define DVQ_INLINE inline __attribute__((always_inline))
#else
#define DVQ_INLINE inline
#endif

inline float f32(double value) { return static_cast<float>(value); }
inline double lesser(double a, double b) { return b < a ? b : a; }

// A detector's state held in registers for the length of a block.
struct State {
    explicit State(const ChannelDetector& d)
        : gateGain(d.gateGain), transientWeight(d.transientWeight), prevLevel(d.prevLevel), smoothing(d.smoothing),
          gain(d.gain), holdWeight(d.holdWeight), envelope(d.envelope) {}
    void storeInto(ChannelDetector& d) const {
        d.gateGain = gateGain;
        d.transientWeight = transientWeight;
        d.prevLevel = prevLevel;
        d.smoothing = smoothing;
        d.gain = gain;
        d.prevGain = gain;  // always equal at the end of a sample
        d.holdWeight = holdWeight;
        d.envelope = envelope;
    }
    bool operator==(const State& o) const {
        return gateGain == o.gateGain && transientWeight == o.transientWeight && prevLevel == o.prevLevel &&
               smoothing == o.smoothing && gain == o.gain && holdWeight == o.holdWeight && envelope == o.envelope;
    }
    float gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

// One sample, the same arithmetic as computeChannelGain. The shortcuts give
// exactly what the full expression would: with gain 1 the release's U term
// is 1, a target of 1 has the square root 1, and a gain of 1 divides nothing.
template <bool Limit, bool Boost, bool Gate>
DVQ_INLINE void step(State& st, float sample, const GainComputerSettings& s, double gateDepth) {
    const double gain = st.gain;
    const float x = std::isfinite(sample) ? sample : 0.0f;

    const double A = std::fabs(s.drive * x);
    const float deltaA = f32(A - st.prevLevel);
    st.prevLevel = f32(A);
    const bool falling = deltaA < 0.0f;
    const double D = std::fabs(static_cast<double>(deltaA));

    const double N = std::fabs(A - st.envelope);
    if (N > kTiny) {
        if (st.envelope < A) {
            st.envelope = f32(st.envelope + s.attackRate * N * lesser(std::sqrt(N), 1.0));
            st.holdWeight = Limit ? st.gain : 1.0f;
        } else {
            const double h = st.holdWeight;
            const double S = 1.0 / (100.0 * N + 1.0);
            const double U =
                gain == 1.0 ? 1.0
                            : 1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / st.envelope) / (D + 1.0) + 1.0);
            const double h3 = h * h * h;
            const double blend = (1.0 - h3) * U + h3 * S;
            const double stepSize = N * blend * (0.35 + 0.65 * h) * (S + 0.25) * (1.01 - gain) * s.releaseRate;
            double envelope = st.envelope - stepSize;
            if (envelope < 0.0001) envelope = 0.0001;
            st.envelope = f32(envelope);
            st.holdWeight = h > 0.0001 ? f32(h * s.holdDecay) : 0.0f;
        }
    }
    const double envelope = st.envelope;

    const double B = Boost ? static_cast<double>(f32(gain * envelope + (1.0 - gain))) : 1.0;
    const double BE = B * envelope;
    const double K = BE > 1.0 ? 1.0 / BE : 1.0;

    double V = K;
    if (Gate) {
        const double Kf = f32(K);
        const double Z = gateDepth * Kf;
        const double Y = lesser(Z * envelope, 1.0);
        const double a = Y * Z + (1.0 - Z);
        const double T = f32((1.0 - Y) * (a * a * a) + Y * Kf);
        double q = st.gateGain;
        if (Kf >= 1.0 && q > T)
            q = q - (q - T) * s.gateClose;
        else if (q > Kf)
            q = Kf;
        else
            q = q + (Kf - q) * s.gateOpen;
        st.gateGain = f32(q);
        V = st.gateGain;
    }

    const double t = V == 1.0 ? 1.0 : std::sqrt(V);
    const double tf = f32(t);

    const double P = lesser(A * gain, 1.0);
    const double Q = static_cast<double>(f32(t * A)) * P;
    const double r = gain == 1.0 ? tf : tf / gain;
    const double q = r * (r + 1.0) * 0.5;
    const double m = q <= 1.0 ? 1.0 - q : 1.0 - 1.0 / q;
    double w = m * m * m * m;
    if (w > 1.0) w = 1.0;
    if (w < kTiny) w = kTiny;
    double c = lesser(w + Q * w * (1.0 - w), 1.0);
    if (falling) {
        c = 0.0;
        st.transientWeight = 0.0f;
    }
    const double tw = st.transientWeight;
    if (c > tw)
        st.transientWeight = f32(tw + s.transientRise * Q * (c - tw) * (D * gain + 1.0));
    else if (tw > kTiny)
        st.transientWeight = f32(tw * s.transientDecay);
    if (st.transientWeight > 1.0f) st.transientWeight = 1.0f;

    const double weight = st.transientWeight;
    st.smoothing = f32(weight + (1.0 - weight) * s.smoothingFloor);

    double next = gain + st.smoothing * (t - gain);
    if (next < tf) next = tf;
    if (next > 1.0) next = 1.0;
    st.gain = f32(next);
}

// A channel whose state no longer changes on silence gives the same gain
// for every further silent sample, so those samples need no arithmetic.
template <bool Limit, bool Boost, bool Gate>
struct Channel {
    Channel(ChannelDetector& detector, const float* samples) : detector(detector), samples(samples), st(detector) {}

    DVQ_INLINE void advance(int i, const GainComputerSettings& s, double gateDepth) {
        const float x = samples[i];
        const bool silent = x == 0.0f;
        if (!(silent && settled)) {
            const State before = st;
            step<Limit, Boost, Gate>(st, x, s, gateDepth);
            settled = silent && st == before;
        }
        detector.gainVector[i] = st.gain;
    }

    ChannelDetector& detector;
    const float* samples;
    State st;
    bool settled = false;
};

template <bool Limit, bool Boost, bool Gate>
void runStereo(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
               const GainComputerSettings& s, int frames) {
    const double gateDepth = 1.0 - 1.0 / (1.0 + 0.01 * (s.drive - 1.0));
    Channel<Limit, Boost, Gate> l(left, leftSamples), r(right, rightSamples);
    for (int i = 0; i < frames; ++i) {
        l.advance(i, s, gateDepth);
        r.advance(i, s, gateDepth);
    }
    l.st.storeInto(left);
    r.st.storeInto(right);
}

template <bool Limit, bool Boost, bool Gate>
void runMono(ChannelDetector& detector, const float* samples, const GainComputerSettings& s, int frames) {
    const double gateDepth = 1.0 - 1.0 / (1.0 + 0.01 * (s.drive - 1.0));
    Channel<Limit, Boost, Gate> channel(detector, samples);
    for (int i = 0; i < frames; ++i) channel.advance(i, s, gateDepth);
    channel.st.storeInto(detector);
}

// The eight switch combinations, each compiled on its own.
template <typename Run>
void dispatchSettings(const GainComputerSettings& s, Run&& run) {
    const int key = (s.limit ? 4 : 0) | (s.boost ? 2 : 0) | (s.gate ? 1 : 0);
    switch (key) {
        case 0: run.template operator()<false, false, false>(); break;
        case 1: run.template operator()<false, false, true>(); break;
        case 2: run.template operator()<false, true, false>(); break;
        case 3: run.template operator()<false, true, true>(); break;
        case 4: run.template operator()<true, false, false>(); break;
        case 5: run.template operator()<true, false, true>(); break;
        case 6: run.template operator()<true, true, false>(); break;
        default: run.template operator()<true, true, true>(); break;
    }
}

struct StereoRun {
    ChannelDetector& left;
    ChannelDetector& right;
    const float* leftSamples;
    const float* rightSamples;
    const GainComputerSettings& s;
    int frames;
    template <bool Limit, bool Boost, bool Gate>
    void operator()() const {
        runStereo<Limit, Boost, Gate>(left, right, leftSamples, rightSamples, s, frames);
    }
};

struct MonoRun {
    ChannelDetector& detector;
    const float* samples;
    const GainComputerSettings& s;
    int frames;
    template <bool Limit, bool Boost, bool Gate>
    void operator()() const {
        runMono<Limit, Boost, Gate>(detector, samples, s, frames);
    }
};

}  // namespace

void computeStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames) {
    const GainComputerSettings s(controls, rateFactor);
    left.attackRate = s.attackRate;
    right.attackRate = s.attackRate;
    if (frames <= 0) return;
    dispatchSettings(s, StereoRun{left, right, leftSamples, rightSamples, s, frames});
}

void computeMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames) {
    const GainComputerSettings s(controls, rateFactor);
    detector.attackRate = s.attackRate;
    if (frames <= 0) return;
    dispatchSettings(s, MonoRun{detector, samples, s, frames});
}

}  // namespace dvq
