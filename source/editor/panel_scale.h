// The sizes the panel is drawn at: 100, 150, 200 and 300 per cent, each
// from pictures drawn at that size. Every position and length of the layout
// maps to whole pixels by one rule, scaled(), rounding down, so that the
// pictures, the drawing and the hit areas agree at every size.
#pragma once

namespace dvq {

enum PanelScale : int { kScale100 = 0, kScale150, kScale200, kScale300, kPanelScaleCount };

// Each size in halves of the panel's own: 2, 3, 4 and 6.
constexpr int kScaleHalves[kPanelScaleCount] = {2, 3, 4, 6};
constexpr int kScalePercent[kPanelScaleCount] = {100, 150, 200, 300};

// A position or length of the 100 % layout at the given size.
constexpr int scaled(int length, int scale) { return length * kScaleHalves[scale] / 2; }

// The smallest size at or above a host's factor (1.25 gives 150 %); factors
// at or below 1, beyond 3 or not numbers give the nearest end.
int scaleForFactor(double factor);
// The size a percentage names, or -1.
int scaleForPercent(int percent);
// The size whose panel is nearest to a host's proposed window (for hosts
// that let the user drag the window's edge).
int scaleForWindow(int width, int height);

}  // namespace dvq
