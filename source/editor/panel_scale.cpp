#include "editor/panel_scale.h"

#include <cstdlib>

#include "editor/control_layout.h"

namespace dvq {

int scaleForFactor(double factor) {
    // A hair above a step is that step: 2.0000001 from a DPI division is 200 %.
    constexpr double kTolerance = 1e-3;
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale)
        if (factor <= kScaleHalves[scale] / 2.0 + kTolerance) return scale;
    return factor > 0 ? kScale300 : kScale100;  // beyond the largest, or NaN
}

int scaleForPercent(int percent) {
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale)
        if (kScalePercent[scale] == percent) return scale;
    return -1;
}

int scaleForWindow(int width, int height) {
    int best = kScale100;
    long bestDistance = -1;
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale) {
        const long distance = std::labs(long(width) - scaled(kPanelWidth, scale)) +
                              std::labs(long(height) - scaled(kPanelHeight, scale));
        if (bestDistance < 0 || distance < bestDistance) {
            best = scale;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace dvq
