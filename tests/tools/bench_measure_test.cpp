// dvq-bench's measurement parts: the order of the chunks, the level
// reduction on known signals, chunk-by-chunk ratios and the common chunk.
#include "bench_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

TEST(BenchInterleavedOrder, EveryChunkOfEverySubjectBeforeAnyOfTheNext) {
    for (const auto& [chunks, subjects] : std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {1, 4}, {5, 3}, {30, 42}}) {
        const std::vector<dvq::ChunkTurn> order = dvq::interleavedOrder(chunks, subjects);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(chunks) * subjects) << chunks << " x " << subjects;
        std::set<std::pair<int, int>> seen;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const dvq::ChunkTurn t = order[i];
            // The turns of chunk k fill places k * subjects to (k + 1) * subjects - 1.
            EXPECT_EQ(t.chunk, static_cast<int>(i) / subjects) << i;
            EXPECT_GE(t.subject, 0);
            EXPECT_LT(t.subject, subjects);
            EXPECT_TRUE(seen.insert({t.chunk, t.subject}).second) << "twice: " << t.chunk << ", " << t.subject;
        }
    }
    EXPECT_TRUE(dvq::interleavedOrder(0, 3).empty());
    EXPECT_TRUE(dvq::interleavedOrder(3, 0).empty());
}

TEST(BenchInterleavedOrder, NoSubjectAlwaysFollowsTheSameOne) {
    const int subjects = 4;
    const std::vector<dvq::ChunkTurn> order = dvq::interleavedOrder(subjects, subjects);
    std::vector<int> firsts;
    for (int k = 0; k < subjects; ++k) firsts.push_back(order[static_cast<std::size_t>(k) * subjects].subject);
    EXPECT_EQ(firsts, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(order[1].subject, 1);
    EXPECT_EQ(order[subjects + subjects - 1].subject, 0);  // round 1 ends where round 0 began
}

// A stereo signal of whole windows, the output the input times gain.
struct Case {
    const char* what;
    double inputLevel, gain;  // linear
    int windows;
    double rms, median;  // expected reductions, dB
};

TEST(BenchLevelReduction, ReductionsOfKnownGains) {
    const Case cases[] = {
        {"half", 0.5, 0.5, 8, 6.0206, 6.0206},
        {"unity", 0.5, 1.0, 8, 0.0, 0.0},
        {"a boost", 0.25, 2.0, 8, -6.0206, -6.0206},
        {"a tenth", 0.9, 0.1, 3, 20.0, 20.0},
    };
    for (const Case& c : cases) {
        const int frames = c.windows * dvq::LevelReduction::kWindowFrames;
        std::vector<float> left(frames), right(frames), outLeft(frames), outRight(frames);
        for (int i = 0; i < frames; ++i) {
            left[i] = static_cast<float>(c.inputLevel * std::sin(0.01 * i));
            right[i] = static_cast<float>(-c.inputLevel * std::cos(0.013 * i));
            outLeft[i] = static_cast<float>(left[i] * c.gain);
            outRight[i] = static_cast<float>(right[i] * c.gain);
        }
        const float* in[2] = {left.data(), right.data()};
        const float* out[2] = {outLeft.data(), outRight.data()};
        dvq::LevelReduction reduction;
        // In uneven pieces: windows run on from one call to the next.
        for (int done = 0, piece = 1000; done < frames; done += piece, piece = piece * 3 % 7919 + 1) {
            const int n = std::min(piece, frames - done);
            const float* inAt[2] = {in[0] + done, in[1] + done};
            const float* outAt[2] = {out[0] + done, out[1] + done};
            reduction.add(inAt, outAt, 2, n);
        }
        ASSERT_TRUE(reduction.measured()) << c.what;
        EXPECT_NEAR(reduction.rmsDecibels(), c.rms, 1e-3) << c.what;
        EXPECT_NEAR(reduction.medianWindowDecibels(), c.median, 1e-3) << c.what;
    }
}

TEST(BenchLevelReduction, QuietWindowsAndTheMedianAgainstTheRms) {
    // Two loud windows reduced by 12 dB, one by 0 dB, then two near-silent
    // windows (below -60 dBFS) that the median leaves out.
    const int w = dvq::LevelReduction::kWindowFrames;
    const double gains[] = {0.25, 0.25, 1.0, 1.0, 1.0};
    const double levels[] = {0.5, 0.5, 0.5, 1e-4, 1e-4};
    std::vector<float> in(5 * w), out(5 * w);
    for (int i = 0; i < 5 * w; ++i) {
        in[i] = static_cast<float>(levels[i / w] * ((i % 2) ? 1.0 : -1.0));
        out[i] = static_cast<float>(in[i] * gains[i / w]);
    }
    const float* ins[2] = {in.data(), in.data()};
    const float* outs[2] = {out.data(), out.data()};
    dvq::LevelReduction reduction;
    reduction.add(ins, outs, 2, 5 * w);
    EXPECT_NEAR(reduction.medianWindowDecibels(), 12.0412, 1e-3);  // 12, 12, 0 over the loud ones
    // RMS: three windows of 0.25 in, (2 x 0.0625 + 1) x 0.25 / 3 out (quiet ones negligible).
    EXPECT_NEAR(reduction.rmsDecibels(), 10.0 * std::log10(3.0 / (2.0 * 0.0625 + 1.0)), 1e-3);

    dvq::LevelReduction partial;  // less than a window: nothing measured
    partial.add(ins, outs, 2, w - 1);
    EXPECT_FALSE(partial.measured());
}

TEST(BenchRatios, MedianOfTheChunksRatiosNotRatioOfMedians) {
    // b slows down in two chunks of five, as a busy core would make both.
    const std::vector<double> a = {10, 10, 20, 20, 10}, b = {20, 20, 40, 40, 20};
    EXPECT_DOUBLE_EQ(dvq::medianChunkRatio(a, b), 0.5);
    EXPECT_DOUBLE_EQ(dvq::medianChunkRatio({1, 2, 3}, {1, 1}), 1.5);  // cut to the shorter
    EXPECT_TRUE(std::isnan(dvq::medianChunkRatio({}, {1})));
    EXPECT_DOUBLE_EQ(dvq::median({3, 1, 2}), 2.0);
    EXPECT_DOUBLE_EQ(dvq::median({4, 1, 2, 3}), 2.5);
}

TEST(BenchChunks, CommonChunkOfTheBlockSizes) {
    struct Row {
        std::vector<int> blocks;
        long expected;
    };
    const Row rows[] = {
        {{512}, 44544},           {{64, 512, 4096}, 45056}, {{64}, 44160},
        {{441, 100}, 44100},      {{65536}, 65536},         {{441, 1000}, 0},  // lcm 441000: over 4 s
        {{44100, 3}, 44100},      {{4096, 65536, 3}, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(dvq::commonChunkFrames(r.blocks, 44100, 4 * 44100), r.expected);
}

}  // namespace
