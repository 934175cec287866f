// The fast gain computer's recursion, for the files that compile it: each
// includes this once, inside its own instruction-set choice (see
// fast_gain_computer_avx.cpp), so that everything here has internal linkage
// and no template or inline function of it is shared between the builds.
// Nothing here may instantiate a template or inline function of another
// header that could be emitted out of line (std::fill_n and the like): that
// copy would be compiled for this file's instruction set and could be the one
// the linker keeps for every caller.
#pragma once

#include <emmintrin.h>

#include <cmath>

#include "engine/engine_records.h"
#include "engine/gain_computer.h"
#include "engine/gain_trace.h"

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
    State() = default;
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

// Two channels' values of one quantity in the two lanes of an SSE2 register,
// left in the low lane: an operation on both is the scalar operation on each,
// with the same rounding, and one divpd or sqrtpd serves both channels in
// the time of one divsd or sqrtsd.
using Lanes = __m128d;
constexpr int kLeftLane = 1, kRightLane = 2, kBothLanes = 3;

inline Lanes both(double value) { return _mm_set1_pd(value); }
inline Lanes lanes(double left, double right) { return _mm_set_pd(right, left); }
inline double leftOf(Lanes v) { return _mm_cvtsd_f64(v); }
inline double rightOf(Lanes v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// +, -, * and / on Lanes are the compiler's lane-wise addpd, subpd, mulpd, divpd.
// Hidden from the compiler, which would otherwise build each constant at
// every use from half of it (movsd, unpcklpd) rather than read it whole.
inline Lanes opaque(Lanes v) {
#if defined(__GNUC__)
    asm("" : "+x"(v));
#endif
    return v;
}
inline Lanes magnitude(Lanes v, Lanes sign) { return _mm_andnot_pd(sign, v); }
// (double)(float)v in each lane.
inline Lanes roundedToFloat(Lanes v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
// mask ? a : b, lane by lane, for a mask of all ones or all zeros.
inline Lanes select(Lanes mask, Lanes a, Lanes b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
// The recursion's comparisons and limits, as their scalar forms read: minpd
// and maxpd give their first operand where it compares less (greater), the
// second otherwise, as b < a ? b : a does with b first.
inline Lanes lesserOf(Lanes a, Lanes limit) { return _mm_min_pd(limit, a); }  // limit < a ? limit : a
inline Lanes atLeast(Lanes a, Lanes floor) { return _mm_max_pd(floor, a); }   // a < floor ? floor : a
inline int lanesOf(Lanes mask) { return _mm_movemask_pd(mask); }
// mask ? a() : b() for a mask whose lanes are given in bits: where the lanes
// agree, the chosen value alone, without the other or the choice's latency.
template <typename A, typename B>
DVQ_INLINE Lanes choose(Lanes mask, int bits, A&& a, B&& b) {
    if (bits == kBothLanes) return a();
    if (bits == 0) return b();
    return select(mask, a(), b());
}

// A recorder of two lanes: each lane's value goes to its channel's recorder,
// for the lanes given, and comes back as the recorder returns it.
inline Lanes record(NoGainTrace&, NoGainTrace&, GainSlot, Lanes value, int = kBothLanes) { return value; }
template <typename Trace>
inline Lanes record(Trace& left, Trace& right, GainSlot slot, Lanes value, int which = kBothLanes) {
    double l = leftOf(value), r = rightOf(value);
    if (which & kLeftLane) l = left(slot, l);
    if (which & kRightLane) r = right(slot, r);
    return lanes(l, r);
}

// Both detectors' states, lane by lane, each field the double of its float.
struct LaneState {
    LaneState(const State& l, const State& r)
        : gateGain(lanes(l.gateGain, r.gateGain)), transientWeight(lanes(l.transientWeight, r.transientWeight)),
          prevLevel(lanes(l.prevLevel, r.prevLevel)), smoothing(lanes(l.smoothing, r.smoothing)),
          gain(lanes(l.gain, r.gain)), holdWeight(lanes(l.holdWeight, r.holdWeight)),
          envelope(lanes(l.envelope, r.envelope)) {}
    State lane(double (*of)(Lanes)) const {
        State st;
        st.gateGain = of(gateGain);
        st.transientWeight = of(transientWeight);
        st.prevLevel = of(prevLevel);
        st.smoothing = of(smoothing);
        st.gain = of(gain);
        st.holdWeight = of(holdWeight);
        st.envelope = of(envelope);
        return st;
    }
    Lanes gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

// The recursion's constants, each in both lanes.
struct LaneConstants {
    Lanes sign = opaque(both(-0.0)), infinity = opaque(both(HUGE_VAL)), maxLevel = opaque(both(kMaxLevel)),
          tiny = opaque(both(kTiny)), one = opaque(both(1.0)), two = opaque(both(2.0)), half = opaque(both(0.5)),
          hundred = opaque(both(100.0)), thousand = opaque(both(1000.0)), holdBase = opaque(both(0.35)),
          holdShare = opaque(both(0.65)), quarter = opaque(both(0.25)), releaseGain = opaque(both(1.01)),
          lowestEnvelope = opaque(both(0.0001));
};

// The block's coefficients, each in both lanes, and the constants.
struct LaneSettings {
    explicit LaneSettings(const GainComputerSettings& s)
        : drive(both(s.drive)), attackRate(both(s.attackRate)), releaseRate(both(s.releaseRate)),
          holdDecay(both(s.holdDecay)), gateClose(both(s.gateClose)), gateOpen(both(s.gateOpen)),
          transientRise(both(s.transientRise)), transientDecay(both(s.transientDecay)),
          smoothingFloor(both(s.smoothingFloor)), gateDepth(both(s.gateDepth)),
          targetTakable(s.smoothingFloor <= 0.5f) {}
    Lanes drive, attackRate, releaseRate, holdDecay, gateClose, gateOpen, transientRise, transientDecay, smoothingFloor,
        gateDepth;
    bool targetTakable;  // the smoothing is at most 1 (see the end of step)
    LaneConstants k;
};

// One sample of both channels in the two lanes, when they take the same way
// through the envelope (both attack or both release); false, with nothing
// changed or recorded, when they part there. Every other difference of path
// is a choice between lanes: where one channel takes a branch of the
// recursion and the other does not, both lanes compute what the reference
// computes for the branch (the reference itself computes U, the hold blend,
// the new gain's limits in full, and each of these is exact for the channel
// whose fast path would skip it: see step) and each lane keeps its own
// channel's value. A lane's values are recorded only where its channel's
// reference computes them. A step is skipped only where both lanes skip it.
template <bool Limit, bool Boost, bool Gate, typename Trace>
DVQ_INLINE bool stepLanes(LaneState& st, float leftSample, float rightSample, const LaneSettings& c, Trace& leftTrace,
                          Trace& rightTrace) {
    auto trace = [&](GainSlot slot, Lanes value, int which = kBothLanes) {
        return record(leftTrace, rightTrace, slot, value, which);
    };
    const LaneConstants& k = c.k;
    const Lanes one = k.one;
    const Lanes gain = st.gain;

    // A non-finite sample is seen as silence: |x| < infinity is false for
    // both infinities and NaN.
    const Lanes sample = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(leftSample), _mm_set_ss(rightSample)));
    const Lanes x = _mm_and_pd(_mm_cmplt_pd(magnitude(sample, k.sign), k.infinity), sample);
    const Lanes A = lesserOf(magnitude(c.drive * x, k.sign), k.maxLevel);
    const Lanes N = magnitude(A - st.envelope, k.sign);
    // The lanes part where one channel's envelope attacks and the other's
    // releases, or one's stays (N at most 2^-32).
    const int moving = lanesOf(_mm_cmpgt_pd(N, k.tiny));
    const int attacking = lanesOf(_mm_cmplt_pd(st.envelope, A));
    if (moving != kBothLanes || (attacking != 0 && attacking != kBothLanes)) return false;

    trace(kLevel, A);
    const Lanes deltaA = trace(kLevelChange, roundedToFloat(A - st.prevLevel));
    st.prevLevel = roundedToFloat(A);
    const Lanes falling = _mm_cmplt_pd(deltaA, _mm_setzero_pd());
    const Lanes D = magnitude(deltaA, k.sign);
    trace(kDistance, N);

    if (attacking) {
        st.envelope =
            roundedToFloat(trace(kAttackEnvelope, st.envelope + c.attackRate * N * lesserOf(_mm_sqrt_pd(N), one)));
        st.holdWeight = Limit ? gain : one;
    } else {
        const Lanes h = st.holdWeight;
        const Lanes S = trace(kReleaseDistanceTerm, one / (k.hundred * N + one));
        // Gain 1 makes U exactly 1 (see step): computed for a lane at gain 1
        // when the other is below, skipped when both are at 1.
        Lanes U = one;
        if (lanesOf(_mm_cmpeq_pd(gain, one)) != kBothLanes)
            U = one / (k.thousand * ((one - gain) * (one - gain)) * (A / st.envelope) / (D + one) + one);
        trace(kReleaseReductionTerm, U);
        // The hold blend in full, as the reference computes it: for a hold
        // weight of 0 it is U and the hold factor 0.35 (see step).
        const Lanes h3 = trace(kHoldCube, h * h * h);
        const Lanes blend = trace(kReleaseBlend, (one - h3) * U + h3 * S);
        const Lanes stepSize = trace(kReleaseStep, N * blend * (k.holdBase + k.holdShare * h) * (S + k.quarter) *
                                                       (k.releaseGain - gain) * c.releaseRate);
        st.envelope = roundedToFloat(trace(kReleasedEnvelope, atLeast(st.envelope - stepSize, k.lowestEnvelope)));
        const Lanes holding = _mm_cmpgt_pd(h, k.lowestEnvelope);
        const Lanes decayed = trace(kDecayedHold, h * c.holdDecay, lanesOf(holding));
        st.holdWeight = _mm_and_pd(holding, roundedToFloat(decayed));
    }
    const Lanes envelope = st.envelope;

    const Lanes B = Boost ? roundedToFloat(trace(kBoostLevel, gain * envelope + (one - gain))) : one;
    const Lanes BE = trace(kCurveProduct, B * envelope);
    const Lanes above = _mm_cmpgt_pd(BE, one);
    const Lanes K = trace(kCurveTarget, choose(above, lanesOf(above), [&] { return one / BE; }, [&] { return one; }));

    Lanes V = K;
    if (Gate) {
        const Lanes Kf = roundedToFloat(K);
        const Lanes q = st.gateGain;
        // The gate's own target decides only below the threshold.
        const Lanes open = _mm_cmpge_pd(Kf, one);
        const Lanes overshoot = _mm_cmpgt_pd(q, Kf);
        auto settling = [&] {
            return choose(overshoot, lanesOf(overshoot), [&] { return Kf; }, [&] { return q + (Kf - q) * c.gateOpen; });
        };
        Lanes next;
        if (const int gated = lanesOf(open)) {
            const Lanes Z = trace(kGateDepth, c.gateDepth * Kf, gated);
            const Lanes Y = trace(kGateLevel, lesserOf(Z * envelope, one), gated);
            const Lanes a = trace(kGateBase, Y * Z + (one - Z), gated);
            const Lanes T = roundedToFloat(trace(kGateTarget, (one - Y) * (a * a * a) + Y * Kf, gated));
            const Lanes closing = _mm_and_pd(open, _mm_cmpgt_pd(q, T));
            next = choose(closing, lanesOf(closing), [&] { return q - (q - T) * c.gateClose; }, settling);
        } else {
            next = settling();
        }
        st.gateGain = roundedToFloat(trace(kGateGain, next));
        V = st.gateGain;
    }
    // The square root of 1 is 1: taken for both lanes unless both are 1.
    const Lanes t = trace(kTarget, lanesOf(_mm_cmpeq_pd(V, one)) != kBothLanes ? _mm_sqrt_pd(V) : one);
    const Lanes tf = roundedToFloat(t);

    // A falling sample's transient weight is 0 and its smoothing the floor,
    // which the smoothing's formula gives for a weight of 0; the rising
    // lane's detector is computed for both, the falling lane's discarded.
    const int rising = lanesOf(falling) ^ kBothLanes;
    Lanes smoothing = c.smoothingFloor;
    if (rising == 0) {
        st.transientWeight = _mm_setzero_pd();
        trace(kSmoothing, smoothing);
    } else {
        const Lanes P = trace(kTransientLoudness, lesserOf(A * gain, one), rising);
        const Lanes Q = trace(kTransientStrength, roundedToFloat(t * A) * P, rising);
        const Lanes r = trace(kTargetRatio, tf / gain, rising);  // tf / 1 is tf
        const Lanes p = r * (r + one);
        const Lanes q = trace(kTargetRatioMean, p * k.half, rising);
        const Lanes gentle = _mm_cmple_pd(q, one);
        // A falling lane's choice decides nothing: it goes with the other.
        int gentleLanes = lanesOf(gentle) & rising;
        if (gentleLanes) gentleLanes |= kBothLanes & ~rising;
        auto steep = [&] { return one - k.two / p; };
        const Lanes m = trace(kParting, choose(gentle, gentleLanes, [&] { return one - q; }, steep), rising);
        const Lanes w = trace(kPartingWeight, atLeast(lesserOf(m * m * m * m, one), k.tiny), rising);
        const Lanes cw = trace(kTransientCandidate, lesserOf(w + Q * w * (one - w), one), rising);
        const Lanes tw = st.transientWeight;
        const Lanes rises = _mm_cmpgt_pd(cw, tw);
        const Lanes decays = _mm_andnot_pd(rises, _mm_cmpgt_pd(tw, k.tiny));
        const int risesLanes = lanesOf(rises), decaysLanes = lanesOf(decays);
        auto risen = [&] {
            return trace(kRisenWeight, tw + c.transientRise * Q * (cw - tw) * (D * gain + one), risesLanes & rising);
        };
        auto decayed = [&] { return trace(kDecayedWeight, tw * c.transientDecay, decaysLanes & rising); };
        auto unchanged = [&] { return tw; };
        auto notRisen = [&] { return choose(decays, decaysLanes, decayed, unchanged); };
        const Lanes updated = choose(rises, risesLanes, risen, notRisen);
        const Lanes weight = lesserOf(roundedToFloat(updated), one);
        st.transientWeight = _mm_andnot_pd(falling, weight);
        smoothing =
            roundedToFloat(trace(kSmoothing, st.transientWeight + (one - st.transientWeight) * c.smoothingFloor));
    }
    st.smoothing = smoothing;

    // A target at or above the gain, by at most 2, is the new gain (see
    // step). Where only some lanes take it, the new gain is computed for
    // both, which gives the taken lanes their target; with the smoothing's
    // floor where every lane that does not take it is falling, as its
    // smoothing is that floor and the taken lanes' result does not depend on
    // it.
    const int taken = c.targetTakable ? lanesOf(_mm_and_pd(_mm_cmpge_pd(t, gain), _mm_cmple_pd(t, gain + gain))) : 0;
    auto limited = [&](Lanes next) { return lesserOf(atLeast(next, tf), one); };
    if ((rising & ~taken) == 0) {
        const Lanes next = trace(kNextGain, gain + smoothing * (t - gain));  // for a recorder only
        trace(kLimitedGain, limited(next));
        st.gain = taken == kBothLanes ? tf : roundedToFloat(limited(gain + c.smoothingFloor * (t - gain)));
    } else {
        const Lanes next = trace(kNextGain, gain + smoothing * (t - gain));
        st.gain = roundedToFloat(trace(kLimitedGain, limited(next)));
    }
    leftTrace.twoLaneSample();
    rightTrace.twoLaneSample();
    leftTrace.endSample();
    rightTrace.endSample();
    return true;
}

// The two channels' recursions are independent: one sample of both runs in
// the two lanes where they take the same way through the envelope,
// otherwise each channel's own step, one after the other in one loop, so
// that they overlap in the processor.
template <bool Limit, bool Boost, bool Gate, typename Trace>
void runStereo(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
               const GainComputerSettings& s, int frames, Trace& leftTrace, Trace& rightTrace) {
    Channel<Limit, Boost, Gate> l(left, leftSamples), r(right, rightSamples);
    const LaneSettings c(s);
    LaneState st(l.st, r.st);
    for (int i = 0; i < frames;) {
        if (l.settled && r.settled) {
            const int run = silentRun(leftSamples, rightSamples, i, frames);
            for (int k = 0; k < run; ++k) {
                leftTrace.repeatSample();
                rightTrace.repeatSample();
            }
            const float leftGain = f32(leftOf(st.gain)), rightGain = f32(rightOf(st.gain));
            for (int k = 0; k < run; ++k) {
                l.gains[i + k] = leftGain;
                r.gains[i + k] = rightGain;
            }
            i += run;
            if (i == frames) break;
        }
        // A silent sample is left to its channel's own step, which knows
        // whether its detector has settled; so is a frame whose lanes part.
        const float xl = leftSamples[i], xr = rightSamples[i];
        if (xl != 0.0f && xr != 0.0f && stepLanes<Limit, Boost, Gate>(st, xl, xr, c, leftTrace, rightTrace)) {
            l.settled = r.settled = false;
            const __m128 gains = _mm_cvtpd_ps(st.gain);
            _mm_store_ss(l.gains + i, gains);
            _mm_store_ss(r.gains + i, _mm_shuffle_ps(gains, gains, 1));
        } else {
            l.st = st.lane(leftOf);
            r.st = st.lane(rightOf);
            l.advance(i, s, leftTrace);
            r.advance(i, s, rightTrace);
            st = LaneState(l.st, r.st);
        }
        ++i;
    }
    st.lane(leftOf).storeInto(left);
    st.lane(rightOf).storeInto(right);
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
}  // namespace dvq
