// Couples two channels' gain vectors so that both take the deeper reduction.
#pragma once

namespace dvq {

// Both elements of every frame become min(left, right), give or take the
// last place on the larger side; n <= 0 does nothing.
void linkStereoGains(float* left, float* right, int frames);

}  // namespace dvq
