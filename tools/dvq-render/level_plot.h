// A PNG picture of a render: input level, output level and gain reduction
// over time on one dB axis.
#pragma once

#include <string>
#include <vector>

#include "level_statistics.h"

bool writeLevelPlot(const std::string& path, const std::string& title, const std::string& subtitle,
                    const std::vector<LevelWindow>& windows, double windowSeconds, std::string& error);
