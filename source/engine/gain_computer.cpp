#include "engine/gain_computer.h"

#include <cmath>

namespace dvq {
namespace {

constexpr double kTiny = kGainTiny;
constexpr double kMaxLevel = kMaxDetectorLevel;

inline float f32(double value) { return static_cast<float>(value); }

// The values here are never NaN, so a plain comparison serves and stays inline.
inline double lesser(double a, double b) { return b < a ? b : a; }

}  // namespace

// The rate factor is rounded to float (R) for every coefficient except the
// envelope attack, which scales the unrounded factor.
GainComputerSettings::GainComputerSettings(const EngineControls& controls, double rateFactor)
    : drive(controls.drive.load()),
      limit(controls.limitSwitch.load() == 1.0f),
      boost(controls.boostSwitch.load() == 1.0f),
      gate(controls.gateSwitch.load() == 1.0f) {
    const double R = f32(rateFactor);
    attackRate = f32((limit ? 1.0 : 0.05) * rateFactor);
    releaseRate = f32((limit ? 0.15 : 0.2) * R);
    holdDecay = f32(1.0 - 0.001 * R);
    gateClose = f32(0.01 * R);
    gateOpen = f32(0.04 * R);
    transientRise = f32(0.05 * R);
    transientDecay = f32(1.0 - 0.01 * R);
    smoothingFloor = f32(0.02 * R);
    gateDepth = 1.0 - 1.0 / (1.0 + 0.01 * (drive - 1.0));
}

void resetDetector(ChannelDetector& detector) {
    detector.gateGain = 1.0f;
    detector.transientWeight = 1.0f;
    detector.prevLevel = 1.0f;
    detector.smoothing = 1.0f;
    detector.gain = 1.0f;
    detector.prevGain = 1.0f;
    detector.holdWeight = 1.0f;
    detector.envelope = 1.0f;
}

// Arithmetic within a sample is double; every state field is rounded to float
// when stored and read back as that float by the later steps.
template <typename Trace>
void referenceChannelGain(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                          double rateFactor, int frames, Trace& trace) {
    const GainComputerSettings s(controls, rateFactor);
    detector.attackRate = s.attackRate;

    ChannelDetector& st = detector;
    for (int i = 0; i < frames; ++i) {
        const double gain = st.gain;  // the previous sample's gain

        // A non-finite sample is seen as silence so that the state stays finite.
        const float x = std::isfinite(samples[i]) ? samples[i] : 0.0f;

        // 1-2. Level and its change.
        const double A = trace(kLevel, lesser(std::fabs(s.drive * x), kMaxLevel));
        const float deltaA = f32(A - st.prevLevel);
        trace(kLevelChange, deltaA);
        st.prevLevel = f32(A);
        const bool falling = deltaA < 0.0f;
        const double D = std::fabs(static_cast<double>(deltaA));

        // 3. Envelope.
        const double N = trace(kDistance, std::fabs(A - st.envelope));
        if (N > kTiny) {
            if (st.envelope < A) {
                st.envelope = f32(trace(kAttackEnvelope, st.envelope + s.attackRate * N * lesser(std::sqrt(N), 1.0)));
                st.holdWeight = s.limit ? st.gain : 1.0f;
            } else {
                const double h = st.holdWeight;
                const double S = trace(kReleaseDistanceTerm, 1.0 / (100.0 * N + 1.0));
                const double U = trace(kReleaseReductionTerm,
                                       1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / st.envelope) / (D + 1.0) + 1.0));
                const double h3 = trace(kHoldCube, h * h * h);
                const double blend = trace(kReleaseBlend, (1.0 - h3) * U + h3 * S);
                const double step = trace(kReleaseStep, N * blend * (0.35 + 0.65 * h) * (S + 0.25) * (1.01 - gain) * s.releaseRate);
                double envelope = st.envelope - step;
                if (envelope < 0.0001) envelope = 0.0001;
                st.envelope = f32(trace(kReleasedEnvelope, envelope));
                st.holdWeight = h > 0.0001 ? f32(trace(kDecayedHold, h * s.holdDecay)) : 0.0f;
            }
        }
        const double envelope = st.envelope;

        // 4-5. Boost level and the curve's target.
        const double B = s.boost ? static_cast<double>(f32(trace(kBoostLevel, gain * envelope + (1.0 - gain)))) : 1.0;
        const double BE = trace(kCurveProduct, B * envelope);
        const double K = trace(kCurveTarget, BE > 1.0 ? 1.0 / BE : 1.0);

        // 6. Noise gate.
        double V = K;
        if (s.gate) {
            const double Kf = f32(K);
            double q = st.gateGain;
            // The gate's own target T decides something only below the threshold.
            double T = 0.0;
            if (Kf >= 1.0) {
                const double Z = trace(kGateDepth, s.gateDepth * Kf);
                const double Y = trace(kGateLevel, lesser(Z * envelope, 1.0));
                const double a = trace(kGateBase, Y * Z + (1.0 - Z));
                T = f32(trace(kGateTarget, (1.0 - Y) * (a * a * a) + Y * Kf));
            }
            if (Kf >= 1.0 && q > T)
                q = q - (q - T) * s.gateClose;
            else if (q > Kf)
                q = Kf;
            else
                q = q + (Kf - q) * s.gateOpen;
            st.gateGain = f32(trace(kGateGain, q));
            V = st.gateGain;
        }

        // 7. Target gain.
        const double t = trace(kTarget, std::sqrt(V));
        const double tf = f32(t);

        // 8. Transient detector; on a falling sample its result is known.
        double c = 0.0;
        double Q = 0.0;
        if (falling) {
            st.transientWeight = 0.0f;
        } else {
            const double P = trace(kTransientLoudness, lesser(A * gain, 1.0));
            Q = trace(kTransientStrength, static_cast<double>(f32(t * A)) * P);
            const double r = trace(kTargetRatio, tf / gain);
            const double q = trace(kTargetRatioMean, r * (r + 1.0) * 0.5);
            const double m = trace(kParting, q <= 1.0 ? 1.0 - q : 1.0 - 1.0 / q);
            double w = m * m * m * m;
            if (w > 1.0) w = 1.0;
            if (w < kTiny) w = kTiny;
            w = trace(kPartingWeight, w);
            c = trace(kTransientCandidate, lesser(w + Q * w * (1.0 - w), 1.0));
        }
        const double tw = st.transientWeight;
        if (c > tw)
            st.transientWeight = f32(trace(kRisenWeight, tw + s.transientRise * Q * (c - tw) * (D * gain + 1.0)));
        else if (tw > kTiny)
            st.transientWeight = f32(trace(kDecayedWeight, tw * s.transientDecay));
        if (st.transientWeight > 1.0f) st.transientWeight = 1.0f;

        // 9. Smoothing coefficient.
        const double weight = st.transientWeight;
        st.smoothing = f32(trace(kSmoothing, weight + (1.0 - weight) * s.smoothingFloor));

        // 10-11. New gain: rises to the target at once, falls by the smoothing fraction.
        double next = trace(kNextGain, gain + st.smoothing * (t - st.prevGain));
        if (next < tf) next = tf;
        if (next > 1.0) next = 1.0;
        st.gain = f32(trace(kLimitedGain, next));
        st.prevGain = st.gain;
        st.gainVector[i] = st.gain;
        trace.endSample();
    }
}

void computeChannelGain(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                        double rateFactor, int frames) {
    NoGainTrace none;
    referenceChannelGain(detector, samples, controls, rateFactor, frames, none);
}

void traceChannelGain(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames, GainTrace& trace) {
    referenceChannelGain(detector, samples, controls, rateFactor, frames, trace);
}

}  // namespace dvq
