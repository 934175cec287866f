// The audio path of one host block: input copy, detectors, stereo link, and
// the gains applied, routed and metered.
#include <algorithm>
#include <cmath>

#include "engine/dynamics_engine.h"
#include "engine/fast_gain_computer.h"
#include "engine/sample_kernels.h"

namespace dvq {

void DynamicsEngine::processReplacing(float** inputs, float** outputs, int frames) {
    if (running.load() == 1) performRequestedMeterReset();
    // A host block longer than the buffers is processed in pieces that fit;
    // the detectors carry on across pieces exactly as within one block.
    for (int done = 0; done < frames;) {
        const int piece = frames - done < bufferFrames ? frames - done : bufferFrames;
        processBlock(inputs[0] + done, inputs[1] + done, outputs[0] + done, outputs[1] + done, piece);
        if (running.load() != 1 || piece <= 0) return;
        done += piece;
    }
}

void DynamicsEngine::processBlock(const float* inputLeft, const float* inputRight, float* outputLeft,
                                  float* outputRight, int frames) {
    if (running.load() != 1 || frames <= 0) return;

    const bool leftIn = configuration.leftInputActive == 1;
    const bool rightIn = configuration.rightInputActive == 1;
    const bool leftOut = configuration.leftOutputActive == 1;
    const bool rightOut = configuration.rightOutputActive == 1;
    const int routing = configuration.channelRouting;

    // The whole input is copied before any output is written, so the host
    // may process in place.
    const SampleKernels& k = *kernels;
    float* scratchLeft = controls.scratchLeft.get();
    float* scratchRight = controls.scratchRight.get();
    if (leftIn) k.copyFlushed(inputLeft, scratchLeft, frames);
    if (rightIn) k.copyFlushed(inputRight, scratchRight, frames);

    // Left before right, as the detectors' own order; both at once when both run.
    if (leftIn && rightIn)
        gainKernels->stereo(detectors[0], detectors[1], scratchLeft, scratchRight, controls, sampleRateFactor, frames);
    else if (leftIn)
        gainKernels->mono(detectors[0], scratchLeft, controls, sampleRateFactor, frames);
    else if (rightIn)
        gainKernels->mono(detectors[1], scratchRight, controls, sampleRateFactor, frames);
    const float* gainLeft = detectors[0].gainVector.get();
    const float* gainRight = detectors[1].gainVector.get();
    if (std::trunc(controls.params[kStereoLinkInput].load()) == 1.0f && leftIn == rightIn)
        k.linkGains(detectors[0].gainVector.get(), detectors[1].gainVector.get(), frames);

    // Meters are gathered over the block and merged once: the editor resets
    // them at any time and accepts losing an update.
    const double makeup = controls.makeupGain.load();
    const bool zeroKeepsItsSign = std::isfinite(makeup) && makeup >= 0.0;
    BlockMeters meters;
    auto apply = [&](const float* gains, const float* scratch, float* output) {
        if (zeroKeepsItsSign && allZero(scratch, frames)) {  // silence, the same bits for less
            std::copy_n(scratch, frames, output);
            const float lowest = lowestGain(gains, frames);
            if (lowest < meters.lowestGain) meters.lowestGain = lowest;
        } else {
            k.applyGains(gains, scratch, makeup, output, frames, meters);
        }
    };
    // When one channel feeds both outputs, the other is still computed and
    // metered if its own output is active, into that output, which the
    // feeding channel then overwrites. Outputs the host passes as one buffer
    // end with the later write, as sample by sample.
    if (routing == kLeftToBoth) {
        if (rightOut) apply(gainRight, scratchRight, outputRight);
        if (leftOut || rightOut) apply(gainLeft, scratchLeft, leftOut ? outputLeft : outputRight);
        if (leftOut && rightOut && outputRight != outputLeft) std::copy_n(outputLeft, frames, outputRight);
    } else if (routing == kRightToBoth) {
        if (leftOut) apply(gainLeft, scratchLeft, outputLeft);
        if (leftOut || rightOut) apply(gainRight, scratchRight, rightOut ? outputRight : outputLeft);
        if (leftOut && rightOut && outputLeft != outputRight) std::copy_n(outputRight, frames, outputLeft);
    } else {
        if (leftOut) apply(gainLeft, scratchLeft, outputLeft);
        if (rightOut) apply(gainRight, scratchRight, outputRight);
    }

    const float lowestGain = meters.lowestGain;
    const float highestPeak = meters.highestPeak;
    if (lowestGain < minGain.load()) minGain = lowestGain;
    if (highestPeak > outputPeak.load()) outputPeak = highestPeak;
    if (highestPeak > 1.0f) clipHold = 10;  // some sample was above full scale
}

}  // namespace dvq
