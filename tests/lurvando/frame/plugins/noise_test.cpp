/*
 * Checks the two-dimensional noise function sample, whose coordinates and seed are each optional.
 * Fixed values and range bounds cover the unseeded function, and a search over the possible shifts
 * covers the seed, which moves the point by a whole number. The remaining tests cover side effects
 * on std::rand and the inputs refused with std::invalid_argument.
 */
#include "lurvando/frame/plugins/noise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace noise = lurvando::plugins::noise;

namespace {

using std::nullopt;

struct Point {
    std::optional<double> x, y;
    double expected;
};

TEST(Noise, KnownValuesWithoutSeed) {
    const Point cases[] = {
        {nullopt, nullopt, 0.0}, {0.0, 0.0, 0.0},           {0.5, 0.5, -0.3078062},
        {1.3, 2.7, -0.4391073},  {10.25, -3.5, -0.6120465}, {0.1, 0.2, -0.2947296},
    };
    for (const Point& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x.value_or(NAN) << ", " << c.y.value_or(NAN) << ")");
        // The expected values are rounded to seven decimals, so the tolerance is half a unit in
        // the last one.
        EXPECT_NEAR(noise::sample(c.x, c.y), c.expected, 5e-8);
    }
    EXPECT_EQ(noise::sample(), 0.0);
}

TEST(Noise, MissingCoordinateCountsAsZero) {
    EXPECT_EQ(noise::sample(nullopt, 0.7), noise::sample(0.0, 0.7));
    EXPECT_EQ(noise::sample(0.3), noise::sample(0.3, 0.0));
    EXPECT_EQ(noise::sample(nullopt, nullopt, 4.0), noise::sample(0.0, 0.0, 4.0));
}

TEST(Noise, StaysRoughlyWithinMinusOneToOneAndVaries) {
    double lo = 0, hi = 0;
    // The 401 × 401 points span about ±27.4 by ±22.6, and the uneven steps land at many different
    // places between whole coordinates.
    for (int a = -200; a <= 200; ++a) {
        for (int b = -200; b <= 200; ++b) {
            const double v = noise::sample(a * 0.137, b * 0.113);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    // A broken gradient lookup or scale collapses or flattens the range.
    EXPECT_LT(lo, -0.6);
    EXPECT_GT(hi, 0.6);
    // Both coordinates are far past the 32-bit integer range, yet a double still holds their 0.25
    // and 0.5 exactly.
    const double far = noise::sample(1e12 + 0.25, -3e11 + 0.5);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_LE(std::abs(far), 1.0);
}

// A seed shifts the point by 100000 + r along both axes, r a whole number from seed to 2 × seed.
TEST(Noise, SeedShiftsThePointByAWholeNumberInItsRange) {
    const std::pair<double, double> points[] = {{0.5, 0.5}, {1.3, 2.7}, {-7.75, 3.1}};
    for (const auto& [x, y] : points) {
        EXPECT_EQ(noise::sample(x, y, 0.0), noise::sample(x + 100000, y + 100000));
        for (double seed : {1.0, 5.0, 1000.0, 123456.0}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " at (" << x << ", " << y << ")");
            const double seeded = noise::sample(x, y, seed);
            EXPECT_EQ(seeded, noise::sample(x, y, seed))
                << "the same seed must give the same value";
            bool found = false;
            // sample does not report its r, so each candidate is tried; seed 5 means r from 5 to
            // 10. The match is exact, so these sums must round as the function's own do.
            for (double r = seed; r <= 2 * seed && !found; ++r) {
                found = seeded == noise::sample(x + 100000 + r, y + 100000 + r);
            }
            EXPECT_TRUE(found);
        }
    }
}

// The process-wide generator that games draw from is neither re-seeded nor advanced.
TEST(Noise, LeavesTheSharedGeneratorAlone) {
    std::srand(4242);
    const std::vector<int> expected = {std::rand(), std::rand(), std::rand()};
    std::srand(4242);
    // One draw comes before the calls and two after, so re-seeding or drawing inside sample would
    // show in got. A brace list is evaluated left to right, which keeps the draws in order.
    const int first = std::rand();
    noise::sample(0.5, 0.5, 9.0);
    noise::sample(1.5, -2.5);
    noise::sample(3.0, 4.0, 0.0);
    const std::vector<int> got = {first, std::rand(), std::rand()};
    EXPECT_EQ(got, expected);
}

TEST(Noise, RefusesSeedsThatAreNotWholeNumbersInRange) {
    // NaN makes ordered comparisons false, so a check written only as "below 0 or above the top"
    // would let it through. kMaxSeed itself is accepted, as the end of the test shows.
    const double refused[] = {-1.0,
                              -0.5,
                              0.5,
                              2.25,
                              noise::kMaxSeed + 1,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double seed : refused) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        try {
            noise::sample(1.0, 2.0, seed);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr("whole number"));
        }
    }
    const double top = noise::sample(1.0, 2.0, noise::kMaxSeed);
    EXPECT_TRUE(std::isfinite(top));
}

TEST(Noise, RefusesCoordinatesThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In the last pair both numbers are finite, but their sum, 2e308, is beyond the largest
    // double, about 1.8e308.
    const std::pair<double, double> refused[] = {
        {nan, 0}, {0, nan}, {inf, 0}, {0, -inf}, {1e308, 1e308}};
    for (const auto& [x, y] : refused) {
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        EXPECT_THROW(noise::sample(x, y), std::invalid_argument);
    }
}

}  // namespace
