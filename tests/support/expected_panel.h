// The in-memory rendering of the panel that real windows are compared with,
// as RGB rows: the binary PPM that DVQ_EXPECTED_PANEL names, or nothing.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<unsigned char> expectedPanelPixels(int width, int height) {
    const char* path = std::getenv("DVQ_EXPECTED_PANEL");
    if (!path) return {};
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    file >> magic >> w >> h >> maximum;
    file.get();
    if (magic != "P6" || w != width || h != height) return {};
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), {});
}
