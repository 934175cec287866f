// The AVX2 forms of the sample kernels. Only the functions marked with the
// target attribute use AVX2, and only through intrinsics: the file is
// compiled for the baseline processor, so no inline function or template it
// shares with other files can come out as AVX2 code for their callers.
// Lambdas do not inherit the attribute, hence the plain functions.
#include <immintrin.h>

#include "engine/sample_kernels.h"
#include "engine/stereo_link.h"

#define DVQ_AVX2 __attribute__((target("avx2")))
#define DVQ_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

namespace dvq {
namespace {

// As flushTinySamples in sample_kernels.cpp, on eight lanes.
DVQ_AVX2_INLINE __m256 flushTinySamples(__m256 x) {
    const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i shifted = _mm256_add_epi32(magnitude, _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i tiny =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(kTinySampleBits - 1u + 0x80000000u)), shifted);
    return _mm256_andnot_ps(_mm256_castsi256_ps(tiny), x);
}

DVQ_AVX2 void copyFlushedAvx2(const float* input, float* scratch, int frames) {
    int i = 0;
    for (; i + 8 <= frames; i += 8) _mm256_storeu_ps(scratch + i, flushTinySamples(_mm256_loadu_ps(input + i)));
    for (; i < frames; ++i) scratch[i] = flushTinySample(input[i]);
}

// linkGainPair on eight lanes; each operation is the scalar one.
DVQ_AVX2 void linkGainsAvx2(float* left, float* right, int frames) {
    const __m256 one = _mm256_set1_ps(1.0f);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 l = _mm256_loadu_ps(left + i);
        const __m256 r = _mm256_loadu_ps(right + i);
        const __m256 b = _mm256_min_ps(_mm256_div_ps(l, r), one);
        const __m256 raised = _mm256_max_ps(l, _mm256_mul_ps(b, r));
        const __m256 below = _mm256_cmp_ps(b, one, _CMP_LT_OQ);
        _mm256_storeu_ps(left + i, _mm256_min_ps(r, l));
        _mm256_storeu_ps(right + i, _mm256_blendv_ps(r, raised, below));
    }
    for (; i < frames; ++i) linkGainPair(left[i], right[i]);
}

// outputSample on four lanes of doubles; see outputLanes in sample_kernels.cpp.
DVQ_AVX2_INLINE __m256d outputLanes(__m256d gain, __m256d sample, double makeup) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d largest = _mm256_set1_pd(kLargestSample);
    const __m256d y = _mm256_mul_pd(gain, _mm256_mul_pd(sample, _mm256_set1_pd(makeup)));
    const __m256d magnitude = _mm256_andnot_pd(sign, y);
    const __m256d held =
        _mm256_and_pd(_mm256_cmp_pd(magnitude, largest, _CMP_GT_OQ),
                      _mm256_cmp_pd(magnitude, _mm256_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ));
    const __m256d flushed = _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_setzero_pd(), _CMP_GT_OQ),
                                          _mm256_cmp_pd(magnitude, _mm256_set1_pd(kTinyProduct), _CMP_LT_OQ));
    const __m256d heldValue = _mm256_or_pd(_mm256_and_pd(y, sign), largest);
    return _mm256_blendv_pd(_mm256_andnot_pd(flushed, y), heldValue, held);
}

DVQ_AVX2 void applyGainsAvx2(const float* gains, const float* scratch, double makeup, float* output, int frames,
                             BlockMeters& meters) {
    const __m256 signs = _mm256_set1_ps(-0.0f);
    __m256 lowest = _mm256_set1_ps(meters.lowestGain);
    __m256 highest = _mm256_set1_ps(meters.highestPeak);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 g = _mm256_loadu_ps(gains + i);
        const __m256 s = _mm256_loadu_ps(scratch + i);
        const __m256d low = outputLanes(_mm256_cvtps_pd(_mm256_castps256_ps128(g)),
                                        _mm256_cvtps_pd(_mm256_castps256_ps128(s)), makeup);
        const __m256d high = outputLanes(_mm256_cvtps_pd(_mm256_extractf128_ps(g, 1)),
                                         _mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)), makeup);
        const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
        _mm256_storeu_ps(output + i, y);
        lowest = _mm256_min_ps(g, lowest);
        highest = _mm256_max_ps(_mm256_andnot_ps(signs, y), highest);
    }
    float lanes[8], peaks[8];
    _mm256_storeu_ps(lanes, lowest);
    _mm256_storeu_ps(peaks, highest);
    for (int k = 0; k < 8; ++k) meters.add(lanes[k], peaks[k]);
    for (; i < frames; ++i) {
        output[i] = outputSample(gains[i], scratch[i], makeup);
        meters.add(gains[i], output[i]);
    }
}

constexpr SampleKernels kAvx2Kernels{"avx2", copyFlushedAvx2, linkGainsAvx2, applyGainsAvx2};

}  // namespace

// The processor's report covers the system's side too: AVX2 counts only
// where the system saves the wide registers.
const SampleKernels* avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
}

}  // namespace dvq
