/*
 * Checks a replay of the gain recursion against a trace of the reference while the replay runs.
 * The replay hands over its intermediates through record() and closes each sample with
 * endSample(), which compares them with the reference's sample, tracing further when needed.
 * difference() comes last and adds the checks that need the whole run: the counts, the gains and
 * the final state. The first mismatch is kept as text, and an empty string means equality
 * throughout.
 */
#include "model_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/gain_computer.h"

namespace dvq {
namespace {

// Samples of the reference traced at once: a stretch's trace takes about a
// megabyte, the whole programme's would take hundreds.
constexpr int kStretch = 4096;

// Indexed by GainSlot, so the order must be the enum's. The assertion below checks only the number
// of names, so two swapped names would still compile and mislabel a difference.
const char* const kSlotNames[] = {
    "A (the level)",
    "delta A (the level's change)",
    "N (the distance from the envelope)",
    "the attacked envelope",
    "S (the release's distance term)",
    "U (the release's reduction term)",
    "h^3 (the hold weight's cube)",
    "the release's blend",
    "the release's step",
    "the released envelope",
    "the decayed hold weight",
    "the boost level",
    "BE (the curve's product)",
    "K (the curve's target)",
    "Z (the gate's depth)",
    "Y (the gate's level)",
    "a (the gate's base)",
    "T (the gate's target)",
    "the gate's gain",
    "t (the target gain)",
    "P (the transient loudness)",
    "Q (the transient strength)",
    "r (the target ratio)",
    "q (the target ratio's mean)",
    "m (the parting)",
    "w (the parting weight)",
    "c (the transient candidate)",
    "the risen transient weight",
    "the decayed transient weight",
    "the smoothing",
    "the next gain",
    "the limited gain",
};
static_assert(sizeof kSlotNames / sizeof kSlotNames[0] == kGainSlotCount, "a name for every slot of the trace");

// Comparing bits is stricter than ==: 0.0 and -0.0 differ, while a NaN equals one of the same
// pattern. A float fills only four bytes and the rest stay zero, so on x86 1.0f gives 0x3f800000.
template <typename T>
std::uint64_t bitsOf(T value) {
    static_assert(sizeof(T) <= sizeof(std::uint64_t), "a float or a double");
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// "NAME is VALUE (BITS), computeChannelGain gives VALUE (BITS)", or empty.
std::string compare(const std::string& name, float replayed, float reference) {
    if (bitsOf(replayed) == bitsOf(reference)) return {};
    char text[160];
    // Nine significant digits tell any two floats apart, as 17 do for doubles in compareSample.
    // The bits are printed too, since they are what was compared.
    std::snprintf(text, sizeof text, " is %.9g (0x%08" PRIx64 "), computeChannelGain gives %.9g (0x%08" PRIx64 ")",
                  replayed, bitsOf(replayed), reference, bitsOf(reference));
    return name + text;
}

// The first slot in which two samples differ, in the trace's order.
std::string compareSample(long sample, const GainTraceSample& replayed, const GainTraceSample& reference) {
    for (int slot = 0; slot < kGainSlotCount; ++slot) {
        const std::uint64_t bit = std::uint64_t{1} << slot;
        const bool inReplay = (replayed.present & bit) != 0, inReference = (reference.present & bit) != 0;
        const double a = replayed.value[slot], b = reference.value[slot];
        // A slot agrees when both sides lack it or both have it with the same bits. The value of
        // an absent slot is never judged, as it may be left over from an earlier sample.
        if (inReplay == inReference && (!inReplay || bitsOf(a) == bitsOf(b))) continue;
        const std::string where =
            "sample " + std::to_string(sample) + ", " + slotName(static_cast<GainSlot>(slot)) + ": ";
        if (!inReference) return where + "the replay computes it, computeChannelGain does not";
        if (!inReplay) return where + "computeChannelGain computes it, the replay does not";
        char text[160];
        std::snprintf(text, sizeof text,
                      "the replay gives %.17g (0x%016" PRIx64 "), computeChannelGain %.17g (0x%016" PRIx64 ")", a,
                      bitsOf(a), b, bitsOf(b));
        return where + text;
    }
    return {};
}

}  // namespace

const char* slotName(GainSlot slot) {
    return slot >= 0 && slot < kGainSlotCount ? kSlotNames[slot] : "an unknown slot";
}

// A negative frame count becomes 0, which also keeps reserve from seeing a huge unsigned size. The
// gain vector holds one stretch, the longest run ever traced in one call.
ReferenceCheck::ReferenceCheck(const float* samples, int frames, const EngineControls& controls, double rateFactor)
    : samples(samples), frames(std::max(frames, 0)), controls(controls), rateFactor(rateFactor) {
    resetDetector(detector);
    detector.gainVector = std::make_unique<float[]>(kStretch);
    gains.reserve(static_cast<std::size_t>(this->frames));
}

// Moves on by the length of the stretch just used, which is 0 at the first call. For 10000 frames
// the stretches start at 0, 4096 and 8192, and the last is 1808 long. The detector is not reset in
// between, so the reference runs on as one signal.
void ReferenceCheck::traceNextStretch() {
    stretchStart += static_cast<long>(stretch.samples.size());
    const int length = static_cast<int>(std::min<long>(kStretch, frames - stretchStart));
    stretch = GainTrace{};
    traceChannelGain(detector, samples + stretchStart, controls, rateFactor, length, stretch);
    // Copied out at once, because the next stretch writes to the same gain vector.
    gains.insert(gains.end(), detector.gainVector.get(), detector.gainVector.get() + length);
}

void ReferenceCheck::record(GainSlot slot, double value) {
    if (slot < 0 || slot >= kGainSlotCount) return;
    const std::uint64_t bit = std::uint64_t{1} << slot;
    // A slot recorded twice in one sample is a replay out of step with the
    // recursion: keep the first value and let the comparison find it.
    if (current.present & bit) {
        if (firstDifference.empty())
            firstDifference =
                "sample " + std::to_string(sample) + ", " + slotName(slot) + ": the replay records it twice";
        return;
    }
    current.present |= bit;
    current.value[slot] = value;
}

// After a first difference the tracing and comparing stop, but samples are still counted. The test
// against frames comes first, so the reference is never traced past the end of the input.
void ReferenceCheck::endSample() {
    if (firstDifference.empty()) {
        if (sample >= frames) {
            firstDifference = "the replay records more than the " + std::to_string(frames) + " samples";
        } else {
            if (sample >= stretchStart + static_cast<long>(stretch.samples.size())) traceNextStretch();
            firstDifference = compareSample(sample, current, stretch.samples[sample - stretchStart]);
        }
    }
    current.present = 0;  // a value counts only where its slot is present
    ++sample;
}

// The order of the checks matters. Only when every sample was recorded without a difference has
// the reference been traced to its end, so that gains holds frames entries and the detector its
// final state. With the replay's own gain count checked as well, the loop stays within both
// vectors.
std::string ReferenceCheck::difference(const ChannelReplay& replay) const {
    if (!firstDifference.empty()) return firstDifference;
    if (sample != frames)
        return "the replay records " + std::to_string(sample) + " samples of " + std::to_string(frames);
    if (static_cast<long>(replay.gains.size()) != frames)
        return "the replay has " + std::to_string(replay.gains.size()) + " gains for " + std::to_string(frames) +
               " samples";
    for (int i = 0; i < frames; ++i) {
        const std::string difference = compare("the gain of sample " + std::to_string(i), replay.gains[i], gains[i]);
        if (!difference.empty()) return difference;
    }
    const DetectorFields& f = replay.final;
    // In each pair the replay's value comes first and the reference's second, as compare() expects
    // them for its message.
    const std::pair<const char*, std::pair<float, float>> fields[] = {
        {"gateGain", {f.gateGain, detector.gateGain}},
        {"transientWeight", {f.transientWeight, detector.transientWeight}},
        {"prevLevel", {f.prevLevel, detector.prevLevel}},
        {"smoothing", {f.smoothing, detector.smoothing}},
        {"gain", {f.gain, detector.gain}},
        {"prevGain", {f.gain, detector.prevGain}},  // the replay's previous gain is its gain
        {"holdWeight", {f.holdWeight, detector.holdWeight}},
        {"envelope", {f.envelope, detector.envelope}},
    };
    for (const auto& [name, values] : fields) {
        const std::string difference = compare(std::string("the final ") + name, values.first, values.second);
        if (!difference.empty()) return difference;
    }
    return {};
}

// difference() may be asked only after replayChannel has returned, since it needs the finished
// gains and final state. The check keeps the samples pointer and a reference to the controls, so
// both must outlive this call.
CheckedReplay checkedReplay(const float* samples, int frames, const EngineControls& controls, double rateFactor,
                            const InstructionLatencies& latencies) {
    ReferenceCheck check(samples, frames, controls, rateFactor);
    CheckedReplay result;
    result.replay = replayChannel(samples, frames, controls, rateFactor, latencies, check);
    result.difference = check.difference(result.replay);
    return result;
}

}  // namespace dvq
