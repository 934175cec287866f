#include "engine/fast_gain_computer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/gain_computer.h"

namespace dvq {
namespace {

constexpr double kTiny = kGainTiny;
constexpr double kMaxLevel = kMaxDetectorLevel;

// The state must stay in registers across the whole recursion.
#if defined(__GNUC__)
#define DVQ_INLINE inline __attribute__((always_inline))
#else
#define DVQ_INLINE inline
#endif

inline float f32(double value) { return static_cast<float>(value); }
inline double lesser(double a, double b) { return b < a ? b : a; }

// A detector's state held in registers for the length of a block, each field
// the double of the float it is stored as: the rounding happens once, where
// the field is written, and every use reads it without a conversion.
struct State {
    explicit State(const ChannelDetector& d)
        : gateGain(d.gateGain), transientWeight(d.transientWeight), prevLevel(d.prevLevel), smoothing(d.smoothing),
          gain(d.gain), holdWeight(d.holdWeight), envelope(d.envelope) {}
    void storeInto(ChannelDetector& d) const {
        d.gateGain = f32(gateGain);
        d.transientWeight = f32(transientWeight);
        d.prevLevel = f32(prevLevel);
        d.smoothing = f32(smoothing);
        d.gain = f32(gain);
        d.prevGain = f32(gain);  // always equal at the end of a sample
        d.holdWeight = f32(holdWeight);
        d.envelope = f32(envelope);
    }
    bool operator==(const State& o) const {
        return gateGain == o.gateGain && transientWeight == o.transientWeight && prevLevel == o.prevLevel &&
               smoothing == o.smoothing && gain == o.gain && holdWeight == o.holdWeight && envelope == o.envelope;
    }
    double gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

// One sample, the same arithmetic as computeChannelGain, with the steps
// whose result is known exactly skipped. Each shortcut gives the bits the
// full expression gives:
// - gain 1 makes the release's reduction term U exactly 1 (0 / (D + 1) + 1);
// - a hold weight of 0 makes the blend U + 0 and the hold factor 0.35;
// - a target of 1 has the square root 1, and a gain of 1 divides nothing;
// - a falling sample zeroes the transient weight, so the detector's other
//   terms decide nothing and the smoothing is its floor (0 + 1 x floor);
// - a target at or above the gain is the new gain (see the end);
// - above the curve's threshold the gate's own target decides nothing;
// - 2 / p for 1 / q with q = 0.5 p: halving is exact, so both are the
//   correctly rounded 2 / p;
template <bool Limit, bool Boost, bool Gate, typename Trace>
DVQ_INLINE void step(State& st, float sample, const GainComputerSettings& s, Trace& trace) {
    const double gain = st.gain;
    const bool noReduction = st.gain == 1.0f;
    const float x = std::isfinite(sample) ? sample : 0.0f;

    const double A = trace(kLevel, lesser(std::fabs(s.drive * x), kMaxLevel));
    const float deltaA = f32(A - st.prevLevel);
    trace(kLevelChange, deltaA);
    st.prevLevel = f32(A);
    const bool falling = deltaA < 0.0f;
    const double D = std::fabs(static_cast<double>(deltaA));

    const double N = trace(kDistance, std::fabs(A - st.envelope));
    if (N > kTiny) {
        if (st.envelope < A) {
            st.envelope = f32(trace(kAttackEnvelope, st.envelope + s.attackRate * N * lesser(std::sqrt(N), 1.0)));
            st.holdWeight = Limit ? st.gain : 1.0f;
        } else {
            const double S = trace(kReleaseDistanceTerm, 1.0 / (100.0 * N + 1.0));
            const double U = trace(kReleaseReductionTerm,
                                   noReduction ? 1.0
                                               : 1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / st.envelope) /
                                                            (D + 1.0) +
                                                        1.0));
            double blend, holdFactor;
            if (st.holdWeight == 0.0f) {
                trace(kHoldCube, 0.0);
                blend = trace(kReleaseBlend, U);
                holdFactor = 0.35;
            } else {
                const double h = st.holdWeight;
                const double h3 = trace(kHoldCube, h * h * h);
                blend = trace(kReleaseBlend, (1.0 - h3) * U + h3 * S);
                holdFactor = 0.35 + 0.65 * h;
            }
            const double stepSize =
                trace(kReleaseStep, N * blend * holdFactor * (S + 0.25) * (1.01 - gain) * s.releaseRate);
            double envelope = st.envelope - stepSize;
            if (envelope < 0.0001) envelope = 0.0001;
            st.envelope = f32(trace(kReleasedEnvelope, envelope));
            if (static_cast<double>(st.holdWeight) > 0.0001) {
                trace(kDecayedHold, static_cast<double>(st.holdWeight) * s.holdDecay);
                st.holdWeight = f32(st.holdWeight * s.holdDecay);
            } else {
                st.holdWeight = 0.0f;
            }
        }
    }
    const double envelope = st.envelope;

    const double B = Boost ? static_cast<double>(f32(trace(kBoostLevel, gain * envelope + (1.0 - gain)))) : 1.0;
    const double BE = trace(kCurveProduct, B * envelope);
    const double K = trace(kCurveTarget, BE > 1.0 ? 1.0 / BE : 1.0);

    double t, tf;
    if (Gate) {
        const float Kf = f32(K);
        double q = st.gateGain;
        bool closing = false;
        double T = 0.0;
        if (Kf >= 1.0f) {  // the gate's own target decides only below the threshold
            const double Z = trace(kGateDepth, s.gateDepth * Kf);
            const double Y = trace(kGateLevel, lesser(Z * envelope, 1.0));
            const double a = trace(kGateBase, Y * Z + (1.0 - Z));
            T = f32(trace(kGateTarget, (1.0 - Y) * (a * a * a) + Y * Kf));
            closing = q > T;
        }
        if (closing)
            q = q - (q - T) * s.gateClose;
        else if (q > Kf)
            q = Kf;
        else
            q = q + (Kf - q) * s.gateOpen;
        st.gateGain = f32(trace(kGateGain, q));
        // The float root (sqrtss) would equal f32(t) but take the divider
        // once more, which the other channel's chain is waiting for.
        if (st.gateGain == 1.0) {
            t = tf = 1.0;
        } else {
            t = std::sqrt(st.gateGain);
            tf = f32(t);
        }
    } else if (K == 1.0) {
        t = tf = 1.0;
    } else {
        t = std::sqrt(K);
        tf = f32(t);
    }
    trace(kTarget, t);

    float smoothing;
    if (falling) {
        st.transientWeight = 0.0f;
        smoothing = s.smoothingFloor;
        trace(kSmoothing, smoothing);
    } else {
        const double P = trace(kTransientLoudness, lesser(A * gain, 1.0));
        const double Q = trace(kTransientStrength, static_cast<double>(f32(t * A)) * P);
        const double r = trace(kTargetRatio, noReduction ? tf : tf / gain);
        const double p = r * (r + 1.0);
        const double q = trace(kTargetRatioMean, p * 0.5);
        const double m = trace(kParting, q <= 1.0 ? 1.0 - q : 1.0 - 2.0 / p);
        double w = m * m * m * m;
        if (w > 1.0) w = 1.0;
        if (w < kTiny) w = kTiny;
        w = trace(kPartingWeight, w);
        const double c = trace(kTransientCandidate, lesser(w + Q * w * (1.0 - w), 1.0));
        const double tw = st.transientWeight;
        if (c > tw) {
            st.transientWeight = f32(trace(kRisenWeight, tw + s.transientRise * Q * (c - tw) * (D * gain + 1.0)));
        } else if (tw > kTiny) {
            trace(kDecayedWeight, tw * s.transientDecay);
            st.transientWeight = f32(st.transientWeight * s.transientDecay);
        }
        if (st.transientWeight > 1.0f) st.transientWeight = 1.0f;
        const double weight = st.transientWeight;
        smoothing = f32(trace(kSmoothing, weight + (1.0 - weight) * s.smoothingFloor));
    }
    st.smoothing = smoothing;

    // A target at or above the gain, by at most a factor of 2, becomes the
    // new gain whatever the smoothing, so the gain need not wait for the
    // transient detector. With gain <= t <= 2 gain, t - gain is exact
    // (Sterbenz); a smoothing in [0, 1] makes the step at most t - gain, so
    // gain <= next <= t. Then next < tf gives tf, and tf <= next <= t gives
    // f32(next) = tf, rounding being monotonic with f32(t) = tf; t <= 1
    // leaves the upper limit alone. The smoothing is at most 1 when its
    // floor is at most 1/2, which holds at every rate above 1.8 kHz.
    if (t >= gain && t <= 2.0 * gain && s.smoothingFloor <= 0.5f) {
        double next = trace(kNextGain, gain + smoothing * (t - gain));  // for a recorder only
        if (next < tf) next = tf;
        trace(kLimitedGain, next);
        st.gain = tf;
    } else {
        double next = trace(kNextGain, gain + smoothing * (t - gain));
        if (next < tf) next = tf;
        if (next > 1.0) next = 1.0;
        st.gain = f32(trace(kLimitedGain, next));
    }
}

// A channel whose state no longer changes on silence gives the same gain
// for every further silent sample, so those samples need no arithmetic.
template <bool Limit, bool Boost, bool Gate>
struct Channel {
    Channel(ChannelDetector& detector, const float* samples)
        : detector(detector), samples(samples), gains(detector.gainVector.get()), st(detector) {}

    template <typename Trace>
    DVQ_INLINE void advance(int i, const GainComputerSettings& s, Trace& trace) {
        const float x = samples[i];
        const bool silent = x == 0.0f;
        if (silent && settled) {
            trace.repeatSample();
        } else {
            const State before = st;
            step<Limit, Boost, Gate>(st, x, s, trace);
            trace.endSample();
            settled = silent && st == before;
        }
        gains[i] = f32(st.gain);
    }

    ChannelDetector& detector;
    const float* samples;
    float* gains;
    State st;
    bool settled = false;
};

// How many samples from i on are zero (either sign) in both channels.
inline int silentRun(const float* left, const float* right, int i, int frames) {
    const int start = i;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 4 <= frames; i += 4) {
        const __m128 both = _mm_or_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i));
        if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_and_ps(both, magnitude), _mm_setzero_ps())) != 0) break;
    }
    while (i < frames && left[i] == 0.0f && right[i] == 0.0f) ++i;
    return i - start;
}

// The two channels' recursions are independent: written one after the other
// in one loop, they overlap in the processor, each taking its own shortcuts.
template <bool Limit, bool Boost, bool Gate, typename Trace>
void runStereo(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
               const GainComputerSettings& s, int frames, Trace& leftTrace, Trace& rightTrace) {
    Channel<Limit, Boost, Gate> l(left, leftSamples), r(right, rightSamples);
    for (int i = 0; i < frames;) {
        if (l.settled && r.settled) {
            const int run = silentRun(leftSamples, rightSamples, i, frames);
            for (int k = 0; k < run; ++k) {
                leftTrace.repeatSample();
                rightTrace.repeatSample();
            }
            std::fill_n(l.gains + i, run, f32(l.st.gain));
            std::fill_n(r.gains + i, run, f32(r.st.gain));
            i += run;
            if (i == frames) break;
        }
        l.advance(i, s, leftTrace);
        r.advance(i, s, rightTrace);
        ++i;
    }
    l.st.storeInto(left);
    r.st.storeInto(right);
}

template <bool Limit, bool Boost, bool Gate, typename Trace>
void runMono(ChannelDetector& detector, const float* samples, const GainComputerSettings& s, int frames,
             Trace& trace) {
    Channel<Limit, Boost, Gate> channel(detector, samples);
    for (int i = 0; i < frames; ++i) channel.advance(i, s, trace);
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

template <typename Trace>
struct StereoRun {
    ChannelDetector& left;
    ChannelDetector& right;
    const float* leftSamples;
    const float* rightSamples;
    const GainComputerSettings& s;
    int frames;
    Trace& leftTrace;
    Trace& rightTrace;
    template <bool Limit, bool Boost, bool Gate>
    void operator()() const {
        runStereo<Limit, Boost, Gate>(left, right, leftSamples, rightSamples, s, frames, leftTrace, rightTrace);
    }
};

template <typename Trace>
struct MonoRun {
    ChannelDetector& detector;
    const float* samples;
    const GainComputerSettings& s;
    int frames;
    Trace& trace;
    template <bool Limit, bool Boost, bool Gate>
    void operator()() const {
        runMono<Limit, Boost, Gate>(detector, samples, s, frames, trace);
    }
};

template <typename Trace>
void stereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
                 const EngineControls& controls, double rateFactor, int frames, Trace& leftTrace,
                 Trace& rightTrace) {
    const GainComputerSettings s(controls, rateFactor);
    left.attackRate = s.attackRate;
    right.attackRate = s.attackRate;
    if (frames <= 0) return;
    dispatchSettings(s, StereoRun<Trace>{left, right, leftSamples, rightSamples, s, frames, leftTrace, rightTrace});
}

template <typename Trace>
void monoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls, double rateFactor,
               int frames, Trace& trace) {
    const GainComputerSettings s(controls, rateFactor);
    detector.attackRate = s.attackRate;
    if (frames <= 0) return;
    dispatchSettings(s, MonoRun<Trace>{detector, samples, s, frames, trace});
}

}  // namespace

void computeStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames) {
    NoGainTrace none;
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, none, none);
}

void computeMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames) {
    NoGainTrace none;
    monoGains(detector, samples, controls, rateFactor, frames, none);
}

void traceStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                      const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                      GainTrace& leftTrace, GainTrace& rightTrace) {
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, leftTrace, rightTrace);
}

void traceMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                    double rateFactor, int frames, GainTrace& trace) {
    monoGains(detector, samples, controls, rateFactor, frames, trace);
}

}  // namespace dvq
