// The in-memory renderings of the panel that real windows are compared
// with, as RGB rows: the binary PPM that DVQ_EXPECTED_PANEL names (the panel
// at 100 %), or one beside it whose name adds a variant ("150" for the panel
// at 150 %, "splash-200" for the splash screen at 200 %: see
// tests/CMakeLists.txt); nothing when it is missing or not of the size given.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<unsigned char> expectedPanelPixels(int width, int height, const std::string& variant = "") {
    const char* named = std::getenv("DVQ_EXPECTED_PANEL");
    if (!named) return {};
    std::string path = named;
    const std::size_t extension = path.rfind(".ppm");
    if (!variant.empty() && extension != std::string::npos) path.insert(extension, "-" + variant);
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    file >> magic >> w >> h >> maximum;
    file.get();
    if (magic != "P6" || w != width || h != height) return {};
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), {});
}
