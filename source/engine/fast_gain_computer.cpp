#include "engine/fast_gain_computer.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/gain_computer.h"

namespace dvq {
namespace {

constexpr double kTiny = 2.3283064365386963e-10;  // 2^-32
// The detector's level is held below this (some 600 dB above full scale), so
// that no state field overflows a float however loud the input is.
constexpr double kMaxLevel = 1e30;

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

    const double A = lesser(std::fabs(s.drive * x), kMaxLevel);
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

// Both channels in the two lanes of SSE2 registers: every operation is the
// scalar one, lane by lane, with the same IEEE rounding, so the results are
// the same bits. Branches become lane masks; both sides of each choice are
// computed and the lane's own side kept.
struct Lanes {
    __m128d v;
};
inline __m128d select(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
inline __m128d toFloatAndBack(__m128d x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }
inline __m128d absolute(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
// lesser(a, b) = b < a ? b : a, lane by lane.
inline __m128d lesserOf(__m128d a, __m128d b) { return select(_mm_cmplt_pd(b, a), b, a); }

struct StereoState {
    StereoState(const ChannelDetector& l, const ChannelDetector& r)
        : gateGain(_mm_set_pd(r.gateGain, l.gateGain)),
          transientWeight(_mm_set_pd(r.transientWeight, l.transientWeight)),
          prevLevel(_mm_set_pd(r.prevLevel, l.prevLevel)),
          smoothing(_mm_set_pd(r.smoothing, l.smoothing)),
          gain(_mm_set_pd(r.gain, l.gain)),
          holdWeight(_mm_set_pd(r.holdWeight, l.holdWeight)),
          envelope(_mm_set_pd(r.envelope, l.envelope)) {}
    static float lane(__m128d v, int i) {
        double out[2];
        _mm_storeu_pd(out, v);
        return static_cast<float>(out[i]);
    }
    void storeInto(ChannelDetector& d, int i) const {
        d.gateGain = lane(gateGain, i);
        d.transientWeight = lane(transientWeight, i);
        d.prevLevel = lane(prevLevel, i);
        d.smoothing = lane(smoothing, i);
        d.gain = lane(gain, i);
        d.prevGain = d.gain;
        d.holdWeight = lane(holdWeight, i);
        d.envelope = lane(envelope, i);
    }
    // The lanes whose every field is unchanged, as a mask.
    __m128d sameAs(const StereoState& o) const {
        __m128d same = _mm_cmpeq_pd(gateGain, o.gateGain);
        same = _mm_and_pd(same, _mm_cmpeq_pd(transientWeight, o.transientWeight));
        same = _mm_and_pd(same, _mm_cmpeq_pd(prevLevel, o.prevLevel));
        same = _mm_and_pd(same, _mm_cmpeq_pd(smoothing, o.smoothing));
        same = _mm_and_pd(same, _mm_cmpeq_pd(gain, o.gain));
        same = _mm_and_pd(same, _mm_cmpeq_pd(holdWeight, o.holdWeight));
        return _mm_and_pd(same, _mm_cmpeq_pd(envelope, o.envelope));
    }
    // Every field holds a float's value, in double lanes.
    __m128d gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

template <bool Limit, bool Boost, bool Gate>
DVQ_INLINE void stepLanes(StereoState& st, __m128d samples, const GainComputerSettings& s, double gateDepth) {
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(), tiny = _mm_set1_pd(kTiny);
    const __m128d gain = st.gain;
    // Non-finite samples are seen as silence: x - x is 0 only for finite x.
    const __m128d x = _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(samples, samples), zero), samples);

    const __m128d A = lesserOf(absolute(_mm_mul_pd(_mm_set1_pd(s.drive), x)), _mm_set1_pd(kMaxLevel));
    const __m128d deltaA = toFloatAndBack(_mm_sub_pd(A, st.prevLevel));
    st.prevLevel = toFloatAndBack(A);
    const __m128d falling = _mm_cmplt_pd(deltaA, zero);
    const __m128d D = absolute(deltaA);

    const __m128d envelopeBefore = st.envelope;
    const __m128d N = absolute(_mm_sub_pd(A, envelopeBefore));
    const __m128d moves = _mm_cmpgt_pd(N, tiny);
    const __m128d attacks = _mm_cmplt_pd(envelopeBefore, A);
    // Attack.
    const __m128d attackEnvelope = toFloatAndBack(_mm_add_pd(
        envelopeBefore,
        _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(s.attackRate), N), lesserOf(_mm_sqrt_pd(N), one))));
    const __m128d attackHold = Limit ? gain : one;
    // Release.
    const __m128d h = st.holdWeight;
    const __m128d S = _mm_div_pd(one, _mm_add_pd(_mm_mul_pd(_mm_set1_pd(100.0), N), one));
    const __m128d lack = _mm_sub_pd(one, gain);
    const __m128d U = _mm_div_pd(
        one, _mm_add_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(1000.0), _mm_mul_pd(lack, lack)),
                                              _mm_div_pd(A, envelopeBefore)),
                                   _mm_add_pd(D, one)),
                        one));
    const __m128d h3 = _mm_mul_pd(_mm_mul_pd(h, h), h);
    const __m128d blend = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, h3), U), _mm_mul_pd(h3, S));
    __m128d stepSize = _mm_mul_pd(N, blend);
    stepSize = _mm_mul_pd(stepSize, _mm_add_pd(_mm_set1_pd(0.35), _mm_mul_pd(_mm_set1_pd(0.65), h)));
    stepSize = _mm_mul_pd(stepSize, _mm_add_pd(S, _mm_set1_pd(0.25)));
    stepSize = _mm_mul_pd(stepSize, _mm_sub_pd(_mm_set1_pd(1.01), gain));
    stepSize = _mm_mul_pd(stepSize, _mm_set1_pd(s.releaseRate));
    __m128d released = _mm_sub_pd(envelopeBefore, stepSize);
    released = select(_mm_cmplt_pd(released, _mm_set1_pd(0.0001)), _mm_set1_pd(0.0001), released);
    const __m128d releaseEnvelope = toFloatAndBack(released);
    const __m128d releaseHold = select(_mm_cmpgt_pd(h, _mm_set1_pd(0.0001)),
                                       toFloatAndBack(_mm_mul_pd(h, _mm_set1_pd(s.holdDecay))), zero);
    st.envelope = select(moves, select(attacks, attackEnvelope, releaseEnvelope), envelopeBefore);
    st.holdWeight = select(moves, select(attacks, attackHold, releaseHold), h);
    const __m128d envelope = st.envelope;

    const __m128d B =
        Boost ? toFloatAndBack(_mm_add_pd(_mm_mul_pd(gain, envelope), _mm_sub_pd(one, gain))) : one;
    const __m128d BE = _mm_mul_pd(B, envelope);
    const __m128d K = select(_mm_cmpgt_pd(BE, one), _mm_div_pd(one, BE), one);

    __m128d V = K;
    if (Gate) {
        const __m128d Kf = toFloatAndBack(K);
        const __m128d Z = _mm_mul_pd(_mm_set1_pd(gateDepth), Kf);
        const __m128d Y = lesserOf(_mm_mul_pd(Z, envelope), one);
        const __m128d a = _mm_add_pd(_mm_mul_pd(Y, Z), _mm_sub_pd(one, Z));
        const __m128d T = toFloatAndBack(
            _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, Y), _mm_mul_pd(_mm_mul_pd(a, a), a)), _mm_mul_pd(Y, Kf)));
        const __m128d q = st.gateGain;
        const __m128d closing = _mm_and_pd(_mm_cmpge_pd(Kf, one), _mm_cmpgt_pd(q, T));
        const __m128d closed = _mm_sub_pd(q, _mm_mul_pd(_mm_sub_pd(q, T), _mm_set1_pd(s.gateClose)));
        const __m128d opened = _mm_add_pd(q, _mm_mul_pd(_mm_sub_pd(Kf, q), _mm_set1_pd(s.gateOpen)));
        const __m128d next = select(closing, closed, select(_mm_cmpgt_pd(q, Kf), Kf, opened));
        st.gateGain = toFloatAndBack(next);
        V = st.gateGain;
    }

    const __m128d t = _mm_sqrt_pd(V);
    const __m128d tf = toFloatAndBack(t);

    const __m128d P = lesserOf(_mm_mul_pd(A, gain), one);
    const __m128d Q = _mm_mul_pd(toFloatAndBack(_mm_mul_pd(t, A)), P);
    const __m128d r = _mm_div_pd(tf, gain);
    const __m128d qq = _mm_mul_pd(_mm_mul_pd(r, _mm_add_pd(r, one)), _mm_set1_pd(0.5));
    const __m128d m = select(_mm_cmple_pd(qq, one), _mm_sub_pd(one, qq), _mm_sub_pd(one, _mm_div_pd(one, qq)));
    __m128d w = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(m, m), m), m);
    w = select(_mm_cmpgt_pd(w, one), one, w);
    w = select(_mm_cmplt_pd(w, tiny), tiny, w);
    __m128d c = lesserOf(_mm_add_pd(w, _mm_mul_pd(_mm_mul_pd(Q, w), _mm_sub_pd(one, w))), one);
    c = select(falling, zero, c);
    const __m128d tw = select(falling, zero, st.transientWeight);
    const __m128d rising = _mm_add_pd(
        tw, _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(s.transientRise), Q), _mm_sub_pd(c, tw)),
                       _mm_add_pd(_mm_mul_pd(D, gain), one)));
    const __m128d decayed = select(_mm_cmpgt_pd(tw, tiny), toFloatAndBack(_mm_mul_pd(tw, _mm_set1_pd(s.transientDecay))), tw);
    __m128d weight = select(_mm_cmpgt_pd(c, tw), toFloatAndBack(rising), decayed);
    weight = select(_mm_cmpgt_pd(weight, one), one, weight);
    st.transientWeight = weight;

    st.smoothing = toFloatAndBack(_mm_add_pd(weight, _mm_mul_pd(_mm_sub_pd(one, weight), _mm_set1_pd(s.smoothingFloor))));

    __m128d next = _mm_add_pd(gain, _mm_mul_pd(st.smoothing, _mm_sub_pd(t, gain)));
    next = select(_mm_cmplt_pd(next, tf), tf, next);
    next = select(_mm_cmpgt_pd(next, one), one, next);
    st.gain = toFloatAndBack(next);
}

template <bool Limit, bool Boost, bool Gate>
void runStereoLanes(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                    const float* rightSamples, const GainComputerSettings& s, int frames) {
    const double gateDepth = 1.0 - 1.0 / (1.0 + 0.01 * (s.drive - 1.0));
    StereoState st(left, right);
    float* leftGains = left.gainVector.get();
    float* rightGains = right.gainVector.get();
    bool settled = false;  // both lanes unchanged by their last silent sample
    for (int i = 0; i < frames; ++i) {
        const bool silent = leftSamples[i] == 0.0f && rightSamples[i] == 0.0f;
        if (!(silent && settled)) {
            const StereoState before = st;
            stepLanes<Limit, Boost, Gate>(st, _mm_set_pd(rightSamples[i], leftSamples[i]), s, gateDepth);
            settled = silent && _mm_movemask_pd(st.sameAs(before)) == 3;
        }
        const __m128 gains = _mm_cvtpd_ps(st.gain);
        leftGains[i] = _mm_cvtss_f32(gains);
        rightGains[i] = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, 1));
    }
    st.storeInto(left, 0);
    st.storeInto(right, 1);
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
        runStereoLanes<Limit, Boost, Gate>(left, right, leftSamples, rightSamples, s, frames);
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
