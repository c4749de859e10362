// The incremental bookkeeping recounted from scratch after every flip, on small
// random formulas with the awkward cases mixed in, for every heuristic and for
// every set of kept components (including components first needed mid-try).
#include <gtest/gtest.h>

#include <random>

#include "CFormulaTestAccess.h"
#include "RandomCnf.h"

namespace {

const unsigned kTracks[] = {
    0,
    SearchState::FALSE_SET,
    SearchState::BREAK,
    SearchState::BREAK | SearchState::FALSE_SET,
    SearchState::MAKE,
    SearchState::MAKE | SearchState::FALSE_SET,
    SearchState::BEST,
    SearchState::BEST | SearchState::FALSE_SET,
};

TEST(SearchState, RecountAgreesAfterEveryFlip) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 300; ++round) {
        const std::string text = testsupport::randomCnf(rng);
        for (int heuristic = 0; heuristic <= kLastHeuristic + 1; ++heuristic) {
            for (unsigned track : kTracks) {
                auto f = formulaFromText(text, static_cast<uint32_t>(round * 131 + heuristic));
                if (round & 1)
                    CFormulaTestAccess::setBestScanLimit(*f, 0);  // the tree, not the scan
                SearchState& state = CFormulaTestAccess::state(*f);
                f->arrayFiller->fillArray(UNIFORM_FILL);
                state.evaluate(track);
                ASSERT_STREQ(state.checkInvariants(), "") << text;
                for (int step = 0; step < 40 && state.nbFalse() != 0; ++step) {
                    int v = CFormulaTestAccess::chooseFlip(*f, heuristic);
                    ASSERT_GE(v, 0);
                    ASSERT_LT(static_cast<uint32_t>(v), f->nVars);
                    CFormulaTestAccess::flip(*f, v);
                    ASSERT_STREQ(state.checkInvariants(), "")
                        << "heuristic " << heuristic << " track " << track << " step " << step
                        << "\n"
                        << text;
                }
            }
        }
    }
}

TEST(SearchState, WideClausesUseWiderCounters) {
    // 300 literals in one clause: the per-clause counters must count past 255.
    std::string clause;
    for (int v = 1; v <= 300; ++v) clause += std::to_string(v) + " ";
    std::string text = "p cnf 300 2\n" + clause + "0\n-1 -2 0\n";
    auto f = formulaFromText(text, 7);
    SearchState& state = CFormulaTestAccess::state(*f);
    f->arrayFiller->fillArray(ONES_FILL);
    state.evaluate(SearchState::BEST | SearchState::FALSE_SET);
    ASSERT_STREQ(state.checkInvariants(), "");
    EXPECT_TRUE(f->clauseTrue(0));
    for (int v = 1; v <= 300; ++v) {
        CFormulaTestAccess::flip(*f, v);
        ASSERT_STREQ(state.checkInvariants(), "") << v;
    }
    EXPECT_FALSE(f->clauseTrue(0));
    EXPECT_TRUE(f->clauseTrue(1));
}

}  // namespace
