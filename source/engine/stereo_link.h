// Couples two channels' gain vectors so that both take the deeper reduction.
#pragma once

namespace dvq {

// One frame, for gains in (0, 1] (normal floats, never NaN): the smaller
// gain goes to both sides, give or take the last place on the larger side.
// Float operations only, so that four or eight frames run side by side in
// SIMD lanes with the same bits (see stereo_link.cpp for why this equals the
// ratio formula in double).
inline void linkGainPair(float& left, float& right) {
    const float l = left;
    const float r = right;
    float b = l / r;
    b = b < 1.0f ? b : 1.0f;
    const float scaled = b * r;
    left = r < l ? r : l;
    right = b < 1.0f ? (l > scaled ? l : scaled) : r;
}

// Both elements of every frame become min(left, right), give or take the
// last place on the larger side; n <= 0 does nothing.
void linkStereoGains(float* left, float* right, int frames);

}  // namespace dvq
