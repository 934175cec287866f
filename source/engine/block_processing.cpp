// The audio path of one host block: input copy, detectors, stereo link, and
// the gains applied, routed and metered.
#include <cmath>

#include "engine/dynamics_engine.h"
#include "engine/fast_gain_computer.h"
#include "engine/sample_kernels.h"
#include "engine/stereo_link.h"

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
    float* scratchLeft = controls.scratchLeft.get();
    float* scratchRight = controls.scratchRight.get();
    for (int i = 0; i < frames; ++i) {
        if (leftIn) scratchLeft[i] = flushTinySample(inputLeft[i]);
        if (rightIn) scratchRight[i] = flushTinySample(inputRight[i]);
    }

    // Left before right, as the detectors' own order; both at once when both run.
    if (leftIn && rightIn)
        computeStereoGains(detectors[0], detectors[1], scratchLeft, scratchRight, controls, sampleRateFactor, frames);
    else if (leftIn)
        computeMonoGains(detectors[0], scratchLeft, controls, sampleRateFactor, frames);
    else if (rightIn)
        computeMonoGains(detectors[1], scratchRight, controls, sampleRateFactor, frames);
    const float* gainLeft = detectors[0].gainVector.get();
    const float* gainRight = detectors[1].gainVector.get();
    if (std::trunc(controls.params[kStereoLink].load()) == 1.0f && leftIn == rightIn)
        linkStereoGains(detectors[0].gainVector.get(), detectors[1].gainVector.get(), frames);

    const double makeup = controls.makeupGain.load();
    const bool computeLeft = leftOut || (routing == kLeftToBoth && rightOut);
    const bool computeRight = rightOut || (routing == kRightToBoth && leftOut);

    // Meters are gathered over the block and merged once: the editor resets
    // them at any time and accepts losing an update.
    BlockMeters meters;
    auto meter = [&](float gain, float y) { meters.add(gain, y); };
    auto output = [&](const float* gains, const float* scratch, int i) {
        return outputSample(gains[i], scratch[i], makeup);
    };

    if (routing == kOwnChannels && leftOut && rightOut) {
        // The usual case, in one branch-free loop.
        for (int i = 0; i < frames; ++i) {
            const float yL = output(gainLeft, scratchLeft, i);
            const float yR = output(gainRight, scratchRight, i);
            meter(gainLeft[i], yL);
            meter(gainRight[i], yR);
            outputLeft[i] = yL;
            outputRight[i] = yR;
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            float yL = 0.0f;
            float yR = 0.0f;
            if (computeLeft) {
                yL = output(gainLeft, scratchLeft, i);
                meter(gainLeft[i], yL);
            }
            if (computeRight) {
                yR = output(gainRight, scratchRight, i);
                meter(gainRight[i], yR);
            }
            if (routing == kLeftToBoth) yR = yL;
            if (routing == kRightToBoth) yL = yR;
            if (leftOut) outputLeft[i] = yL;
            if (rightOut) outputRight[i] = yR;
        }
    }

    const float lowestGain = meters.lowestGain;
    const float highestPeak = meters.highestPeak;
    if (lowestGain < minGain.load()) minGain = lowestGain;
    if (highestPeak > outputPeak.load()) outputPeak = highestPeak;
    if (highestPeak > 1.0f) clipHold = 10;  // some sample was above full scale
}

}  // namespace dvq
