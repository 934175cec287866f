#include "engine/stereo_link.h"

namespace dvq {

// Each side is scaled by its ratio to the other, clipped at 1, so the smaller
// gain is kept exactly; the corrections stop rounding from taking the larger
// side below the smaller one.
void linkStereoGains(float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        const double l = left[i];
        const double r = right[i];
        if (l == r) continue;  // both ratios are exactly 1: nothing changes

        double a = r / l;
        if (a > 1.0) a = 1.0;
        float linkedLeft = static_cast<float>(a * l);
        if (a != 1.0 && linkedLeft < r) linkedLeft = static_cast<float>(r);

        double b = static_cast<float>(l / r);
        if (b > 1.0) b = 1.0;
        float linkedRight = static_cast<float>(b * r);
        if (b != 1.0 && linkedRight < l) linkedRight = static_cast<float>(l);

        left[i] = linkedLeft;
        right[i] = linkedRight;
    }
}

}  // namespace dvq
