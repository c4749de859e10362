// Each choice on hand-made formulas whose right answer is known, the random
// numbers each one consumes, and the restart loop's statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "CFormulaTestAccess.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using Access = CFormulaTestAccess;

// A formula over the text with every variable false and the state evaluated.
std::unique_ptr<CFormula> allFalse(const std::string& text, uint32_t seed = 1) {
    auto f = formulaFromText(text, seed);
    f->arrayFiller->fillArray(ZEROS_FILL);
    int count;
    f->evalFormula(count);
    return f;
}

RandomEngine afterDraws(RandomEngine e, int n) {
    RealDistribution real(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) real(e);
    return e;
}

// Flipping 2 or 4 satisfies two clauses, 1 or 3 one: 2 and 4 tie for best.
const char kTie[] = "p cnf 4 3\n2 4 0\n2 4 0\n1 3 0\n";

TEST(Heuristics, FirstBestTakesTheLowestOfTheTieWithoutDrawing) {
    auto f = allFalse(kTie);
    RandomEngine before = f->rndEngine;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Access::chooseFlip(*f, FIRST_BEST), 2);
    EXPECT_EQ(f->rndEngine, before);
}

TEST(Heuristics, RandomBestDrawsOnceAmongTiesAndIsUniform) {
    auto f = allFalse(kTie, 77);
    std::map<int, int> seen;
    for (int i = 0; i < 10000; ++i) {
        RandomEngine before = f->rndEngine;
        int v = Access::chooseFlip(*f, RND_BEST);
        ASSERT_EQ(f->rndEngine, afterDraws(before, 1));
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[2], 5000, 250);
    EXPECT_NEAR(seen[4], 5000, 250);
}

TEST(Heuristics, SingleBestCostsNoDraw) {
    auto f = allFalse("p cnf 3 2\n2 0\n2 3 0\n");
    RandomEngine before = f->rndEngine;
    EXPECT_EQ(Access::chooseFlip(*f, RND_BEST), 2);
    EXPECT_EQ(f->rndEngine, before);
}

TEST(Heuristics, GsatFlipsEvenWhenNothingImproves) {
    // All clauses true: every flip breaks or keeps; the best keeps (variable 3
    // occurs nowhere), and a flip is still chosen.
    auto f = allFalse("p cnf 3 2\n-1 0\n-2 0\n");
    EXPECT_EQ(Access::getBestChoice(*f, true), 3);
}

TEST(Heuristics, ExponentialWeightsGiveOddsOfEToTheDifference) {
    // Variable 1 occurs nowhere (gain 0); variable 2 satisfies d false unit
    // clauses: its weight is e^d times variable 1's.
    for (int d : {1, 2}) {
        std::string text = "p cnf 2 " + std::to_string(d) + "\n";
        for (int i = 0; i < d; ++i) text += "2 0\n";
        auto f = allFalse(text, 4242);
        int twos = 0;
        const int draws = 20000;
        for (int i = 0; i < draws; ++i) twos += Access::getRndBest(*f, true) == 2;
        double expected = std::exp(d) / (1 + std::exp(d));
        EXPECT_NEAR(static_cast<double>(twos) / draws, expected, 0.02) << d;
    }
}

TEST(Heuristics, OverflowingNormaliserChoosesNothing) {
    struct Case {
        int gain;  // of each of `count` variables, the others gaining 0
        int count;
        bool picks;
    } cases[] = {{87, 1, true}, {88, 1, false}, {87, 3, false}};
    for (const Case& c : cases) {
        std::string text =
            "p cnf " + std::to_string(c.count + 1) + " " + std::to_string(c.gain * c.count) + "\n";
        for (int v = 2; v <= c.count + 1; ++v)
            for (int i = 0; i < c.gain; ++i) text += std::to_string(v) + " 0\n";
        auto f = allFalse(text);
        RandomEngine before = f->rndEngine;
        int v = Access::getRndBest(*f, true);
        EXPECT_EQ(f->rndEngine, afterDraws(before, 1)) << c.gain;
        if (c.picks) {
            EXPECT_GE(v, 2) << c.gain;
        } else {
            EXPECT_EQ(v, 0) << c.gain << " x" << c.count;
        }
    }
}

TEST(Heuristics, RandomIndexCoversZeroToTheLastVariable) {
    auto f = allFalse("p cnf 3 1\n1 0\n", 5);
    std::map<int, int> seen;
    for (int i = 0; i < 2000; ++i) ++seen[Access::chooseFlip(*f, RND)];
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.begin()->first, 0);
    EXPECT_EQ(seen.rbegin()->first, 3);
}

TEST(Heuristics, WalkSatPicksTheBestVariableOfAFalseClause) {
    // Only {1, 2, 3} is false; flipping 1 or 2 breaks a unit clause, 3 breaks
    // nothing, so 3 is best; the lone false clause costs no draw.
    auto f = allFalse("p cnf 3 3\n1 2 3 0\n-1 0\n-2 0\n");
    RandomEngine before = f->rndEngine;
    EXPECT_EQ(Access::walkSatChoice(*f, false), 3);
    EXPECT_EQ(f->rndEngine, before);
}

TEST(Heuristics, WalkSatChoiceLiesInAFalseClause) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    auto f = formulaFromText(testsupport::readFile(testsupport::sharedInstance("uf20-01.cnf")), 9);
    const Formulae& clauses = f->problem->cFormula;
    for (int t = 0; t < 50; ++t) {
        f->arrayFiller->fillArray(UNIFORM_FILL);
        int count;
        if (f->evalFormula(count)) continue;
        int v = Access::chooseFlip(*f, WALK_SAT);
        ASSERT_GT(v, 0);
        bool inFalse = false;
        for (uint32_t c = 0; c < clauses.size(); ++c)
            if (!f->clauseTrue(c))
                for (Literal l : clauses[c]) inFalse |= (l < 0 ? -l : l) == v;
        EXPECT_TRUE(inFalse) << v;
    }
}

TEST(Heuristics, NoCandidateIsALostStep) {
    // The only false clause is empty: WalkSAT has nothing to take.
    auto f = allFalse("p cnf 2 3\n-1 0\n\n-2 0\n", 3);
    RandomEngine before = f->rndEngine;
    EXPECT_EQ(Access::walkSatChoice(*f, false), 0);
    EXPECT_EQ(Access::probSatChoice(*f), 0);
    EXPECT_EQ(Access::walkSatSkcChoice(*f), 0);
    EXPECT_EQ(f->rndEngine, before);
    // No variable at all: nothing to pick, no draw.
    auto none = allFalse("p cnf 0 1\n\n");
    before = none->rndEngine;
    EXPECT_EQ(Access::getBestChoice(*none, false), 0);
    EXPECT_EQ(none->rndEngine, before);
}

TEST(Heuristics, MixedHeuristicsDrawTheirCoinFirst) {
    auto f = allFalse(kTie, 11);
    f->setGreedyFactor(1.0f);  // always the greedy branch
    f->setGWFactor(0.0f);      // WalkSAT except when the draw is exactly 0
    for (int i = 0; i < 100; ++i) {
        RandomEngine before = f->rndEngine;
        int v = Access::chooseFlip(*f, RND_GREEDY);
        EXPECT_TRUE(v == 2 || v == 4);
        EXPECT_EQ(f->rndEngine, afterDraws(before, 2));  // coin, then the tie
    }
}

// ---- The opt-in rules ---------------------------------------------------

TEST(Heuristics, ProbSatDrawsByBreakCount) {
    // The only false clause is {1, 2}; flipping 1 breaks nothing, flipping 2
    // breaks {-2, 3}... which is true through -2 only: break(2) = 1.
    auto f = allFalse("p cnf 3 2\n1 2 0\n-2 3 0\n", 2024);
    ASSERT_EQ(f->problem->maxClauseLength, 2u);
    double w0 = std::pow(0.9, -2.06), w1 = std::pow(1.9, -2.06);
    int ones = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) ones += Access::probSatChoice(*f) == 1;
    EXPECT_NEAR(static_cast<double>(ones) / draws, w0 / (w0 + w1), 0.015);
}

TEST(Heuristics, ProbSatUsesTheExponentialRuleForLongClauses) {
    // Longest clause 5: f(b) = 3.7^-b; 1 has break 0, 2 has break 2.
    auto f = allFalse("p cnf 6 3\n1 2 0\n-2 3 0\n-2 4 5 6 3 0\n", 77);
    int ones = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) ones += Access::probSatChoice(*f) == 1;
    double w2 = std::pow(3.7, -2.0);
    EXPECT_NEAR(static_cast<double>(ones) / draws, 1.0 / (1.0 + w2), 0.01);
}

TEST(Heuristics, SkcTakesAFreeFlipWhenThereIsOne) {
    auto f = allFalse("p cnf 3 2\n1 2 0\n-2 3 0\n", 8);
    f->setNoise(1.0f);  // noise never applies while a free flip exists
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Access::walkSatSkcChoice(*f), 1);
}

TEST(Heuristics, SkcNoiseChoosesBetweenLeastBreakAndAnyVariable) {
    // False clause {1, 2}; break(1) = 1 via {-1, 3}, break(2) = 2 via {-2, 4}, {-2, 5}.
    const char text[] = "p cnf 5 4\n1 2 0\n-1 3 0\n-2 4 0\n-2 5 0\n";
    auto quiet = allFalse(text, 5);
    quiet->setNoise(0.0f);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Access::walkSatSkcChoice(*quiet), 1);
    auto noisy = allFalse(text, 6);
    noisy->setNoise(1.0f);
    int ones = 0;
    for (int i = 0; i < 10000; ++i) ones += Access::walkSatSkcChoice(*noisy) == 1;
    EXPECT_NEAR(ones, 5000, 250);
}

// A seeded run replays exactly: the first choices of each opt-in rule from a
// fixed seed on a fixed file, recorded once.
TEST(Heuristics, OptInRulesReplayTheirSeededTrace) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    const std::string text = testsupport::readFile(testsupport::sharedInstance("uf20-01.cnf"));
    for (int heuristic : {PROB_SAT, WALK_SAT_SKC}) {
        std::vector<int> traces[2];
        for (std::vector<int>& trace : traces) {
            auto f = formulaFromText(text, 31337);
            f->arrayFiller->fillArray(UNIFORM_FILL);
            int count;
            f->evalFormula(count);
            for (int i = 0; i < 12 && !f->evalFormula(count); ++i) {
                int v = Access::chooseFlip(*f, heuristic);
                trace.push_back(v);
                Access::flip(*f, v);
            }
        }
        EXPECT_EQ(traces[0], traces[1]);
        const std::vector<int> recorded =
            heuristic == PROB_SAT ? std::vector<int>{10, 1, 19, 10, 10, 15, 15, 18, 14, 9, 19, 19}
                                  : std::vector<int>{10, 7, 14, 18, 17, 1, 3, 19, 17, 3, 15, 9};
        EXPECT_EQ(traces[0], recorded) << "heuristic " << heuristic;
    }
}

// ---- The restart loop ---------------------------------------------------

TEST(RestartLoop, StatisticsOfTries) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    auto f = formulaFromText(testsupport::readFile(testsupport::sharedInstance("uuf50-01.cnf")), 3);
    for (unsigned n = 1; n <= 3; ++n) {
        EXPECT_FALSE(f->startGSAT(1, 0, -1, -1));  // no flip: the end count is the fill's
        EXPECT_EQ(f->ite, n);
        EXPECT_EQ(f->nbSatisfiedClausesSolve, f->nbSatisfiedClausesFill);
        EXPECT_GE(f->lastFillMethod, 2u);
        EXPECT_LE(f->lastFillMethod, 5u);
        EXPECT_LE(f->lastHeuristic, 6u);
    }
    EXPECT_FALSE(f->startGSAT(0, 255, -1, -1));
    EXPECT_EQ(f->ite, 3u);
}

TEST(RestartLoop, FillThatSatisfiesReturnsBeforeAnyFlip) {
    auto f = formulaFromText("p cnf 2 2\n1 0\n1 2 0\n", 1);
    f->nbSatisfiedClausesSolve = 77;
    EXPECT_TRUE(f->startGSAT(1, 255, ONES_FILL, RND));
    EXPECT_EQ(f->nbSatisfiedClausesFill, 2u);
    EXPECT_EQ(f->nbSatisfiedClausesSolve, 77u);
    EXPECT_EQ(f->getNbFlips(), 0u);
}

TEST(RestartLoop, UnknownHeuristicFlipsOnlyIndexZero) {
    auto f = formulaFromText("p cnf 2 2\n1 0\n2 0\n", 1);
    EXPECT_FALSE(f->startGSAT(1, 10, ZEROS_FILL, kLastHeuristic + 1));
    EXPECT_EQ(f->nbSatisfiedClausesFill, 0u);
    EXPECT_EQ(f->nbSatisfiedClausesSolve, 0u);
    EXPECT_FALSE(f->fVars[1] || f->fVars[2]);
}

TEST(RestartLoop, EmptyClauseIsNeverSatisfied) {
    auto f = formulaFromText("p cnf 2 2\n1 2 0\n0\n", 1);
    for (int h = 0; h <= kLastHeuristic; ++h) EXPECT_FALSE(f->startGSAT(2, 50, -1, h)) << h;
}

TEST(RestartLoop, SolvesSatlibFormulasWithEveryHeuristic) {
    for (const char* name : {"uf20-01.cnf", "uf20-02.cnf", "uf20-03.cnf", "ii8a1.cnf"}) {
        const std::string path = testsupport::sharedInstance(name);
        SKIP_WITHOUT_SHARED(path);
        const std::string text = testsupport::readFile(path);
        const testsupport::ClauseList clauses = testsupport::readCnf(text);
        for (int h : {-1, 1, 5, 6, 7, 8, 9, 10, 11}) {
            auto f = formulaFromText(text, 2026);
            int maxTry = h >= PROB_SAT ? 1000000 : 255;
            bool solved = false;
            for (int t = 0; t < 2000 && !solved; ++t) solved = f->startGSAT(1, maxTry, -1, h);
            ASSERT_TRUE(solved) << name << " heuristic " << h;
            std::vector<bool> assignment(f->fVars.begin(), f->fVars.end());
            EXPECT_TRUE(testsupport::satisfies(clauses, assignment)) << name << " heuristic " << h;
        }
    }
}

}  // namespace
