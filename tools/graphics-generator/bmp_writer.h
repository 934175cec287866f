// Writes 24-bit uncompressed BMP files, byte for byte the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    RgbImage(int width, int height) : width(width), height(height), pixels(std::size_t(width) * height * 3) {}
    std::uint8_t* at(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 3]; }  // r, g, b
    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 3]; }
    int width, height;
    std::vector<std::uint8_t> pixels;  // top row first
};

bool writeBmp(const std::string& path, const RgbImage& image);
