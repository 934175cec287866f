/*
 * Implements the copy, stereo-link and gain stages as plain and SSE2 loops, and gathers each set
 * into a table of function pointers that callers reach through the accessors at the end. Within a
 * block, copyFlushed fills scratch, linkGains couples the two gain vectors in place, and
 * applyGains then reads both to write the output. The vector loops take four frames at a time, and
 * the scalar formulas finish the rest. The tables are constant, so the only state carried between
 * calls is the caller's BlockMeters.
 */
#include "engine/sample_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/stereo_link.h"

namespace dvq {
namespace {

void copyFlushedPlain(const float* input, float* scratch, int frames) {
    for (int i = 0; i < frames; ++i) scratch[i] = flushTinySample(input[i]);
}

void applyGainsPlain(const float* gains, const float* scratch, double makeup, float* output, int frames,
                     BlockMeters& meters) {
    for (int i = 0; i < frames; ++i) {
        output[i] = outputSample(gains[i], scratch[i], makeup);
        // Meters the stored sample, so a product held at the largest float counts as that value.
        meters.add(gains[i], output[i]);
    }
}

// flushTinySample on four lanes: the magnitude's bits plus 0x7FFFFFFF (so
// that 0 wraps to the top and 1 to the bottom of the signed range) lie below
// 2^-32's bits plus the same exactly when 0 < magnitude < 2^-32.
inline __m128 flushTinySamples(__m128 x) {
    const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
    const __m128i shifted = _mm_add_epi32(magnitude, _mm_set1_epi32(0x7FFFFFFF));
    // SSE2 compares 32-bit integers only as signed, hence the offset. The limit is 0xAF7FFFFF:
    // magnitude 0x2F800000 shifts to exactly that and is kept, 0x2F7FFFFF falls one below and is
    // flushed, and 0 becomes 0x7FFFFFFF, the signed maximum, and is kept.
    const __m128i tiny = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(kTinySampleBits - 1u + 0x80000000u)), shifted);
    return _mm_andnot_ps(_mm_castsi128_ps(tiny), x);
}

void copyFlushedSse2(const float* input, float* scratch, int frames) {
    int i = 0;
    // Unaligned loads and stores, so the buffers need no alignment. With 10 frames this runs at 0
    // and 4, leaving 8 and 9 to the scalar loop.
    for (; i + 4 <= frames; i += 4) _mm_storeu_ps(scratch + i, flushTinySamples(_mm_loadu_ps(input + i)));
    for (; i < frames; ++i) scratch[i] = flushTinySample(input[i]);
}

// linkGainPair on four lanes; each operation is the scalar one.
void linkGainsSse2(float* left, float* right, int frames) {
    const __m128 one = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        // For l = 0.25, r = 0.5, b is 0.5 and both sides end at 0.25. For l = 0.5, r = 0.25, the
        // quotient 2 is clipped to 1, so right keeps 0.25 and left drops to it.
        const __m128 b = _mm_min_ps(_mm_div_ps(l, r), one);  // b < 1 ? b : 1
        const __m128 raised = _mm_max_ps(l, _mm_mul_ps(b, r));  // l > b r ? l : b r
        const __m128 below = _mm_cmplt_ps(b, one);
        _mm_storeu_ps(left + i, _mm_min_ps(r, l));  // r < l ? r : l
        // Selects by mask, since SSE2 has no blend instruction.
        _mm_storeu_ps(right + i, _mm_or_ps(_mm_and_ps(below, raised), _mm_andnot_ps(below, r)));
    }
    for (; i < frames; ++i) linkGainPair(left[i], right[i]);
}

// outputSample on two lanes of doubles.
struct OutputConstants {
    __m128d makeup, sign, largest, infinity, tiny, zero;
    explicit OutputConstants(double m)
        : makeup(_mm_set1_pd(m)),
          sign(_mm_set1_pd(-0.0)),
          largest(_mm_set1_pd(kLargestSample)),
          infinity(_mm_set1_pd(std::numeric_limits<double>::infinity())),
          tiny(_mm_set1_pd(kTinyProduct)),
          zero(_mm_setzero_pd()) {}
};

inline __m128d outputLanes(__m128d gain, __m128d sample, const OutputConstants& c) {
    // Multiplies in outputSample's order; grouping the factors differently could round
    // differently.
    const __m128d y = _mm_mul_pd(gain, _mm_mul_pd(sample, c.makeup));
    const __m128d magnitude = _mm_andnot_pd(c.sign, y);
    // NaN compares false everywhere, so it passes.
    const __m128d held = _mm_and_pd(_mm_cmpgt_pd(magnitude, c.largest), _mm_cmplt_pd(magnitude, c.infinity));
    const __m128d flushed = _mm_and_pd(_mm_cmpgt_pd(magnitude, c.zero), _mm_cmplt_pd(magnitude, c.tiny));
    const __m128d heldValue = _mm_or_pd(_mm_and_pd(y, c.sign), c.largest);
    // The masks cannot overlap. Flushed lanes are left with all bits clear, which is +0.0, and
    // held lanes take the largest float with y's sign.
    return _mm_or_pd(_mm_andnot_pd(_mm_or_pd(held, flushed), y), _mm_and_pd(held, heldValue));
}

// Lanes of the meters; min_ps and max_ps keep their second operand when the
// first is NaN, as BlockMeters::add keeps its value.
void applyGainsSse2(const float* gains, const float* scratch, double makeup, float* output, int frames,
                    BlockMeters& meters) {
    const OutputConstants c(makeup);
    const __m128 signs = _mm_set1_ps(-0.0f);
    // Starts from the caller's meters, so readings accumulate across calls.
    __m128 lowest = _mm_set1_ps(meters.lowestGain);
    __m128 highest = _mm_set1_ps(meters.highestPeak);
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 g = _mm_loadu_ps(gains + i);
        const __m128 s = _mm_loadu_ps(scratch + i);
        const __m128d low = outputLanes(_mm_cvtps_pd(g), _mm_cvtps_pd(s), c);
        // cvtps_pd widens only the lower two floats, so movehl first brings the upper pair down.
        const __m128d high = outputLanes(_mm_cvtps_pd(_mm_movehl_ps(g, g)), _mm_cvtps_pd(_mm_movehl_ps(s, s)), c);
        const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        _mm_storeu_ps(output + i, y);
        lowest = _mm_min_ps(g, lowest);
        highest = _mm_max_ps(_mm_andnot_ps(signs, y), highest);
    }
    float lanes[4], peaks[4];
    _mm_storeu_ps(lanes, lowest);
    _mm_storeu_ps(peaks, highest);
    // Folds the lanes back into the meters. With fewer than four frames they still hold the
    // starting values, which change nothing.
    for (int k = 0; k < 4; ++k) meters.add(lanes[k], peaks[k]);
    for (; i < frames; ++i) {
        output[i] = outputSample(gains[i], scratch[i], makeup);
        meters.add(gains[i], output[i]);
    }
}

constexpr SampleKernels kPlainKernels{"plain", copyFlushedPlain, linkStereoGains, applyGainsPlain};
constexpr SampleKernels kSse2Kernels{"sse2", copyFlushedSse2, linkGainsSse2, applyGainsSse2};

}  // namespace

bool allZero(const float* samples, int frames) {
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i bits = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), magnitude);
        // The mask has one bit per byte, so four zero lanes give 0xFFFF. The comparison is on
        // integers because denormals-are-zero would make a subnormal float compare equal to zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    for (; i < frames; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        if (bits & 0x7FFFFFFFu) return false;
    }
    return true;
}

// The gains are never NaN, so the order of the comparisons cannot matter.
float lowestGain(const float* gains, int frames) {
    // 1.0 is both the answer for no frames and the upper bound of the result.
    __m128 lowest = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= frames; i += 4) lowest = _mm_min_ps(lowest, _mm_loadu_ps(gains + i));
    float out[4];
    _mm_storeu_ps(out, lowest);
    float result = std::fmin(std::fmin(out[0], out[1]), std::fmin(out[2], out[3]));
    for (; i < frames; ++i) result = gains[i] < result ? gains[i] : result;
    return result;
}

const SampleKernels& plainKernels() { return kPlainKernels; }
const SampleKernels& sse2Kernels() { return kSse2Kernels; }

const SampleKernels& fastestKernels() {
    const SampleKernels* avx2 = avx2Kernels();
    // Falls back to SSE2 when AVX2 is unavailable; the plain table is reached only through
    // plainKernels.
    return avx2 ? *avx2 : kSse2Kernels;
}

}  // namespace dvq
