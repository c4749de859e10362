// The incremental search against the literal one, side by side: same load,
// then, flip by flip, the same choice, the same clause truth values and
// counts, the same engine states; and whole tries through the restart loops.
// Formulas are small and random, with repeated literals, tautologies, empty
// clauses, unused variables and overstated clause counts mixed in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "CFormulaTestAccess.h"
#include "LiteralFormula.h"
#include "RandomCnf.h"

namespace {

using Access = CFormulaTestAccess;

// Compares bit patterns rather than values: 0.0f and -0.0f count as different, and two NaNs match
// only when their bits agree. Callers that accept any NaN against any other therefore add their
// own isnan test.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares everything a caller can observe; returns what differs.
std::string differences(CFormula& fast, reference::LiteralFormula& ref) {
    // An empty string means the two sides agree, which is why callers assert equality with "".
    // Otherwise it names each differing group, and for variables and clauses just the first index
    // that differs.
    std::ostringstream d;
    // Engine states are compared as well as results, so a random draw made on one side only shows
    // up at once, even if both sides happened to choose the same variable.
    if (fast.rndEngine != ref.rndEngine) d << "formula engine; ";
    if (!(fast.arrayFiller->getEngine() == ref.arrayFiller->rndEngine)) d << "filler engine; ";
    if (fast.arrayFiller->getCurrentStep() != ref.arrayFiller->currStep) d << "step; ";
    for (uint32_t v = 0; v < fast.nVars; ++v)
        if (fast.fVars[v] != ref.fVars[v]) {
            d << "fVars[" << v << "]; ";
            break;
        }
    // A mismatch on a clause without literals is ignored; for the others the truth value kept by
    // the incremental side must equal the reference's.
    for (uint32_t c = 0; c < ref.cFormula.size(); ++c)
        if (fast.clauseTrue(c) != ref.evalClause[c] && !ref.cFormula[c].empty()) {
            d << "clause " << c << "; ";
            break;
        }
    if (fast.ite != ref.ite || fast.lastFillMethod != ref.lastFillMethod ||
        fast.lastHeuristic != ref.lastHeuristic ||
        fast.nbSatisfiedClausesFill != ref.nbSatisfiedClausesFill ||
        fast.nbSatisfiedClausesSolve != ref.nbSatisfiedClausesSolve)
        d << "statistics; ";
    return d.str();
}

// The same formula loaded into both implementations with the same seed, so that their random draws
// can be compared one for one. An odd seed sets the best-scan limit to 0 and an even one leaves it
// as loaded.
struct Pair {
    std::unique_ptr<CFormula> fast;
    reference::LiteralFormula ref;
    Pair(const std::string& text, uint32_t seed) : ref(seed) {
        fast = formulaFromText(text, seed);
        // Both ways of finding the best gains, the tree and the scan.
        if (seed & 1) Access::setBestScanLimit(*fast, 0);
        // A text the reference refuses ends the test with an exception showing it, before anything
        // is compared against a formula that was not loaded.
        if (!ref.loadFromString(text)) throw std::runtime_error("reference refused:\n" + text);
    }
};

TEST(Differential, LoadGivesTheSameModel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string text = testsupport::randomCnf(rng);
        Pair p(text, static_cast<uint32_t>(rng()));
        const Problem& pb = *p.fast->problem;
        ASSERT_EQ(pb.nVars, p.ref.nVars) << text;
        ASSERT_EQ(pb.nClauses, p.ref.nClauses);
        ASSERT_EQ(pb.fComments, p.ref.fComments);
        ASSERT_EQ(pb.fType, p.ref.fType);
        ASSERT_EQ(pb.fStats.nLits, p.ref.fStats.nLits);
        ASSERT_EQ(pb.fStats.nPosLits, p.ref.fStats.nPosLits);
        ASSERT_EQ(pb.fStats.nNegLits, p.ref.fStats.nNegLits);
        // Either the bits are equal or both are NaN, since the bits of a NaN may differ between
        // two ways of computing it.
        ASSERT_TRUE(sameFloat(pb.tPortion, p.ref.tPortion) ||
                    (std::isnan(pb.tPortion) && std::isnan(p.ref.tPortion)));
        ASSERT_EQ(pb.cFormula.size(), p.ref.cFormula.size());
        // The clause counts were asserted equal just before, so indexing the reference stays in
        // bounds. Comparing as vectors makes literal order and repeated literals count.
        for (uint32_t c = 0; c < pb.cFormula.size(); ++c)
            ASSERT_EQ(std::vector<int>(pb.cFormula[c].begin(), pb.cFormula[c].end()),
                      p.ref.cFormula[c]);
        for (uint32_t v = 0; v < pb.nVars; ++v) {
            ASSERT_EQ(pb.nLit[v], p.ref.nLit[v]);
            ASSERT_TRUE(sameFloat(pb.fPortions[v], p.ref.fPortions[v]) ||
                        (std::isnan(pb.fPortions[v]) && std::isnan(p.ref.fPortions[v])))
                << "fPortions[" << v << "]";
        }
        // No fill or flip has happened yet, so this checks that construction and loading left the
        // engines, assignments and statistics alike.
        ASSERT_EQ(differences(*p.fast, p.ref), "") << text;
    }
}

// One try stepped by hand, as both restart loops run it, comparing after
// every flip; the incremental state is also recounted from scratch.
void stepTry(Pair& p, int fill, int heuristic, int maxTry, const std::string& text) {
    // A failed ASSERT returns from this helper only, not from the test that called it, so callers
    // have to look at HasFatalFailure() themselves.
    CFormula& fast = *p.fast;
    reference::LiteralFormula& ref = p.ref;
    int fMethod = fill, rMethod = fill;
    // Only -1 asks for a draw; other values go through unchanged. Method, then heuristic, then
    // fill is the order on both sides, as each step may advance an engine.
    if (fill == -1) {
        fMethod = Access::getRandomMethod(fast);
        rMethod = ref.getRandomMethod();
    }
    ASSERT_EQ(fMethod, rMethod);
    int fH = heuristic, rH = heuristic;
    if (heuristic == -1) {
        fH = Access::getRandomHeuristic(fast);
        rH = ref.getRandomHeuristic();
    }
    ASSERT_EQ(fH, rH);
    fast.arrayFiller->fillArray(static_cast<FillMethod>(fMethod));
    ref.arrayFiller->fillArray(rMethod);
    int fastCount = 0, refCount = 0;
    // The full evaluation has to follow the fill: the flips below only update the clause state it
    // sets up.
    bool fastSat = fast.evalFormula(fastCount);
    bool refSat = ref.evalFormula(refCount);
    ASSERT_EQ(fastSat, refSat);
    ASSERT_EQ(fastCount, refCount);
    ASSERT_EQ(differences(fast, ref), "");
    // Testing fastSat alone is enough, because every pass asserts that refSat equals it.
    for (int j = 0; j < maxTry && !fastSat; ++j) {
        int fv = Access::chooseFlip(fast, fH);
        int rv = ref.chooseFlip(rH);
        ASSERT_EQ(fv, rv) << "heuristic " << fH << " flip " << j << "\n" << text;
        Access::flip(fast, fv);
        fastSat = Access::state(fast).nbFalse() == 0;
        fastCount = static_cast<int>(Access::state(fast).nbSatisfied());
        // The reference's variable is inverted first, then evalFormulaQ is told which one changed;
        // on the other side Access::flip does both steps in one call.
        ref.fVars[rv] = !ref.fVars[rv];
        refSat = ref.evalFormulaQ(static_cast<unsigned>(rv), refCount);
        ASSERT_EQ(fastSat, refSat) << "flip " << j;
        ASSERT_EQ(fastCount, refCount) << "flip " << j;
        ASSERT_EQ(differences(fast, ref), "") << "heuristic " << fH << " flip " << j << "\n"
                                              << text;
        ASSERT_STREQ(Access::state(fast).checkInvariants(), "");
    }
    // The scores a caller can ask for agree too.
    int fMin, fMax, rMin, rMax;
    // Reached also when the try ended solved or made no flip. The scores are compared from index
    // 1, as variables are numbered from 1.
    Access::evalMove(fast, fMin, fMax);
    ref.evalMove(rMin, rMax);
    ASSERT_EQ(fMin, rMin);
    ASSERT_EQ(fMax, rMax);
    for (uint32_t v = 1; v < fast.nVars; ++v) ASSERT_EQ(fast.evalArray[v], ref.evalArray[v]);
}

TEST(Differential, EveryChoiceAndDrawFlipByFlip) {
    std::mt19937 rng(20261220);
    const int fills[] = {-1, 0, 1, 2, 3, 4, 5, 6};
    // Heuristics 12 and -4 lie outside the run 0 to 6; they are passed on as they are, and both
    // sides must treat them alike.
    const int heuristics[] = {-1, 0, 1, 2, 3, 4, 5, 6, 12, -4};
    for (int round = 0; round < 150; ++round) {
        std::string text = testsupport::randomCnf(rng);
        for (int heuristic : heuristics) {
            // A new pair for each heuristic, then four tries on it, so that later tries start from
            // the engine states and statistics the earlier ones left.
            Pair p(text, static_cast<uint32_t>(rng()));
            // Factors in the middle, so both branches of the mixed heuristics run.
            float greedy = std::uniform_real_distribution<float>(0.2f, 0.8f)(rng);
            // Both sides need the same factor, or their greedy and random branches would part.
            p.fast->setGreedyFactor(greedy);
            p.ref.greedyFactor = greedy;
            for (int t = 0; t < 4; ++t) {
                int fill = fills[static_cast<size_t>(rng() % 8)];
                stepTry(p, fill, heuristic, 30, text);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(Differential, WholeTriesThroughBothRestartLoops) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        std::string text = testsupport::randomCnf(rng);
        Pair p(text, static_cast<uint32_t>(rng()));
        for (int call = 0; call < 12; ++call) {
            // Ranges: maxTry -2 to 37, fill -1 to 7, heuristic -1 to 7, iterations 0 to 2, so
            // negative and zero limits occur too. Separate statements fix the order of the draws,
            // which function arguments would not.
            int maxTry = static_cast<int>(rng() % 40) - 2;
            int fill = static_cast<int>(rng() % 9) - 1;
            int heuristic = static_cast<int>(rng() % 9) - 1;
            if (heuristic == 7) heuristic = 12;  // 7 and 8 are the opt-in rules, not literal ones
            int iterations = static_cast<int>(rng() % 3);
            bool fastSolved = p.fast->startGSAT(iterations, maxTry, fill, heuristic);
            bool refSolved = p.ref.startGSAT(iterations, maxTry, fill, heuristic);
            ASSERT_EQ(fastSolved, refSolved) << text;
            ASSERT_EQ(differences(*p.fast, p.ref), "") << "call " << call << "\n" << text;
        }
    }
}

TEST(Differential, ChoicesNotUsedByTheRestartLoop) {
    // First-of and linear variants: the restart loop never calls them, but
    // they keep their meaning.
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        std::string text = testsupport::randomCnf(rng);
        Pair p(text, static_cast<uint32_t>(rng()));
        // UNIFORM_FILL and the plain 2 must select the same method, or the assignments differ from
        // the start.
        p.fast->arrayFiller->fillArray(UNIFORM_FILL);
        p.ref.arrayFiller->fillArray(2);
        int a, b;
        p.fast->evalFormula(a);
        p.ref.evalFormula(b);
        ASSERT_EQ(Access::getUnsatClause(*p.fast, true), p.ref.getUnsatClause(true));
        ASSERT_EQ(Access::walkSatChoice(*p.fast, true), p.ref.walkSatChoice(true));
        ASSERT_EQ(Access::getRndBest(*p.fast, false), p.ref.getRndBest(false)) << text;
        ASSERT_EQ(Access::getUnsatClause(*p.fast, false), p.ref.getUnsatClause(false));
        ASSERT_EQ(differences(*p.fast, p.ref), "");
        // A negative result means there is no false clause to score. This extra call is made on
        // the reference alone, after the last comparison of engine states.
        int c = p.ref.getUnsatClause(true);
        if (c >= 0) {
            int fMin, fMax, rMin, rMax;
            ASSERT_EQ(Access::evalUnsatClause(*p.fast, c, fMin, fMax),
                      p.ref.evalUnsatClause(c, rMin, rMax));
            ASSERT_EQ(fMin, rMin);
            ASSERT_EQ(fMax, rMax);
        }
    }
}

TEST(Differential, LargerFormulasWithLongerTries) {
    std::mt19937 rng(5);
    testsupport::RandomCnfShape shape;
    shape.minVars = 30;
    shape.maxVars = 60;
    shape.minClauses = 100;
    shape.maxClauses = 260;
    shape.maxLength = 4;
    shape.emptyRate = 0;
    shape.missingRate = 0;
    for (int round = 0; round < 12; ++round) {
        std::string text = testsupport::randomCnf(rng, shape);
        for (int heuristic = 0; heuristic <= 6; ++heuristic) {
            Pair p(text, static_cast<uint32_t>(rng()));
            // Up to 255 flips a try, with the fill method drawn. The failure check comes after
            // both tries, so the second still runs when the first has failed.
            for (int t = 0; t < 2; ++t) stepTry(p, -1, heuristic, 255, text);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
