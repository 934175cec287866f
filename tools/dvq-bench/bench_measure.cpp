#include "bench_measure.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dvq {

std::vector<ChunkTurn> interleavedOrder(int chunks, int subjects) {
    std::vector<ChunkTurn> order;
    if (chunks <= 0 || subjects <= 0) return order;
    order.reserve(static_cast<std::size_t>(chunks) * subjects);
    for (int k = 0; k < chunks; ++k) {
        for (int j = 0; j < subjects; ++j) order.push_back({k, (k + j) % subjects});
    }
    return order;
}

void LevelReduction::add(const float* const* in, const float* const* out, int channels, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double x = in[c][i], y = out[c][i];
            windowIn += x * x;
            windowOut += y * y;
        }
        if (++windowFill == kWindowFrames) {
            inSquares += windowIn;
            outSquares += windowOut;
            const double meanIn = windowIn / (static_cast<double>(kWindowFrames) * channels);
            if (meanIn > kQuietWindow && windowOut > 0.0)
                windowReductions.push_back(10.0 * std::log10(windowIn / windowOut));
            windowIn = windowOut = 0.0;
            windowFill = 0;
        }
    }
}

double LevelReduction::rmsDecibels() const {
    return outSquares > 0.0 ? 10.0 * std::log10(inSquares / outSquares) : INFINITY;
}

double LevelReduction::medianWindowDecibels() const { return median(windowReductions); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? NAN : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

double medianChunkRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) ratios.push_back(a[k] / b[k]);
    return median(ratios);
}

long commonChunkFrames(const std::vector<int>& blocks, long frames, long limit) {
    long multiple = 1;
    for (const int block : blocks) {
        multiple = std::lcm(multiple, static_cast<long>(block));
        if (multiple > limit) return 0;
    }
    const long chunk = (frames + multiple - 1) / multiple * multiple;
    return chunk <= limit ? chunk : 0;
}

}  // namespace dvq
