// Reads the uncompressed 24-bit BMP files the editor's graphics are stored as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dvq {

struct DecodedBitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;  // 3 bytes a pixel (blue, green, red), top row first
};

// False for anything but an uncompressed 24-bit BMP.
bool decodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out);

}  // namespace dvq
