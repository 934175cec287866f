// A PNG picture of a render: input and output level (dBFS, left axis) and
// gain reduction (dB, right axis) over time, from the track of RMS windows.
// A long track is drawn one pixel column at a time, so that the cost of a
// plot depends on its width and not on the length of the file.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "level_statistics.h"

constexpr int kLevelPlotWidth = 1200, kLevelPlotHeight = 520;
// Pixel columns of the plotting area: at most one point of a series each.
constexpr int kLevelPlotColumns = 1060;

struct AxisTick {
    double value;  // seconds or dB
    std::string label;
};

// One axis: the values at its two ends, where it is labelled, and what it
// measures with the unit.
struct PlotAxis {
    double from = 0.0, to = 1.0;  // at the left and right, or at the top and bottom
    std::vector<AxisTick> ticks;
    std::string caption;
};

// Ticks from 0 to lengthSeconds at a step of 1, 2 or 5 times a power of ten
// (a clock-friendly step past a minute), no more than 13 of them, labelled
// in seconds with as many decimals as the step needs, as m:ss past a minute
// and as h:mm:ss past an hour.
std::vector<AxisTick> timeTicks(double lengthSeconds);
PlotAxis timeAxis(double lengthSeconds);
// Levels in dBFS from the loudest level (rounded up to 6 dB, at least 0)
// down to -60 dBFS.
PlotAxis levelAxis(double loudestDb);
// Gain reduction in dB from 0 down to deepestDb (<= 0) rounded to a 1-2-5
// step; at least 1 dB deep.
PlotAxis reductionAxis(double deepestDb);
// "RMS over 10 ms windows".
std::string windowCaption(double windowSeconds);

// The values of one series in one pixel column.
struct ValueSpan {
    double low, high, mean;
};

// The windows drawn in one pixel column.
struct LevelColumn {
    std::size_t firstWindow, windowCount;
    ValueSpan input, output, reduction;
};

// Splits the track into at most `columns` runs of consecutive windows, as
// even as can be. A track of no more windows than columns gives one column
// per window, its values as they are.
std::vector<LevelColumn> levelColumns(const std::vector<LevelWindow>& windows, int columns);

// Draws the picture on cr, kLevelPlotWidth x kLevelPlotHeight. windowSeconds
// must be positive.
void drawLevelPlot(cairo_t* cr, const std::string& title, const std::string& subtitle,
                   const std::vector<LevelWindow>& windows, double windowSeconds);

// Whether a plot may be written to path, checked before a render: a .png
// name (any case) that is not a folder, in an existing folder the user may
// write into, not an existing file the user may not write. False with a
// one-line reason in error.
bool checkPlotPath(const std::string& path, std::string& error);

// Writes the picture to path as a PNG. The file is written beside its
// destination under a temporary name and renamed over it when complete:
// on failure nothing is left behind and an existing file is unchanged. A
// new file gets the mode of any newly created file (0666 less the umask),
// a replaced one keeps its mode; a symbolic link is written through.
bool writeLevelPlot(const std::string& path, const std::string& title, const std::string& subtitle,
                    const std::vector<LevelWindow>& windows, double windowSeconds, std::string& error);
