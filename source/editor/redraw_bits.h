// The editor's redraw request bits, set by whichever thread changes a value
// and taken whole by the editor's next frame.
#pragma once

#include <cstdint>

namespace dvq {

constexpr std::uint32_t kRedrawFull = 1u;     // redraw the whole panel
constexpr std::uint32_t kRedrawCopyAll = 2u;  // copy the whole back buffer to the window
constexpr std::uint32_t kRedrawEverything = 0xFFFFFFFFu;

// Parameter i owns bit i + 2 (the table has room for them all).
constexpr std::uint32_t parameterRedrawBit(int parameter) { return 4u << parameter; }

}  // namespace dvq
