/*
 * Turns a BMP file held in memory into tightly packed rows, top row first, and leaves the output
 * untouched when the header or the sizes are refused.
 */
#include "editor/bitmap_decoder.h"

#include <cstring>

namespace dvq {
namespace {

std::uint32_t read32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool decodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out) {
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint32_t offset = read32(data + 10);
    const std::int32_t width = static_cast<std::int32_t>(read32(data + 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(read32(data + 22));
    if (read16(data + 26) != 1 || read16(data + 28) != 24 || read32(data + 30) != 0) return false;
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    // File rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // The order matters: size - offset cannot wrap once offset is known to lie within size.
    if (offset > size || stride * height > size - offset) return false;

    out.width = width;
    out.height = height;
    out.bgr.resize(std::size_t(width) * height * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first, so with height 3 output row 0 reads file row
        // 2.
        const std::uint8_t* row = data + offset + stride * (bottomUp ? height - 1 - y : y);
        std::memcpy(&out.bgr[std::size_t(y) * width * 3], row, std::size_t(width) * 3);
    }
    return true;
}

}  // namespace dvq
