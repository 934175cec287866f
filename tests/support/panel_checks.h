// What the tests of the panel in a real window share: counts of the
// process's threads and descriptors, the in-memory panel dvq-snapshot draws
// for given values, and a window's pixels compared with it. Include after
// gtest: Xlib's macros (None, Bool) would otherwise rename its types.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace panel_checks {

constexpr int kWidth = 226, kHeight = 300;

inline int entriesIn(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}
inline int threads() { return entriesIn("/proc/self/task"); }
inline int openFiles() { return entriesIn("/proc/self/fd"); }  // X connections included

// The in-memory panel for eight values, as the given dvq-snapshot draws it
// with its options (" --ticks 5" settles the meters at rest; add
// " --ui-scale 2" for 200 %), as RGB rows; empty when it could not be drawn
// or is not of the size given.
inline std::vector<unsigned char> inMemoryPanel(const char* snapshotTool, const float* values,
                                                const std::string& options = " --ticks 5", int width = kWidth,
                                                int height = kHeight) {
    const std::string path = ::testing::TempDir() + "expected-panel-" + std::to_string(::getpid()) + ".ppm";
    std::string command = std::string("'") + snapshotTool + "'" + options;
    for (int i = 0; i < 8; ++i) {
        char value[48];
        std::snprintf(value, sizeof value, " -s %d=%.9g", i, static_cast<double>(values[i]));
        command += value;
    }
    if (std::system((command + " '" + path + "' >/dev/null").c_str()) != 0) return {};
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    file >> magic >> w >> h >> maximum;
    file.get();
    if (magic != "P6" || w != width || h != height) return {};
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), {});
}

// Pixels of the window that differ from the picture of its size; every one
// when the window cannot be read (an X error then goes to the display's
// error handler: with Xlib's own, the process ends).
inline int differingPixels(Display* display, Window window, const std::vector<unsigned char>& expected,
                           int width = kWidth, int height = kHeight) {
    if (expected.size() != std::size_t(width) * height * 3) return width * height;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return width * height;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char* want = &expected[(std::size_t(y) * width + x) * 3];
            differing +=
                ((pixel >> 16) & 0xFF) != want[0] || ((pixel >> 8) & 0xFF) != want[1] || (pixel & 0xFF) != want[2];
        }
    XDestroyImage(image);
    return differing;
}

}  // namespace panel_checks
