// What a render prints: the summary of one file, a line per file and a total
// for several, or the same figures as JSON.
#pragma once

#include <string>
#include <vector>

#include "render_job.h"

// "-3.2", "0.0" (never "-0.0"), "-inf".
std::string decibels(double db, int decimals = 1);

// The multi-line summary of a single render.
std::string summaryText(const RenderResult& result);
// One line for a render among several.
std::string summaryLine(const RenderResult& result);
// The line after several: files, length, failures, speed.
std::string totalLine(const std::vector<const RenderResult*>& results, int failed, double elapsedSeconds);

// {"files": [...]} with every figure per file and per channel.
std::string jsonReport(const std::vector<const RenderResult*>& results,
                       const std::vector<std::pair<std::string, std::string>>& failures);
