// The six fill methods: what they write and how many draws they take.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ArrayFiller.h"

namespace {

// A power of two, so the ratios i / 64 used below are exact floats.
constexpr unsigned kSize = 64;

// The engine of a filler after n draws from a fresh engine with the same seed.
RandomEngine advanced(uint32_t seed, unsigned n) {
    RandomEngine e(seed);
    RealDistribution real(0.0f, 1.0f);
    // The values are thrown away: only the engine's state after n draws is compared.
    for (unsigned i = 0; i < n; ++i) real(e);
    return e;
}

// The engine still equals a fresh one with seed 9 after both fills, which shows that neither took
// a draw.
TEST(ArrayFiller, FixedMethodsWriteWithoutDrawing) {
    bool a[kSize];
    ArrayFiller filler(a, kSize, 9);
    filler.fillArray(ONES_FILL);
    for (bool b : a) EXPECT_TRUE(b);
    filler.fillArray(ZEROS_FILL);
    for (bool b : a) EXPECT_FALSE(b);
    EXPECT_EQ(filler.getEngine(), RandomEngine(9));
}

TEST(ArrayFiller, RandomMethodsTakeOneDrawPerEntryInOrder) {
    for (FillMethod method : {UNIFORM_FILL, STEP_FILL, PORTION_FILL, PORTION_EL_FILL}) {
        bool a[kSize];
        float p[kSize];
        for (unsigned i = 0; i < kSize; ++i) p[i] = static_cast<float>(i) / kSize;
        // A new filler for each method: every one starts from seed 31, and the step method from
        // its first probability, 0.05.
        ArrayFiller filler(a, kSize, 31);
        filler.setPortionRate(0.3f);
        filler.setPortionArray(p);
        filler.fillArray(method);
        EXPECT_EQ(filler.getEngine(), advanced(31, kSize)) << method;
        // Entry i is true exactly when its threshold exceeds the i-th draw.
        RandomEngine e(31);
        RealDistribution real(0.0f, 1.0f);
        for (unsigned i = 0; i < kSize; ++i) {
            float threshold = method == UNIFORM_FILL   ? 0.5f
                              : method == STEP_FILL    ? 0.05f
                              : method == PORTION_FILL ? 0.3f
                                                       : p[i];
            // The comparison is strict: p[0] is 0, so entry 0 of the last method is false even for
            // a draw of 0.
            EXPECT_EQ(a[i], real(e) < threshold) << method << " entry " << i;
        }
    }
}

// Calls 1 to 19 use about 0.05 to 0.95. The next sum should be 1.0 but rounding puts it just
// above, so it wraps and call 20 uses 0. With exact sums 1.0 would not wrap and the period would
// be 21. The 41 calls cover two cycles and the start of a third.
TEST(ArrayFiller, StepProbabilityCyclesWithPeriodTwenty) {
    bool a[kSize];
    ArrayFiller filler(a, kSize, 5);
    float expected = 0.05f;
    for (int call = 1; call <= 41; ++call) {
        ASSERT_EQ(filler.getCurrentStep(), expected) << "call " << call;
        if (call == 10) {
            EXPECT_GT(filler.getCurrentStep(), 0.5f);  // accumulated rounding
        }
        filler.fillArray(STEP_FILL);
        if (call % 20 == 0) {
            EXPECT_EQ(expected, 0.0f);
            for (bool b : a) EXPECT_FALSE(b);  // probability 0
        }
        // Built by the same repeated float addition as the filler's step, since the test compares
        // exactly; call * 0.05f could round differently.
        float next = expected + 0.05f;
        expected = next > 1.0f ? 0.0f : next;
    }
}

TEST(ArrayFiller, PortionRateBounds) {
    bool a[kSize];
    ArrayFiller filler(a, kSize, 17);
    filler.fillArray(PORTION_FILL);  // tRate 0.0: all false
    for (bool b : a) EXPECT_FALSE(b);
    filler.setPortionRate(1.0f);  // every draw is below 1
    filler.fillArray(PORTION_FILL);
    for (bool b : a) EXPECT_TRUE(b);
}

TEST(ArrayFiller, WritesNothingWithoutRatiosOrForUnknownMethods) {
    bool a[kSize];
    // A mixed pattern, true at 0, 3, 6 and so on, so that filling with either constant would show.
    for (unsigned i = 0; i < kSize; ++i) a[i] = i % 3 == 0;
    std::vector<bool> before(a, a + kSize);
    ArrayFiller filler(a, kSize, 3);
    filler.fillArray(PORTION_EL_FILL);  // no ratio array yet
    filler.fillArray(static_cast<FillMethod>(6));
    filler.fillArray(static_cast<FillMethod>(-1));
    EXPECT_EQ(std::vector<bool>(a, a + kSize), before);
    EXPECT_EQ(filler.getEngine(), RandomEngine(3));
}

// Any comparison with NaN is false, so `draw < ratio` leaves the entry false; a test written as
// `!(draw >= ratio)` would make it true.
TEST(ArrayFiller, NotANumberRatioNeverWins) {
    bool a[kSize];
    float p[kSize];
    for (float& x : p) x = std::numeric_limits<float>::quiet_NaN();
    ArrayFiller filler(a, kSize, 8);
    filler.setPortionArray(p);
    filler.fillArray(PORTION_EL_FILL);
    for (bool b : a) EXPECT_FALSE(b);
}

TEST(ArrayFiller, SameSeedSameArrays) {
    bool a[kSize], b[kSize];
    ArrayFiller fa(a, kSize, 1234), fb(b, kSize, 1234);
    // The step method comes twice so that its advancing probability is compared too, not only the
    // draws.
    for (FillMethod m : {UNIFORM_FILL, STEP_FILL, STEP_FILL, PORTION_FILL}) {
        fa.fillArray(m);
        fb.fillArray(m);
        EXPECT_EQ(std::vector<bool>(a, a + kSize), std::vector<bool>(b, b + kSize));
    }
}

TEST(ArrayFiller, OwnArrayWhenNoneGiven) {
    ArrayFiller filler(nullptr, 10, 1);
    ASSERT_NE(filler.getArray(), nullptr);
    filler.fillArray(ONES_FILL);
    for (unsigned i = 0; i < 10; ++i) EXPECT_TRUE(filler.getArray()[i]);
}

}  // namespace
