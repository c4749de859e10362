// The random source is part of the observable behaviour: seeded runs must
// replay on any build. These tests recompute the first draws by the engine's
// and the distributions' defining formulas, independently of the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ArrayFiller.h"
#include "Random.h"

namespace {

// x <- 16807 x mod (2^31 - 1); a seed s gives x = s mod m, or 1 when that is 0.
struct MinStd {
    uint64_t x;
    explicit MinStd(uint32_t s) : x(s % 2147483647u == 0 ? 1 : s % 2147483647u) {}
    uint64_t step() { return x = x * 16807 % 2147483647; }
};

float realDraw(MinStd& e) {
    float u = static_cast<float>(e.step() - 1) * std::ldexp(1.0f, -31);
    if (u >= 1.0f) u = std::nextafter(1.0f, 0.0f);
    return u;
}

int intDraw(MinStd& e, int lo, int hi) {
    uint64_t k = static_cast<uint64_t>(hi - lo + 1);
    uint64_t scaling = 2147483645 / k, limit = k * scaling, v;
    do v = e.step() - 1;
    while (v >= limit);
    return lo + static_cast<int>(v / scaling);
}

}  // namespace

TEST(RandomSource, EngineFromStateOneStepsAsTheMinimalStandard) {
    RandomEngine e(1);
    EXPECT_EQ(e(), 16807u);
    EXPECT_EQ(e(), 282475249u);
    EXPECT_EQ(e(), 1622650073u);
}

TEST(RandomSource, SeedsReduceModuloTheModulusAndZeroBecomesOne) {
    for (uint32_t seed : {0u, 2147483647u, 4294967294u}) {
        RandomEngine e(seed), one(1);
        MinStd ref(seed);
        EXPECT_EQ(e(), ref.step()) << seed;
        if (seed % 2147483647u == 0) {
            EXPECT_EQ(RandomEngine(seed)(), one());
        }
    }
}

TEST(RandomSource, DistributionsDrawAsDefined) {
    for (uint32_t seed : {1u, 42u, 123456789u, 4294967295u, 2147483646u}) {
        RandomEngine e(seed);
        MinStd ref(seed);
        RealDistribution real(0.0f, 1.0f);
        IntDistribution methods(2, 5), heuristics(0, 6);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(real(e), realDraw(ref)) << "seed " << seed << " draw " << i;
            ASSERT_EQ(methods(e), intDraw(ref, 2, 5)) << "seed " << seed << " draw " << i;
            ASSERT_EQ(heuristics(e), intDraw(ref, 0, 6)) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(RandomSource, RealDrawsStayBelowOne) {
    // The largest engine value, 2^31 - 2, maps to 1 - 2^-31, which rounds to 1.0
    // in single precision and must come back as the largest float below 1.
    RandomEngine e(1);
    e.seed(2147483646u);
    MinStd ref(2147483646u);
    RealDistribution real(0.0f, 1.0f);
    for (int i = 0; i < 100000; ++i) {
        float u = real(e);
        ASSERT_LT(u, 1.0f);
        ASSERT_EQ(u, realDraw(ref));
    }
}

TEST(RandomSource, SeedSourceAddsItsOffsetToTheTick) {
    SeedSource fixed = SeedSource::explicitSeed(77);
    EXPECT_EQ(fixed.resolve(), 77u);
    uint32_t before = millisecondTick();
    uint32_t shifted = SeedSource::clock(5).resolve() - 5;
    uint32_t after = millisecondTick();
    EXPECT_LE(shifted - before, after - before);
}
