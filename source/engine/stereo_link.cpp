#include "engine/stereo_link.h"

namespace dvq {

// The link was first written in double: a = min(r / l, 1), left = f32(a * l)
// raised to r if below it; b = min(f32(l / r), 1), right = f32(b * r) raised
// to l if below it and b != 1 (nothing changes when l == r). With gains in
// (0, 1], linkGainPair gives the same bits without a double division:
//
// - Left. If r >= l, the double quotient r / l is >= 1, a = 1 and left stays
//   l. If r < l, a = r / l (1 + e) with |e| <= 2^-53, so a * l, rounded to
//   double, lies within about 2^-52 r of r; the nearest float is r itself
//   (the floats next to r are at least 2^-24 r away). Either way
//   left = min(l, r).
// - b. f32(l / r) divided in double equals the float quotient l / r: a
//   quotient rounded to double (53 bits) and then to float (24) is rounded
//   correctly, since 53 >= 2 x 24 + 2. Clipping at 1 is the same in float.
// - Right. b and r have 24-bit significands, so b * r is exact in double and
//   f32(b * r) is the float product. For b == 1 that product is r; for
//   b < 1 it is raised to l when below it, which is max(l, b * r).
//   The old skip for l == r gives the same: b = 1, right stays r = l.
void linkStereoGains(float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) linkGainPair(left[i], right[i]);
}

}  // namespace dvq
