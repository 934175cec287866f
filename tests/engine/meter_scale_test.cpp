#include "engine/meter_scale.h"

#include <gtest/gtest.h>

namespace {

using dvq::MeterScale;

class MeterScaleTest : public ::testing::Test {
protected:
    void SetUp() override { MeterScale::acquire(); }
    void TearDown() override { MeterScale::release(); }
};

TEST_F(MeterScaleTest, ListedEntries) {
    const int cases[][2] = {{0, 0},     {99, 20},    {100, 21},   {602, 94},   {1204, 147},
                            {1999, 160}, {3200, 178}, {3999, 188}, {800, 112}, {3924, 188}};
    for (const auto& c : cases) EXPECT_EQ(MeterScale::position(c[0]), c[1]) << "entry " << c[0];
}

// Every entry follows the exact floor rule; single-precision accumulation
// would miss it at 800, 900, 2781, 3162, 3543 and 3924.
TEST_F(MeterScaleTest, EveryEntryIsTheExactFloorOfItsSegment) {
    const int breakpoints[] = {0, 100, 200, 300, 500, 700, 1000, 1200, 2400, 4000};
    for (int k = 0; k < 9; ++k) {
        const int start = breakpoints[k], width = breakpoints[k + 1] - start;
        for (int j = start; j < breakpoints[k + 1]; ++j)
            ASSERT_EQ(MeterScale::position(j), 21 * k + 21 * (j - start) / width) << "entry " << j;
    }
}

TEST_F(MeterScaleTest, MonotoneWithinZeroTo188) {
    int previous = 0;
    for (int j = 0; j < MeterScale::kEntries; ++j) {
        const int position = MeterScale::position(j);
        ASSERT_GE(position, previous) << "entry " << j;
        ASSERT_LE(position, 188) << "entry " << j;
        previous = position;
    }
    EXPECT_EQ(MeterScale::position(-5), 0);
    EXPECT_EQ(MeterScale::position(100000), 188);
}

}  // namespace
