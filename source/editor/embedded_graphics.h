// The graphics files compiled into the module, for platforms whose modules
// carry no resource section of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dvq {

// The bytes of the BMP file in graphics slot i (0 to 11); null outside.
const std::uint8_t* embeddedGraphic(int slot, std::size_t& size);

}  // namespace dvq
