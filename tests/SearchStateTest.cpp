// The incremental bookkeeping recounted from scratch after every flip, on small
// random formulas with the awkward cases mixed in, for every heuristic and for
// every set of kept components (including components first needed mid-try).
#include <gtest/gtest.h>

#include <algorithm>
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
    SearchState::FALSE_LIST,
    SearchState::MAKE | SearchState::FALSE_LIST,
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

// The weighted bookkeeping of configuration checking, recounted after every
// flip of its own choices (weights rising and smoothed included) and after
// flips of arbitrary variables.
TEST(ConfigurationCheckingState, RecountAgreesAfterEveryFlip) {
    std::mt19937 rng(1221);
    for (int round = 0; round < 300; ++round) {
        const std::string text = testsupport::randomCnf(rng);
        auto f = formulaFromText(text, static_cast<uint32_t>(round));
        f->arrayFiller->fillArray(UNIFORM_FILL);
        ConfigurationChecking cc;
        cc.attach(*f->problem, f->fVars.data());
        cc.start();
        ASSERT_STREQ(cc.checkInvariants(), "") << text;
        RandomEngine engine(static_cast<uint32_t>(round) + 1);
        for (int step = 0; step < 400 && cc.nbFalse() != 0; ++step) {
            uint32_t v =
                step % 5 == 4 ? static_cast<uint32_t>(rng() % f->nVars) : cc.choose(engine);
            ASSERT_LT(v, f->nVars);
            cc.flip(v);
            ASSERT_STREQ(cc.checkInvariants(), "") << "step " << step << "\n" << text;
        }
    }
}

// Formulas of a few hundred variables: the candidates start in the dozens,
// kept as a heap, and fall to a few, kept unordered; every change between
// the two is recounted (with smoothing often, in half of the rounds).
TEST(ConfigurationCheckingState, RecountAgreesWithManyAndFewCandidates) {
    std::mt19937 rng(4242);
    testsupport::RandomCnfShape shape;
    shape.minVars = 150;
    shape.maxVars = 250;
    shape.minClauses = 500;
    shape.maxClauses = 900;
    shape.maxLength = 4;
    for (int round = 0; round < 12; ++round) {
        const std::string text = testsupport::randomCnf(rng, shape);
        auto f = formulaFromText(text, static_cast<uint32_t>(round));
        f->arrayFiller->fillArray(UNIFORM_FILL);
        ConfigurationChecking cc;
        cc.attach(*f->problem, f->fVars.data());
        cc.setParameters({round % 2 == 0 ? 300.0 : 2.0, 0.3, false});
        cc.start();
        ASSERT_STREQ(cc.checkInvariants(), "");
        uint32_t most = cc.candidates(), fewestAfter = UINT32_MAX;
        RandomEngine engine(static_cast<uint32_t>(round) + 7);
        for (int step = 0; step < 2000 && cc.nbFalse() != 0; ++step) {
            const uint32_t v =
                step % 7 == 6 ? static_cast<uint32_t>(rng() % f->nVars) : cc.choose(engine);
            cc.flip(v);
            ASSERT_STREQ(cc.checkInvariants(), "") << "round " << round << " step " << step;
            most = std::max(most, cc.candidates());
            if (most > 24) fewestAfter = std::min(fewestAfter, cc.candidates());
        }
        EXPECT_GT(most, 24u) << round;
        EXPECT_LT(fewestAfter, 8u) << round;
    }
}

// A clause of 2^15 distinct literals leaves no room in a 32-bit word for the
// true and waiting counts and a variable: the words are 64-bit, recounted
// after every flip as above; a formula of short clauses keeps 32-bit words.
TEST(ConfigurationCheckingState, RecountAgreesWithWideWords) {
    std::mt19937 rng(77);
    const uint32_t longVars = 1u << 15, nVars = longVars + 200, nShort = 700;
    std::string text = "p cnf " + std::to_string(nVars) + " " + std::to_string(nShort + 1) + "\n";
    for (uint32_t v = 1; v <= longVars; ++v)
        text += (rng() % 2 ? "-" : "") + std::to_string(v) + " ";
    text += "0\n";
    std::string shortOnly = "p cnf 200 " + std::to_string(nShort) + "\n";
    for (uint32_t c = 0; c < nShort; ++c) {
        std::string clause;
        for (int k = 0; k < 3; ++k) {
            // Half of them over the long clause's variables, half beyond them.
            const uint32_t v = (c % 2 ? longVars : 0) + 1 + rng() % 200;
            clause += (rng() % 2 ? "-" : "") + std::to_string(v) + " ";
        }
        text += clause + "0\n";
        if (c % 2 == 0) shortOnly += clause + "0\n";
    }
    for (bool wide : {true, false}) {
        auto f = formulaFromText(wide ? text : shortOnly, 5);
        f->arrayFiller->fillArray(UNIFORM_FILL);
        ConfigurationChecking cc;
        cc.attach(*f->problem, f->fVars.data());
        EXPECT_EQ(cc.wideWords(), wide);
        cc.start();
        ASSERT_STREQ(cc.checkInvariants(), "");
        RandomEngine engine(11);
        for (int step = 0; step < 300 && cc.nbFalse() != 0; ++step) {
            const uint32_t v =
                step % 5 == 4 ? static_cast<uint32_t>(rng() % f->nVars) : cc.choose(engine);
            cc.flip(v);
            ASSERT_STREQ(cc.checkInvariants(), "") << "step " << step;
        }
    }
}

TEST(ConfigurationCheckingState, SmoothingKeepsTheInvariant) {
    // An unsatisfiable core that keeps raising weights until they are smoothed.
    auto f = formulaFromText("p cnf 3 5\n1 0\n-1 0\n2 3 0\n-2 0\n-3 1 0\n", 4);
    f->arrayFiller->fillArray(ZEROS_FILL);
    ConfigurationChecking cc;
    cc.attach(*f->problem, f->fVars.data());
    cc.start();
    RandomEngine engine(3);
    uint32_t heaviest = 0;
    for (int step = 0; step < 20000; ++step) {
        cc.flip(cc.choose(engine));
        for (uint32_t c = 0; c < 5; ++c) heaviest = std::max(heaviest, cc.weightOf(c));
        if (step % 97 == 0) {
            ASSERT_STREQ(cc.checkInvariants(), "") << step;
        }
    }
    ASSERT_STREQ(cc.checkInvariants(), "");
    // Smoothing happened: the mean stays near the threshold, far below what
    // 20,000 raises would give.
    EXPECT_GT(heaviest, 100u);
    EXPECT_LT(heaviest, 20000u);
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

// With the unordered list, a false clause's word holds its place in the list.
// One flip that turns thousands of clauses true at once (more than a block of
// the two-pass flip) moves list entries whose clauses turned true in the same
// flip and are still to be removed; one that turns thousands false grows the
// list in the flip; a clause of 300 literals needs counts past 255 in the
// same words.
TEST(SearchState, ListPositionsInTheClauseWordsSurviveLargeFlips) {
    std::string many = "p cnf 3001 3000\n";
    for (int k = 2; k <= 3001; ++k) many += "1 " + std::to_string(k) + " 0\n";
    // All true at the start, all false after flipping 1: the list grows in a flip.
    std::string growing = "p cnf 6001 6000\n";
    for (int k = 2; k <= 6001; ++k) growing += "-1 " + std::to_string(k) + " 0\n";
    std::string longClause = "p cnf 300 3\n";
    for (int v = 1; v <= 300; ++v) longClause += std::to_string(v) + " ";
    longClause += "0\n-1 -2 0\n1 -300 0\n";
    struct Case {
        const std::string* text;
        std::vector<int> flips;
    };
    const Case cases[] = {
        {&many, {1, 1, 5, 1, 7, 1, 1, 3001, 2}},
        {&growing, {1, 1, 1, 7, 1, 6001, 1}},
        {&longClause, {1, 2, 3, 1, 300, 2, 1, 150}},
    };
    for (const Case& c : cases) {
        for (unsigned track : {unsigned{SearchState::FALSE_LIST},
                               unsigned{SearchState::MAKE | SearchState::FALSE_LIST}}) {
            auto f = formulaFromText(*c.text, 11);
            SearchState& state = CFormulaTestAccess::state(*f);
            f->arrayFiller->fillArray(ZEROS_FILL);
            state.evaluate(track);
            ASSERT_STREQ(state.checkInvariants(), "");
            ASSERT_NE(state.tracked() & SearchState::FALSE_LIST, 0u);
            for (size_t i = 0; i < c.flips.size(); ++i) {
                CFormulaTestAccess::flip(*f, c.flips[i]);
                ASSERT_STREQ(state.checkInvariants(), "") << "track " << track << " flip " << i;
            }
            // Flipping every variable in turn ends with the clauses all false
            // again or all true, each recounted.
            for (uint32_t v = 1; v < f->nVars; v += 97) {
                CFormulaTestAccess::flip(*f, static_cast<int>(v));
                ASSERT_STREQ(state.checkInvariants(), "") << "track " << track << " var " << v;
            }
        }
    }
}

// Before its first evaluation a state reads every clause as false, whatever
// its unwritten words hold; the evaluation then counts them.
TEST(SearchState, ClausesReadFalseBeforeTheFirstEvaluation) {
    auto f = formulaFromText("p cnf 3 3\n1 2 0\n-1 3 0\n-2 -3 0\n", 5);
    SearchState& state = CFormulaTestAccess::state(*f);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(state.trueCount(c), 0u) << c;
    f->arrayFiller->fillArray(ONES_FILL);
    state.evaluate(SearchState::BREAK);
    EXPECT_EQ(state.trueCount(0), 2u);
    EXPECT_EQ(state.trueCount(1), 1u);
    EXPECT_EQ(state.trueCount(2), 0u);
    EXPECT_STREQ(state.checkInvariants(), "");
}

// The loader's estimate of a worker's bytes against what a worker holds
// after tries of each heuristic (configuration checking included),
// alone and one after another on the same formula, with either kind of
// false-clause set: never above, and not far below for the formula that
// kept every heuristic's arrays.
TEST(SearchState, EstimateBoundsTheBytesOfEveryHeuristic) {
    std::mt19937 rng(4242);
    const uint32_t nVars = 3000, nClauses = 12600;
    std::string text = "p cnf " + std::to_string(nVars) + " " + std::to_string(nClauses) + "\n";
    for (uint32_t c = 0; c < nClauses; ++c) {
        for (int k = 0; k < 3; ++k) {
            // Positive literals: the all-false fill leaves every clause false,
            // so that the unordered list grows to its largest.
            text += std::to_string(rng() % nVars + 1) + " ";
        }
        text += "0\n";
    }
    auto f0 = formulaFromText(text, 1);
    const Problem& p = *f0->problem;
    const uint64_t estimate =
        SearchState::estimatedBytes(p.nVars, p.nbClausesRead(), p.maxClauseLength);
    uint64_t most = 0;
    for (bool unordered : {false, true}) {
        auto all = formulaFromText(text, 2);
        all->setUnorderedFalseClauses(unordered);
        all->setKeepBest(true);
        for (int h = 0; h <= kLastHeuristic; ++h) {
            for (uint32_t scanLimit : {0u, SearchState::kDefaultScanLimit}) {
                auto f = formulaFromText(text, 3);
                f->setUnorderedFalseClauses(unordered);
                f->setKeepBest(true);
                CFormulaTestAccess::setBestScanLimit(*f, scanLimit);
                f->startGSAT(1, 300, scanLimit == 0 ? ZEROS_FILL : UNIFORM_FILL, h);
                EXPECT_LE(f->searchBytes(), estimate) << "heuristic " << h;
                most = std::max(most, f->searchBytes());
            }
            all->startGSAT(1, 300, ZEROS_FILL, h);
            EXPECT_LE(all->searchBytes(), estimate) << "after heuristic " << h;
        }
        EXPECT_GE(all->searchBytes(), most);
        // The estimate counts every track at once, as this formula holds them.
        EXPECT_GE(all->searchBytes() * 100, estimate * 85)
            << all->searchBytes() << " of " << estimate;
    }
    EXPECT_GE(most * 10, estimate * 6) << most << " of " << estimate;
}

// The 32-bit flip stamps of the age-based heuristics: at the end of their
// range they are brought down, keeping the order of the recent flips and
// leaving the oldest as old as can be.
TEST(FlipStamps, KeepTheOrderOfRecentFlipsPastTheirRange) {
    auto f = formulaFromText("p cnf 5 2\n1 2 3 0\n-3 4 5 0\n", 9);
    CFormulaTestAccess::prepareTry(*f, NOVELTY_PLUS);
    CFormulaTestAccess::makeYoungest(*f, 1);
    CFormulaTestAccess::makeYoungest(*f, 2);
    EXPECT_LT(CFormulaTestAccess::stampOf(*f, 1), CFormulaTestAccess::stampOf(*f, 2));
    CFormulaTestAccess::setStampStep(*f, UINT32_MAX - 2);
    CFormulaTestAccess::makeYoungest(*f, 3);  // UINT32_MAX - 1
    CFormulaTestAccess::makeYoungest(*f, 4);  // UINT32_MAX
    CFormulaTestAccess::makeYoungest(*f, 5);  // past the range: every stamp lowered first
    const uint32_t half = uint32_t{1} << 31;
    EXPECT_EQ(CFormulaTestAccess::stampOf(*f, 1), 0u);
    EXPECT_EQ(CFormulaTestAccess::stampOf(*f, 2), 0u);
    EXPECT_EQ(CFormulaTestAccess::stampOf(*f, 3), UINT32_MAX - 1 - half);
    EXPECT_EQ(CFormulaTestAccess::stampOf(*f, 4), UINT32_MAX - half);
    EXPECT_EQ(CFormulaTestAccess::stampOf(*f, 5), UINT32_MAX - half + 1);
    // The choices keep reading them: a Novelty+ step picks a variable of a false clause.
    for (int i = 0; i < 20; ++i) {
        const int v = CFormulaTestAccess::noveltyPlusChoice(*f);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 5);
        CFormulaTestAccess::flip(*f, v);
    }
}

// The clause words are 64-bit when the true count's bits and the larger of a
// variable and a place in the false list do not fit in 32 together.
TEST(SearchState, WordWidthByVariablesClausesAndLength) {
    struct Case {
        uint64_t nVars, nClauses, longest;
        bool wide;
    };
    const Case cases[] = {
        {1000, 4000, 3, false},
        {uint64_t{1} << 30, 10, 3, false},  // 2 count bits, variables below 2^30
        {(uint64_t{1} << 30) + 1, 10, 3, true},
        {10, uint64_t{1} << 30, 3, false},
        {10, (uint64_t{1} << 30) + 1, 3, true},  // the list's places need the bits too
        {1000, 4000, 255, false},
        {uint64_t{1} << 24, 10, 255, false},  // 8 count bits
        {(uint64_t{1} << 24) + 1, 10, 256, true},
        {100, 100, uint64_t{1} << 31, true},  // the count alone takes 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchState::wideWords(c.nVars, c.nClauses, c.longest), c.wide)
            << c.nVars << " " << c.nClauses << " " << c.longest;
}

}  // namespace
