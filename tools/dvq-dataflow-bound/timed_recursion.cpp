#include "timed_recursion.h"

#include <algorithm>
#include <cmath>

#include "engine/gain_computer.h"
#include "timed_value.h"

// The steps follow computeChannelGain expression by expression, in its order
// of evaluation, so that every value is the same double, and record each
// in the slot traceChannelGain records it in. Where a sample's path lets a
// step be skipped, the comment says why the result is exact, and the
// recorder gets the value the shortcut stands for.
//
// The check's own test builds this file once more with DVQ_INEXACT_REPLAY:
// U's division by D + 1 becomes a multiplication by 1 / (D + 1), which
// depends on the input alone and so leaves the chain, and rounds differently
// now and then. The gains stay equal almost always; the check must fail.

namespace dvq {
namespace {

constexpr double kTiny = kGainTiny;
constexpr double kMaxLevel = kMaxDetectorLevel;

struct TimedState {
    explicit TimedState(const ChannelDetector& d)
        : gateGain(d.gateGain), transientWeight(d.transientWeight), prevLevel(d.prevLevel), smoothing(d.smoothing),
          gain(d.gain), holdWeight(d.holdWeight), envelope(d.envelope) {}
    double latest() const {
        return std::max({gateGain.ready, transientWeight.ready, prevLevel.ready, smoothing.ready, gain.ready,
                         holdWeight.ready, envelope.ready});
    }
    DetectorFields fields() const {
        auto f = [](const Timed& t) { return static_cast<float>(t.value); };
        return {f(gateGain), f(transientWeight), f(prevLevel), f(smoothing), f(gain), f(holdWeight), f(envelope)};
    }
    // smoothing is not read by the next sample; the others carry the chain.
    Timed gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

struct SamplePath {
    bool falling;
    EnvelopeStep envelope;
};

// Passes a value on after recording it: rec(kLevel, A) is A.
struct Recording {
    const Timed& operator()(GainSlot slot, const Timed& value) const {
        recorder.record(slot, value.value);
        return value;
    }
    ReplayRecorder& recorder;
};

// The release's reduction term U.
Timed reductionTerm(const Timed& gain, const Timed& A, const Timed& envelope, const Timed& D) {
#ifdef DVQ_INEXACT_REPLAY
    return 1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / envelope) * (1.0 / (D + 1.0)) + 1.0);
#else
    return 1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / envelope) / (D + 1.0) + 1.0);
#endif
}

// One sample; counts its steps into mix and returns the way it took.
SamplePath replaySample(TimedState& st, float sample, const GainComputerSettings& s, SampleMix& mix,
                        const Recording& rec) {
    const Timed gain = st.gain;
    const Timed x = std::isfinite(sample) ? sample : 0.0f;

    // 1-2. Level and its change.
    const Timed A = rec(kLevel, lesser(magnitude(s.drive * x), kMaxLevel));
    const Timed deltaA = rec(kLevelChange, roundedToFloat(A - st.prevLevel));
    st.prevLevel = roundedToFloat(A);
    const bool falling = deltaA.value < 0.0;
    const Timed D = magnitude(deltaA);
    mix.falling += falling;

    // 3. Envelope; with N <= 2^-32 envelope and hold weight stay as they are.
    EnvelopeStep path = kEnvelopeStill;
    const Timed N = rec(kDistance, magnitude(A - st.envelope));
    if (N.value > kTiny) {
        if (st.envelope.value < A.value) {
            path = kEnvelopeAttack;
            st.envelope =
                roundedToFloat(rec(kAttackEnvelope, st.envelope + s.attackRate * N * lesser(squareRoot(N), 1.0)));
            st.holdWeight = s.limit ? st.gain : Timed(1.0);
        } else {
            path = kEnvelopeRelease;
            const Timed h = st.holdWeight;
            const Timed S = rec(kReleaseDistanceTerm, 1.0 / (100.0 * N + 1.0));
            // Gain 1 makes (1 - gain) 0, the divisor 0 + 1 (A / envelope is finite) and U 1 / 1 = 1.
            const bool unitGain = gain.value == 1.0;
            const Timed U =
                rec(kReleaseReductionTerm, unitGain ? Timed(1.0) : reductionTerm(gain, A, st.envelope, D));
            // h = 0 makes h3 and h3 * S 0 (S is finite): blend = 1 * U + 0 = U, and 0.35 + 0.65 * 0 = 0.35.
            const bool noHold = h.value == 0.0;
            Timed blend = U, holdShare = 0.35;
            if (noHold) {
                rec(kHoldCube, 0.0);
                rec(kReleaseBlend, blend);
            } else {
                const Timed h3 = rec(kHoldCube, h * h * h);
                blend = rec(kReleaseBlend, (1.0 - h3) * U + h3 * S);
                holdShare = 0.35 + 0.65 * h;
            }
            const Timed step = rec(kReleaseStep, N * blend * holdShare * (S + 0.25) * (1.01 - gain) * s.releaseRate);
            Timed envelope = st.envelope - step;
            if (envelope.value < 0.0001) envelope = 0.0001;
            st.envelope = roundedToFloat(rec(kReleasedEnvelope, envelope));
            st.holdWeight = h.value > 0.0001 ? roundedToFloat(rec(kDecayedHold, h * s.holdDecay)) : Timed(0.0);
            mix.releaseAtUnitGain += unitGain;
            mix.releaseWithoutHold += noHold;
        }
    }
    const Timed envelope = st.envelope;

    // 4-5. Boost level and the curve's target. Without Boost B is the
    // literal 1, and 1 * envelope is envelope.
    const Timed B = s.boost ? roundedToFloat(rec(kBoostLevel, gain * envelope + (1.0 - gain))) : Timed(1.0);
    const Timed BE = rec(kCurveProduct, s.boost ? B * envelope : envelope);
    // BE <= 1 gives K = 1, the recursion's own branch: no division.
    const bool above = BE.value > 1.0;
    const Timed K = rec(kCurveTarget, above ? 1.0 / BE : Timed(1.0));
    mix.aboveThreshold += above;

    // 6. Noise gate.
    Timed V = K;
    if (s.gate) {
        const Timed Kf = roundedToFloat(K);
        // The gate's own target decides something only below the threshold.
        const bool below = Kf.value >= 1.0;
        Timed T = 0.0;
        if (below) {
            const Timed Z = rec(kGateDepth, s.gateDepth * Kf);
            const Timed Y = rec(kGateLevel, lesser(Z * envelope, 1.0));
            const Timed a = rec(kGateBase, Y * Z + (1.0 - Z));
            T = roundedToFloat(rec(kGateTarget, (1.0 - Y) * (a * a * a) + Y * Kf));
        }
        const Timed q = st.gateGain;
        if (below && q.value > T.value)
            st.gateGain = roundedToFloat(rec(kGateGain, q - (q - T) * s.gateClose));
        else if (q.value > Kf.value)
            st.gateGain = roundedToFloat(rec(kGateGain, Kf));  // Kf is a float already: rounding it again is free
        else
            st.gateGain = roundedToFloat(rec(kGateGain, q + (Kf - q) * s.gateOpen));
        V = st.gateGain;
    }

    // 7. Target gain; the square root of 1 is 1.
    const bool unitTarget = V.value == 1.0;
    const Timed t = rec(kTarget, unitTarget ? Timed(1.0) : squareRoot(V));
    const Timed tf = roundedToFloat(t);
    mix.unitTarget += unitTarget;

    // 8-9. Transient detector and smoothing. A falling sample skips the
    // detector: c = 0 and the weight 0, so neither update runs (0 > 0 and
    // 0 > 2^-32 are false), and smoothing f32(0 + 1 * floor) is floor, a float.
    if (falling) {
        st.transientWeight = 0.0;
        st.smoothing = rec(kSmoothing, static_cast<double>(s.smoothingFloor));
    } else {
        const Timed P = rec(kTransientLoudness, lesser(A * gain, 1.0));
        const Timed Q = rec(kTransientStrength, roundedToFloat(t * A) * P);
        // tf / 1 is tf.
        const bool unitGain = gain.value == 1.0;
        const Timed r = rec(kTargetRatio, unitGain ? tf : tf / gain);
        const Timed q = rec(kTargetRatioMean, r * (r + 1.0) * 0.5);
        // q <= 1 gives m = 1 - q, the recursion's own branch: no division.
        const bool steep = !(q.value <= 1.0);
        const Timed m = rec(kParting, steep ? 1.0 - 1.0 / q : 1.0 - q);
        Timed w = m * m * m * m;
        if (w.value > 1.0) w = 1.0;
        if (w.value < kTiny) w = kTiny;
        rec(kPartingWeight, w);
        const Timed c = rec(kTransientCandidate, lesser(w + Q * w * (1.0 - w), 1.0));
        const Timed tw = st.transientWeight;
        const bool rises = c.value > tw.value;
        if (rises)
            st.transientWeight =
                roundedToFloat(rec(kRisenWeight, tw + s.transientRise * Q * (c - tw) * (D * gain + 1.0)));
        else if (tw.value > kTiny)
            st.transientWeight = roundedToFloat(rec(kDecayedWeight, tw * s.transientDecay));
        if (st.transientWeight.value > 1.0) st.transientWeight = 1.0;
        const Timed weight = st.transientWeight;
        st.smoothing = roundedToFloat(rec(kSmoothing, weight + (1.0 - weight) * s.smoothingFloor));
        mix.transientUnitGain += unitGain;
        mix.transientSteep += steep;
        mix.transientRise += rises;
    }

    // 10-11. New gain; the previous gain is prevGain too. A target at or
    // above the gain, by at most a factor of 2, is the new gain whatever the
    // smoothing (t - gain is exact, so gain <= next <= t and f32 of either
    // limit is tf), as long as the smoothing cannot exceed 1 (floor <= 1/2).
    // The smoothed gain is then worked out for the recorder alone, off the
    // chain, so that the check sees the limits give tf.
    if (t.value >= gain.value && t.value <= 2.0 * gain.value && s.smoothingFloor <= 0.5f) {
        double next = gain.value + st.smoothing.value * (t.value - gain.value);
        rec(kNextGain, next);
        if (next < tf.value) next = tf.value;
        if (next > 1.0) next = 1.0;
        rec(kLimitedGain, next);
        st.gain = tf;
        ++mix.targetTaken;
    } else {
        Timed next = rec(kNextGain, gain + st.smoothing * (t - gain));
        if (next.value < tf.value) next = tf;
        if (next.value > 1.0) next = 1.0;
        st.gain = roundedToFloat(rec(kLimitedGain, next));
    }
    return {falling, path};
}

}  // namespace

ChannelReplay replayChannel(const float* samples, int frames, const EngineControls& controls, double rateFactor,
                            const InstructionLatencies& latencies, ReplayRecorder& recorder) {
    timedLatencies = latencies;
    const GainComputerSettings s(controls, rateFactor);
    ChannelDetector reset;
    resetDetector(reset);
    TimedState st(reset);
    ChannelReplay replay;
    replay.gains.resize(frames > 0 ? frames : 0);
    SampleMix& mix = replay.mix;
    for (int i = 0; i < frames; ++i) {
        const SamplePath path = replaySample(st, samples[i], s, mix, Recording{recorder});
        recorder.endSample();
        replay.gains[i] = static_cast<float>(st.gain.value);
        // Every sample's state and gain must be computed, so the chain is
        // the latest ready time so far, even where a later state is a constant.
        const double chain = std::max(replay.chain, st.latest());
        mix.pathSamples[path.falling][path.envelope] += 1;
        mix.pathChain[path.falling][path.envelope] += chain - replay.chain;
        replay.chain = chain;
    }
    mix.samples = frames > 0 ? frames : 0;
    replay.final = st.fields();
    return replay;
}

}  // namespace dvq
