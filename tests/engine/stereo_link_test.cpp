#include "engine/stereo_link.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_signals.h"

namespace {

TEST(StereoLink, BothChannelsTakeTheDeeperReduction) {
    const float cases[][3] = {
        {0.5f, 0.8f, 0.5f}, {0.8f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f}, {1.0f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.3f},
    };
    for (const auto& c : cases) {
        float left = c[0], right = c[1];
        dvq::linkStereoGains(&left, &right, 1);
        EXPECT_EQ(left, c[2]) << c[0] << " / " << c[1];
        EXPECT_EQ(right, c[2]) << c[0] << " / " << c[1];
    }
}

// Rounding may leave the larger side one place above the smaller gain, never below.
TEST(StereoLink, RandomPairsLandOnTheSmallerGain) {
    TestRandom random(42);
    const int frames = 100000;
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = random.uniform(1e-4f, 1.0f);
        right[i] = random.uniform(1e-4f, 1.0f);
    }
    std::vector<float> linkedLeft = left, linkedRight = right;
    dvq::linkStereoGains(linkedLeft.data(), linkedRight.data(), frames);
    for (int i = 0; i < frames; ++i) {
        const float smaller = std::fmin(left[i], right[i]);
        for (float linked : {linkedLeft[i], linkedRight[i]}) {
            ASSERT_GE(linked, smaller) << i;
            ASSERT_LE(linked, std::nextafter(smaller, 2.0f)) << i;
        }
    }
}

TEST(StereoLink, EmptyBlockChangesNothing) {
    float left = 0.2f, right = 0.9f;
    dvq::linkStereoGains(&left, &right, 0);
    dvq::linkStereoGains(&left, &right, -5);
    EXPECT_EQ(left, 0.2f);
    EXPECT_EQ(right, 0.9f);
}

}  // namespace
