// The strategies outside the replayed mix, each on hand-made formulas whose
// right choice is known: Novelty+ and its adaptive noise, WalkSATlm's
// linear-make tie-breaking, configuration checking with clause weights; the
// noise each heuristic takes from the clause lengths; and the false-clause
// draw of probSAT and WalkSAT/SKC from the unordered list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "CFormulaTestAccess.h"
#include "TestSupport.h"

namespace {

using Access = CFormulaTestAccess;

std::unique_ptr<CFormula> allFalse(const std::string& text, uint32_t seed, int heuristic) {
    auto f = formulaFromText(text, seed);
    f->arrayFiller->fillArray(ZEROS_FILL);
    int count;
    f->evalFormula(count);
    Access::prepareTry(*f, heuristic);
    return f;
}

// All false: only {1, 2, 3} is false; break(1) = 1 through {-1, 4}, break(2)
// = 2 through {-2, 5} and {-2, 4}, break(3) = 0; every one makes it: gains
// 0, -1 and 1. Best 3, second 1.
const char kNovelty[] = "p cnf 5 4\n1 2 3 0\n-1 4 0\n-2 5 0\n-2 4 0\n";

TEST(NoveltyPlus, ChoosesTheBestUnlessItIsTheYoungest) {
    struct Case {
        const char* what;
        float noise;
        bool bestIsYoungest;
        int expected;  // taken except in the walk step (1 in 100)
    } cases[] = {
        {"best not youngest, any noise", 1.0f, false, 3},
        {"best youngest, noise 1: the second", 1.0f, true, 1},
        {"best youngest, noise 0: the best", 0.0f, true, 3},
    };
    for (const Case& c : cases) {
        auto f = allFalse(kNovelty, 99, NOVELTY_PLUS);
        f->setNoveltyNoise(c.noise);
        Access::prepareTry(*f, NOVELTY_PLUS);
        std::map<int, int> seen;
        const int draws = 20000;
        for (int i = 0; i < draws; ++i) {
            // The choice stamps what it returns: set the ages again each time.
            Access::makeYoungest(*f, c.bestIsYoungest ? 3 : 1);
            ++seen[Access::noveltyPlusChoice(*f)];
        }
        // The walk step picks each of the three with probability 1/300.
        EXPECT_NEAR(seen[c.expected], draws * (0.99 + 0.01 / 3), draws * 0.004) << c.what;
        for (int v : {1, 2, 3}) {
            if (v != c.expected) {
                EXPECT_NEAR(seen[v], draws * 0.01 / 3, draws * 0.003) << c.what;
            }
        }
    }
}

TEST(NoveltyPlus, AdaptiveNoiseRisesWithoutImprovementAndFallsWithIt) {
    // Five clauses, two false ({1, 2, 3} and {6, 7}): the noise rises once
    // more than 5/6 steps pass without fewer false clauses, by a fifth of
    // what is left to 1; it falls by a tenth of itself when they get fewer.
    auto f = allFalse("p cnf 7 5\n1 2 3 0\n-1 4 0\n-2 5 0\n-2 4 0\n6 7 0\n", 5, NOVELTY_PLUS);
    EXPECT_EQ(Access::tryNoise(*f), 0.0f);
    float expected = 0.0f;
    for (int step = 0; step < 6; ++step) {
        Access::noveltyPlusChoice(*f);  // chosen, not flipped: nothing improves
        if (step > 0) expected += (1.0f - expected) * 0.2f;
        EXPECT_NEAR(Access::tryNoise(*f), expected, 1e-6) << step;
    }
    Access::flip(*f, 6);  // {6, 7} true: one false clause left
    Access::noveltyPlusChoice(*f);
    expected -= expected * 0.1f;
    EXPECT_NEAR(Access::tryNoise(*f), expected, 1e-6);
    // A fixed noise never moves.
    f->setNoveltyNoise(0.25f);
    Access::prepareTry(*f, NOVELTY_PLUS);
    for (int step = 0; step < 5; ++step) Access::noveltyPlusChoice(*f);
    EXPECT_EQ(Access::tryNoise(*f), 0.25f);
}

// All false: {1, 2} is false, neither breaks anything; flipping 1 also turns
// {1, -3} (true through -3) into a clause of two true literals.
TEST(WalkSatLm, BreakTiesGoToTheLargerLinearMake) {
    struct Case {
        const char* what;
        const char* text;
        int expected;
    } cases[] = {
        {"equal make: make2 decides", "p cnf 3 2\n1 2 0\n1 -3 0\n", 1},
        {"make2 reversed", "p cnf 3 2\n1 2 0\n2 -3 0\n", 2},
        // {2, 4} false as well: make(2) = 2 outweighs make2(1) = 1, in
        // whichever false clause is drawn.
        {"make1 outweighs make2", "p cnf 4 3\n1 2 0\n1 -3 0\n2 4 0\n", 2},
    };
    for (const Case& c : cases) {
        auto f = allFalse(c.text, 3, WALK_SAT_LM);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(Access::walkSatLmChoice(*f), c.expected) << c.what;
    }
}

TEST(WalkSatLm, NoiseOnlyWithoutAFreeFlip) {
    // False clause {1, 2}; break(1) = 1 via {-1, 3}, break(2) = 2.
    const char text[] = "p cnf 5 4\n1 2 0\n-1 3 0\n-2 4 0\n-2 5 0\n";
    for (float noise : {0.0f, 0.5f, 1.0f}) {
        auto f = allFalse(text, 8, WALK_SAT_LM);
        f->setWalkSatLmNoise(noise);
        Access::prepareTry(*f, WALK_SAT_LM);
        int ones = 0;
        const int draws = 20000;
        for (int i = 0; i < draws; ++i) ones += Access::walkSatLmChoice(*f) == 1;
        EXPECT_NEAR(ones, draws * (1 - noise / 2), draws * 0.015) << noise;
    }
    // A free flip exists: the noise never applies.
    auto free = allFalse("p cnf 3 2\n1 2 0\n-2 3 0\n", 9, WALK_SAT_LM);
    free->setWalkSatLmNoise(1.0f);
    Access::prepareTry(*free, WALK_SAT_LM);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Access::walkSatLmChoice(*free), 1);
}

TEST(NoiseByClauseLength, ExplicitValuesWinAndDefaultsFollowTheLength) {
    const std::string k3 = "p cnf 4 2\n1 2 3 0\n-1 -2 4 0\n";
    const std::string k5 = "p cnf 6 2\n1 2 3 4 5 0\n-1 -2 -3 4 6 0\n";
    const std::string k7 = "p cnf 8 1\n1 2 3 4 5 6 7 0\n";
    struct Case {
        const std::string* text;
        int heuristic;
        float given;  // below 0: by length
        float expected;
    } cases[] = {
        {&k3, WALK_SAT_SKC, 0.567f, 0.567f}, {&k3, WALK_SAT_SKC, -1.0f, 0.567f},
        {&k5, WALK_SAT_SKC, 0.567f, 0.567f}, {&k5, WALK_SAT_SKC, 0.1f, 0.1f},
        {&k5, WALK_SAT_LM, 0.1f, 0.1f},      {&k3, NOVELTY_PLUS, -1.0f, -1.0f},
        {&k5, NOVELTY_PLUS, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        auto f = formulaFromText(*c.text, 1);
        f->setNoise(c.given);
        f->setWalkSatLmNoise(c.given);
        f->setNoveltyNoise(c.given);
        EXPECT_EQ(f->noiseFor(c.heuristic), c.expected) << c.heuristic << " " << c.given;
    }
    // By length, longer clauses get less noise, for both WalkSAT forms.
    for (int h : {WALK_SAT_SKC, WALK_SAT_LM}) {
        float byLength[3];
        int i = 0;
        for (const std::string* text : {&k3, &k5, &k7}) {
            auto f = formulaFromText(*text, 1);
            f->setNoise(-1.0f);
            f->setWalkSatLmNoise(-1.0f);
            byLength[i++] = f->noiseFor(h);
        }
        EXPECT_GT(byLength[0], byLength[1]) << h;
        EXPECT_GT(byLength[1], byLength[2]) << h;
        EXPECT_GT(byLength[2], 0.0f) << h;
    }
}

// All false but {-5}: each unit clause's only variable names the clause drawn.
TEST(FalseClauseDraw, UniformOverTheFalseClausesInEitherOrder) {
    const char text[] = "p cnf 5 5\n1 0\n2 0\n-5 0\n3 0\n4 0\n";
    for (bool unordered : {false, true}) {
        for (int heuristic : {PROB_SAT, WALK_SAT_SKC}) {
            auto f = formulaFromText(text, 7);
            f->setUnorderedFalseClauses(unordered);
            f->startGSAT(1, 0, ZEROS_FILL, heuristic);  // the fill and evaluation of a try
            const SearchState& s = Access::state(*f);
            ASSERT_EQ(s.nbFalse(), 4u);
            EXPECT_EQ((s.tracked() & SearchState::FALSE_LIST) != 0, unordered);
            EXPECT_EQ((s.tracked() & SearchState::FALSE_SET) != 0, !unordered);
            std::map<int, int> seen;
            const int draws = 20000;
            for (int i = 0; i < draws; ++i) ++seen[Access::chooseFlip(*f, heuristic)];
            EXPECT_EQ(seen.count(5), 0u) << "a true clause drawn";
            for (int v = 1; v <= 4; ++v)
                EXPECT_NEAR(seen[v], draws / 4, draws / 40)
                    << "variable " << v << " heuristic " << heuristic << " unordered " << unordered;
        }
    }
}

// ---- Configuration checking with clause weights -------------------------

struct Checked {
    std::unique_ptr<CFormula> f;
    ConfigurationChecking cc;
    explicit Checked(const std::string& text) : f(formulaFromText(text, 1)) {
        f->arrayFiller->fillArray(ZEROS_FILL);
        cc.attach(*f->problem, f->fVars.data());
        cc.start();
    }
};

TEST(ConfigurationCheckingRule, BestPositiveScoreFirst) {
    // All false: {1}, {1, 2} and {2, 3} false, {-2} true through -2 alone:
    // scores 2, 2 - 1 and 1.
    Checked c("p cnf 3 4\n1 0\n1 2 0\n2 3 0\n-2 0\n");
    EXPECT_EQ(c.cc.scoreOf(1), 2);
    EXPECT_EQ(c.cc.scoreOf(2), 1);
    EXPECT_EQ(c.cc.scoreOf(3), 1);
    RandomEngine e(1);
    EXPECT_EQ(c.cc.choose(e), 1u);
}

TEST(ConfigurationCheckingRule, AFlippedVariableWaitsForANeighbourToMove) {
    // Two components, {1, 2} and {3, 4}.
    Checked c("p cnf 4 2\n1 2 0\n3 4 0\n");
    c.cc.flip(1);
    EXPECT_FALSE(c.cc.configurationChanged(1));
    c.cc.flip(3);
    EXPECT_FALSE(c.cc.configurationChanged(1));  // 3 is no neighbour of 1
    EXPECT_FALSE(c.cc.configurationChanged(3));
    c.cc.flip(2);
    EXPECT_TRUE(c.cc.configurationChanged(1));
    EXPECT_FALSE(c.cc.configurationChanged(3));
    EXPECT_FALSE(c.cc.configurationChanged(2));
}

TEST(ConfigurationCheckingRule, LocalMinimumRaisesTheWeightsOfFalseClauses) {
    // All false: {1} false; {-1} and {2, -1} true through -1 alone: score(1)
    // = 1 - 2 < 0, score(2) = 0: no candidate, so {1} gains weight and its
    // variable is taken.
    Checked c("p cnf 2 3\n1 0\n-1 0\n2 -1 0\n");
    RandomEngine e(1);
    EXPECT_EQ(c.cc.choose(e), 1u);
    EXPECT_EQ(c.cc.weightOf(0), 2u);
    EXPECT_EQ(c.cc.weightOf(1), 1u);
    EXPECT_EQ(c.cc.scoreOf(1), 0);
    EXPECT_STREQ(c.cc.checkInvariants(), "");
}

TEST(ConfigurationCheckingRule, WalkTakesTheBestOrTheOldestVariable) {
    // All false: {1, 2} false, {-1} true through -1, {-2} and {-2, 3} true
    // through -2: scores 0 and -1, no candidate. Flipping 1 twice leaves the
    // same state with 1 the younger. In the local minimum {1, 2} gains
    // weight: scores 1 and 0; the best is 1, the oldest 2.
    for (bool oldest : {false, true}) {
        Checked c("p cnf 3 4\n1 2 0\n-1 0\n-2 0\n-2 3 0\n");
        c.cc.setParameters({300.0, 0.3, oldest});
        c.cc.start();
        c.cc.flip(1);
        c.cc.flip(1);
        ASSERT_EQ(c.cc.scoreOf(1), 0);
        ASSERT_EQ(c.cc.scoreOf(2), -1);
        RandomEngine e(1);
        EXPECT_EQ(c.cc.choose(e), oldest ? 2u : 1u) << oldest;
        EXPECT_EQ(c.cc.weightOf(0), 2u);
    }
}

TEST(ConfigurationCheckingRule, SmoothingScalesTheWeightsDown) {
    // All false: {1} false, n clauses {-1, v} true through -1 alone, so that
    // 1 stays below every choice's threshold while {1} gains weight, one per
    // choice; past a mean of 1.5 the weights are smoothed with keep 0.3, each
    // to max(1, floor(0.3 * w)) whatever the mean (pulled towards it, {1}
    // would keep 2 and 6). Seven clauses over six variables: 4 choices,
    // weight 5 of a total 11, scaled to 1. 33 clauses over two variables: 17
    // choices, weight 18 of 50, scaled to 5.
    struct Case {
        std::string text;
        int choices;
        uint32_t weight;
    } cases[] = {{"p cnf 6 7\n1 0\n-1 2 0\n-1 3 0\n-1 4 0\n-1 5 0\n-1 6 0\n-1 2 3 0\n", 4, 1},
                 {"p cnf 2 33\n1 0\n", 17, 5}};
    for (int i = 0; i < 32; ++i) cases[1].text += "-1 2 0\n";
    for (const Case& k : cases) {
        Checked c(k.text);
        c.cc.setParameters({1.5, 0.3, false});
        ASSERT_TRUE(c.cc.start());
        RandomEngine e(1);
        for (int i = 0; i < k.choices; ++i) {
            ASSERT_EQ(c.cc.choose(e), 1u) << i;
            if (i + 1 < k.choices) {
                ASSERT_EQ(c.cc.weightOf(0), 2u + i) << i;
            }
        }
        EXPECT_EQ(c.cc.weightOf(0), k.weight) << k.text;
        for (uint32_t cl = 1; cl < 7; ++cl) EXPECT_EQ(c.cc.weightOf(cl), 1u) << cl;
        EXPECT_STREQ(c.cc.checkInvariants(), "") << k.text;
    }
}

}  // namespace
