// The graphics files compiled into the module, for platforms whose modules
// carry no resource section of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dvq {

// The bytes of the BMP file of a graphics resource (see graphicResource);
// null for any other identifier.
const std::uint8_t* embeddedGraphic(int resourceId, std::size_t& size);

}  // namespace dvq
