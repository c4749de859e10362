// Checks of the plain search against hand-worked cases. Draws are counted by
// comparing an engine with a fresh one of the same seed stepped by hand, and
// drawn values are read from a copy of the engine taken before the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "LiteralFormula.h"

using reference::LiteralFiller;
using reference::LiteralFormula;

namespace {

constexpr int kZeros = 0, kOnes = 1, kUniform = 2, kStep = 3, kPortion = 4, kPortionEl = 5;
constexpr int kFirstBest = 0, kRndBest = 1, kRndDist = 2, kRnd = 3, kWalkSat = 5;

std::default_random_engine advanced(uint32_t seed, unsigned long long steps) {
    std::default_random_engine e(seed);
    e.discard(steps);
    return e;
}

float nextReal(std::default_random_engine& e) {
    std::uniform_real_distribution<float> real(0.0f, 1.0f);
    return real(e);
}

std::vector<bool> assignment(const LiteralFormula& f) {
    return std::vector<bool>(f.fVars.get(), f.fVars.get() + f.nVars);
}

std::vector<bool> clauseValues(const LiteralFormula& f) {
    return std::vector<bool>(f.evalClause.get(), f.evalClause.get() + f.cFormula.size());
}

void setAssignment(LiteralFormula& f, const std::vector<bool>& values) {
    for (std::size_t v = 0; v < values.size(); ++v) f.fVars[v] = values[v];
}

// A clause is true when one of its literals is: computed here without the
// class's scan, straight from the assignment.
int countTrueClauses(const LiteralFormula& f) {
    int count = 0;
    for (const auto& clause : f.cFormula) {
        bool value = false;
        for (int lit : clause)
            value = value || (f.fVars[static_cast<std::size_t>(std::abs(lit))] == (lit > 0));
        count += value ? 1 : 0;
    }
    return count;
}

// Seeds spread over the engine's range: nearby small seeds all start with
// tiny draws, which would leave most branches of a pick untried.
uint32_t spreadSeed(uint32_t k) {
    return 1 + k * 10737421u;
}

const char* kSmall = "p cnf 2 2\n1 2 0\n-1 0\n";

}  // namespace

// ---------------------------------------------------------------- reader

TEST(LiteralReader, ProblemLineSizesTheArrays) {
    LiteralFormula f(7);
    ASSERT_TRUE(f.loadFromString("p cnf 3 2\n1 -2 0\n2 3 0\n"));
    EXPECT_EQ(f.fType, "cnf");
    EXPECT_EQ(f.nVars, 4u);
    EXPECT_EQ(f.nClauses, 2u);
    EXPECT_EQ(f.varMap.size(), 4u);
    ASSERT_NE(f.arrayFiller, nullptr);
    EXPECT_EQ(f.arrayFiller->arrSize, 4u);
    EXPECT_EQ(f.arrayFiller->bArray, f.fVars.get());
    EXPECT_EQ(assignment(f), std::vector<bool>(4, false));
}

TEST(LiteralReader, ClauseLines) {
    struct Case {
        const char* body;  // lines after "p cnf 4 3"
        std::vector<std::vector<int>> clauses;
    } cases[] = {
        {"1 -2 0\n", {{1, -2}}},
        {"1 0 2\n", {{1, 2}}},
        {"  3   -4  0  \n", {{3, -4}}},
        {"1\t2 0\n", {{1}}},               // a tab does not separate: "1\t2" reads as 1
        {"1\n2 0\n", {{1}, {2}}},          // one clause per line
        {"1 0 2 0\n", {{1, 2}}},           // two 0-terminated groups, one clause
        {"1 0\n\n2 0\n", {{1}, {}, {2}}},  // an empty line is an empty clause
    };
    for (const Case& c : cases) {
        LiteralFormula f(1);
        ASSERT_TRUE(f.loadFromString(std::string("p cnf 4 3\n") + c.body)) << c.body;
        EXPECT_EQ(f.cFormula, c.clauses) << c.body;
        EXPECT_EQ(f.clCounter, c.clauses.size()) << c.body;
        uint32_t pos = 0, neg = 0;
        for (const auto& clause : c.clauses)
            for (int lit : clause) (lit > 0 ? pos : neg) += 1;
        EXPECT_EQ(f.fStats.nPosLits, pos) << c.body;
        EXPECT_EQ(f.fStats.nNegLits, neg) << c.body;
        EXPECT_EQ(f.fStats.nLits, pos + neg) << c.body;
        for (uint32_t v = 0; v < f.nVars; ++v)
            EXPECT_EQ(static_cast<std::size_t>(f.nLit[v]), f.varMap[v].size())
                << c.body << " var " << v;
    }
}

TEST(LiteralReader, OccurrenceListsFollowTheFileAndRepeatVariables) {
    LiteralFormula f(1);
    ASSERT_TRUE(f.loadFromString("5 0\np cnf 3 3\n3 3 0\n-1 3 0\n1 2 0\n"));
    // The clause line before the problem line got no index.
    EXPECT_EQ(f.cFormula, (std::vector<std::vector<int>>{{3, 3}, {-1, 3}, {1, 2}}));
    EXPECT_EQ(f.varMap[3], (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(f.varMap[1], (std::vector<int>{1, 2}));
    EXPECT_EQ(f.varMap[2], (std::vector<int>{2}));
    EXPECT_TRUE(f.varMap[0].empty());
    EXPECT_EQ(f.nLit[3], 3);
    EXPECT_EQ(f.fPortions[3], 3.0f);  // no end line: raw positive counts
    EXPECT_EQ(f.fPortions[1], 1.0f);
}

TEST(LiteralReader, CommentsBeforeAndAfterTheProblemLine) {
    LiteralFormula f(1);
    ASSERT_TRUE(f.loadFromString("c first one\nc\np cnf 1 1\ncsecond\n1 0\n"));
    EXPECT_EQ(f.fComments, " first one\n\nsecond\n");
    EXPECT_EQ(f.cFormula.size(), 1u);
}

TEST(LiteralReader, WithoutEndLineRatiosAreNeverComputed) {
    LiteralFormula f(99);
    ASSERT_TRUE(f.loadFromString("p cnf 2 2\n1 2 0\n1 -2 0\n"));
    EXPECT_EQ(f.tPortion, 0.0f);
    EXPECT_EQ(f.fPortions[1], 2.0f);
    EXPECT_EQ(f.fPortions[2], 1.0f);
    EXPECT_EQ(f.arrayFiller->pArray, nullptr);
    EXPECT_EQ(f.arrayFiller->tRate, 0.0f);
    // The filler has the formula's seed and has drawn nothing yet.
    EXPECT_TRUE(f.arrayFiller->rndEngine == std::default_random_engine(99));
    EXPECT_TRUE(f.rndEngine == std::default_random_engine(99));
    EXPECT_EQ(assignment(f), std::vector<bool>(3, false));
}

TEST(LiteralReader, EndLineSetsRatiosAndFillsOnce) {
    const uint32_t seed = 20240601;
    LiteralFormula f(seed);
    // Variable 1: 2 of 3 occurrences positive; 2: 0 of 1; 3: none at all.
    ASSERT_TRUE(f.loadFromString("p cnf 3 3\n1 -2 0\n1 0\n-1 0\n%\n1 2 3 0\n"));
    EXPECT_EQ(f.cFormula.size(), 3u);  // nothing after "%" is read
    EXPECT_EQ(f.tPortion, 2.0f / 4.0f);
    EXPECT_EQ(f.fPortions[1], 2.0f / 3.0f);
    EXPECT_EQ(f.fPortions[2], 0.0f);
    EXPECT_TRUE(std::isnan(f.fPortions[3]));
    EXPECT_EQ(f.fPortions[0], 0.0f);  // entry 0 is no variable and is left alone
    EXPECT_EQ(f.arrayFiller->pArray, f.fPortions.get());
    EXPECT_EQ(f.arrayFiller->tRate, 0.5f);

    // One draw per entry, entry 0 included, each compared with its ratio.
    std::default_random_engine e(seed);
    std::vector<bool> expected;
    for (uint32_t i = 0; i < f.nVars; ++i) {
        float draw = nextReal(e);
        expected.push_back(f.fPortions[i] > draw);
    }
    EXPECT_EQ(assignment(f), expected);
    EXPECT_FALSE(f.fVars[2]);
    EXPECT_FALSE(f.fVars[3]);
    EXPECT_TRUE(f.arrayFiller->rndEngine == advanced(seed, f.nVars));
    EXPECT_TRUE(f.rndEngine == std::default_random_engine(seed));
}

TEST(LiteralReader, RejectsWhatTheArraysCannotHold) {
    const char* rejected[] = {
        "p cnf 2 1\n1 3 0\n",  // variable beyond the declared count
        "p cnf 2 1\n-3 0\n",
        "p cnf 2 1\n1 0\n2 0\n",        // more clause lines than declared
        "p cnf 2 1\np cnf 2 1\n1 0\n",  // second problem line
        "%\np cnf 2 1\n1 0\n",          // end line before the problem line
        "p cnf 2\n1 0\n",               // too few fields
        "p\tcnf\t2\t1\n1 0\n",          // tabs do not separate fields
        "p cnf -1 1\n",
    };
    for (const char* text : rejected) {
        LiteralFormula f(1);
        EXPECT_FALSE(f.loadFromString(text)) << text;
    }
    LiteralFormula fewer(1);
    EXPECT_TRUE(fewer.loadFromString("p cnf 2 5\n1 0\n"));
    EXPECT_EQ(fewer.nClauses, 5u);
    EXPECT_EQ(fewer.cFormula.size(), 1u);
    LiteralFormula none(1);
    EXPECT_TRUE(none.loadFromString("c nothing but a comment\n"));
    EXPECT_EQ(none.arrayFiller, nullptr);
}

TEST(LiteralReader, ConversionFailuresPropagate) {
    LiteralFormula a(1), b(1), c(1);
    EXPECT_THROW(a.loadFromString("p cnf x 1\n"), std::invalid_argument);
    EXPECT_THROW(b.loadFromString("p cnf 2 1\n1 -2 \r\n"), std::invalid_argument);
    EXPECT_THROW(c.loadFromString("p cnf 2 1\n99999999999 0\n"), std::out_of_range);
}

TEST(LiteralReader, FileGivesTheSameFormulaAsItsText) {
    const std::string text = "c file\np cnf 3 2\n1 -3 0\n2 3 0\n%\n";
    const std::string path = ::testing::TempDir() + "literal_formula_file.cnf";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    LiteralFormula fromFile(5), fromText(5);
    EXPECT_TRUE(fromFile.loadFromFile(path.c_str()));
    std::remove(path.c_str());
    ASSERT_TRUE(fromText.loadFromString(text));
    EXPECT_EQ(fromFile.cFormula, fromText.cFormula);
    EXPECT_EQ(fromFile.fComments, fromText.fComments);
    EXPECT_EQ(assignment(fromFile), assignment(fromText));
    LiteralFormula missing(5);
    EXPECT_FALSE(missing.loadFromFile("/nonexistent/dir/formula.cnf"));
}

// ---------------------------------------------------------------- filler

TEST(LiteralFillerTest, StepFillRampsWithPeriodTwenty) {
    const uint32_t seed = 31337;
    const unsigned size = 64;
    bool array[size];
    LiteralFiller filler(array, size, seed);
    std::default_random_engine e(seed);
    std::vector<float> used;
    std::vector<unsigned> trueCounts;
    for (int call = 1; call <= 41; ++call) {
        float p = filler.currStep;
        used.push_back(p);
        filler.fillArray(kStep);
        unsigned trues = 0;
        for (unsigned i = 0; i < size; ++i) {
            float draw = nextReal(e);
            ASSERT_EQ(array[i], p > draw) << "call " << call << " entry " << i;
            trues += array[i] ? 1 : 0;
        }
        trueCounts.push_back(trues);
    }
    for (int k = 1; k <= 19; ++k) EXPECT_NEAR(used[k - 1], 0.05 * k, 1e-5) << k;
    EXPECT_GT(used[9], 0.5f);  // accumulated single-precision steps drift upward
    EXPECT_EQ(used[19], 0.0f);
    EXPECT_EQ(trueCounts[19], 0u);        // the twentieth call clears the array
    EXPECT_GT(trueCounts[18], size / 2);  // the nineteenth sets most entries
    for (int k = 0; k < 20; ++k) EXPECT_EQ(used[k], used[k + 20]) << k;
    EXPECT_EQ(used[20], 0.05f);
    EXPECT_TRUE(filler.rndEngine == e);

    // A step that lands exactly on 1.0 is kept; only going past 1.0 wraps.
    LiteralFiller quarter(array, size, seed);
    quarter.stepSize = 0.25f;
    quarter.currStep = 0.25f;
    std::vector<float> ramp;
    for (int call = 0; call < 6; ++call) {
        ramp.push_back(quarter.currStep);
        quarter.fillArray(kStep);
    }
    EXPECT_EQ(ramp, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.25f}));
}

TEST(LiteralFillerTest, MethodsWriteAndDrawAsDocumented) {
    const uint32_t seed = 4242;
    const float portions[5] = {1.0f, 0.0f, std::nanf(""), 0.5f, 0.25f};
    struct Case {
        int method;
        float rate;
        const float* pArray;
        unsigned draws;
        std::vector<bool> expected;  // empty: derived from the draws
    } cases[] = {
        {kZeros, 0.0f, nullptr, 0, {false, false, false, false, false}},
        {kOnes, 0.0f, nullptr, 0, {true, true, true, true, true}},
        {kUniform, 0.0f, nullptr, 5, {}},
        {kPortion, 0.0f, nullptr, 5, {false, false, false, false, false}},
        {kPortion, 1.0f, nullptr, 5, {true, true, true, true, true}},
        {kPortion, 0.3f, nullptr, 5, {}},
        {kPortionEl, 0.0f, nullptr, 0, {true, false, true, false, true}},  // untouched
        {kPortionEl, 0.0f, portions, 5, {}},
        {-1, 0.0f, portions, 0, {true, false, true, false, true}},
        {6, 0.0f, portions, 0, {true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        bool array[5] = {true, false, true, false, true};
        LiteralFiller filler(array, 5, seed);
        filler.setPortionRate(c.rate);
        filler.setPortionArray(c.pArray);
        EXPECT_EQ(filler.fillArray(c.method), array);
        std::vector<bool> expected = c.expected;
        if (expected.empty()) {
            std::default_random_engine e(seed);
            for (unsigned i = 0; i < 5; ++i) {
                float draw = nextReal(e);
                float threshold = c.method == kUniform   ? 0.5f
                                  : c.method == kPortion ? c.rate
                                                         : portions[i];
                expected.push_back(threshold > draw);
            }
        }
        EXPECT_EQ(std::vector<bool>(array, array + 5), expected) << "method " << c.method;
        EXPECT_TRUE(filler.rndEngine == advanced(seed, c.draws)) << "method " << c.method;
    }
    bool array[1] = {true};
    LiteralFiller filler(array, 1, seed);
    filler.setPortionArray(portions + 2);  // a NaN ratio is never above a draw
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(filler.fillArray(kPortionEl)[0]);
    LiteralFiller empty(nullptr, 0, seed);
    empty.setPortionArray(portions);
    empty.fillArray(kPortionEl);
    EXPECT_TRUE(empty.rndEngine == std::default_random_engine(seed));
}

// ---------------------------------------------------------------- evaluation

TEST(LiteralEvaluation, DocumentedSmallFormula) {
    LiteralFormula f(1);
    ASSERT_TRUE(f.loadFromString(kSmall));
    int count = -1;
    EXPECT_FALSE(f.evalFormula(count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(clauseValues(f), (std::vector<bool>{false, true}));

    const std::vector<bool> vars = assignment(f), clauses = clauseValues(f);
    int min = 0, max = 0;
    f.evalMove(min, max);
    EXPECT_EQ(f.evalArray[1], 1);
    EXPECT_EQ(f.evalArray[2], 2);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(assignment(f), vars);
    EXPECT_EQ(clauseValues(f), clauses);

    f.evalArray[1] = f.evalArray[2] = -7;
    std::vector<int> scores = f.evalUnsatClause(0, min, max);
    EXPECT_EQ(scores, (std::vector<int>{1, 2}));
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(f.evalArray[1], -7);  // the clause probe leaves the move scores alone
    EXPECT_EQ(assignment(f), vars);
    EXPECT_EQ(clauseValues(f), clauses);

    f.fVars[2] = true;
    EXPECT_TRUE(f.evalFormulaQ(2, count));
    EXPECT_EQ(count, 2);
}

TEST(LiteralEvaluation, IncrementalAgreesWithFullOnEveryFlip) {
    // Repeated variables, both polarities, a clause listing one variable twice.
    const char* text = "p cnf 4 6\n1 -2 3 0\n-1 -1 0\n2 4 0\n-3 -4 2 0\n4 0\n-2 1 -4 3 0\n";
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (unsigned v = 1; v <= 4; ++v) {
            LiteralFormula f(1);
            ASSERT_TRUE(f.loadFromString(text));
            for (unsigned i = 1; i <= 4; ++i) f.fVars[i] = (bits >> (i - 1)) & 1u;
            int before = 0;
            f.evalFormula(before);
            EXPECT_EQ(before, countTrueClauses(f));
            f.fVars[v] = !f.fVars[v];
            int quick = 0;
            bool quickResult = f.evalFormulaQ(v, quick);
            EXPECT_EQ(quick, countTrueClauses(f)) << bits << " flip " << v;
            EXPECT_EQ(quickResult, quick == 6);
            std::vector<bool> quickValues = clauseValues(f);
            int full = 0;
            EXPECT_EQ(f.evalFormula(full), quickResult);
            EXPECT_EQ(full, quick);
            EXPECT_EQ(clauseValues(f), quickValues);
        }
    }
}

TEST(LiteralEvaluation, EmptyClauseAndNoClauses) {
    LiteralFormula f(1);
    ASSERT_TRUE(f.loadFromString("p cnf 2 3\n1 2 0\n\n-1 0\n"));
    setAssignment(f, {false, false, true});
    int count = 0;
    EXPECT_FALSE(f.evalFormula(count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(f.evalClause[1]);
    EXPECT_FALSE(f.evalFormulaQ(2, count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(f.startGSAT(5, 20, -1, -1));

    LiteralFormula g(1);
    ASSERT_TRUE(g.loadFromString("p cnf 2 0\n"));
    EXPECT_TRUE(g.evalFormula(count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(g.evalFormulaQ(1, count));
    EXPECT_EQ(count, 0);
}

TEST(LiteralEvaluation, UnusedVariableScoresTheCurrentCount) {
    LiteralFormula f(1);
    ASSERT_TRUE(f.loadFromString("p cnf 3 3\n1 0\n-1 2 0\n2 0\n"));
    int count = 0;
    f.evalFormula(count);
    int min = 0, max = 0;
    f.evalMove(min, max);
    EXPECT_EQ(f.evalArray[3], count);
    EXPECT_EQ(count, 1);
}

// ---------------------------------------------------------------- flip choice

TEST(LiteralChoice, BestChoiceDrawsOnlyOnTies) {
    const uint32_t seed = 777;
    // All false; every flip satisfies one more clause: a four-way tie.
    const char* tie = "p cnf 4 4\n1 0\n2 0\n3 0\n4 0\n";
    bool picked[5] = {false, false, false, false, false};
    for (uint32_t k = 0; k < 40; ++k) {
        LiteralFormula f(spreadSeed(k));
        ASSERT_TRUE(f.loadFromString(tie));
        int count = 0;
        f.evalFormula(count);
        EXPECT_EQ(f.getBestChoice(true), 1);
        EXPECT_TRUE(f.rndEngine == std::default_random_engine(spreadSeed(k)));
        std::default_random_engine copy = f.rndEngine;
        float r = nextReal(copy);
        int choice = f.getBestChoice(false);
        EXPECT_EQ(choice, 1 + static_cast<int>(4.0f * r));
        EXPECT_TRUE(f.rndEngine == copy);
        picked[choice] = true;
    }
    EXPECT_TRUE(picked[1] && picked[2] && picked[3] && picked[4]);
    // Variable 2 alone is best: no draw.
    LiteralFormula single(seed);
    ASSERT_TRUE(single.loadFromString("p cnf 3 3\n2 0\n2 1 0\n-1 0\n"));
    int count = 0;
    single.evalFormula(count);
    EXPECT_EQ(single.getBestChoice(false), 2);
    EXPECT_TRUE(single.rndEngine == std::default_random_engine(seed));
    // No variable at all: no choice, no draw.
    LiteralFormula empty(seed);
    ASSERT_TRUE(empty.loadFromString("p cnf 0 0\n"));
    EXPECT_EQ(empty.getBestChoice(false), 0);
    EXPECT_TRUE(empty.rndEngine == std::default_random_engine(seed));
}

TEST(LiteralChoice, RndBestWeighsByExponentialScore) {
    // Scores 1 (variable 1) and 2 (variable 2): weights e and e^2, so
    // variable 1 is chosen exactly when the draw is below 1 / (1 + e).
    const float threshold = std::exp(1.0f) / (std::exp(1.0f) + std::exp(2.0f));
    int seen[3] = {0, 0, 0};
    for (uint32_t k = 0; k < 200; ++k) {
        const uint32_t seed = spreadSeed(k);
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString(kSmall));
        int count = 0;
        f.evalFormula(count);
        std::default_random_engine copy = f.rndEngine;
        float r = nextReal(copy);
        int choice = f.getRndBest(true);
        EXPECT_EQ(choice, r < threshold ? 1 : 2) << seed;
        EXPECT_TRUE(f.rndEngine == copy);
        seen[choice] += 1;
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST(LiteralChoice, RndBestDrawsEvenWithoutCandidates) {
    // n false unit clauses on each of the first variables, the last variable
    // unused (score 0, the minimum): a gain of d weighs e^(d + 1).
    auto units = [](int vars, int perVar) {
        std::string text =
            "p cnf " + std::to_string(vars + 1) + " " + std::to_string(vars * perVar) + "\n";
        for (int v = 1; v <= vars; ++v)
            for (int i = 0; i < perVar; ++i) text += std::to_string(v) + " 0\n";
        return text;
    };
    struct Case {
        std::string text;
        bool noChoice;
    } cases[] = {
        {"p cnf 0 0\n", true},  // no variable
        {units(1, 88), true},   // e^89 is infinite
        {units(3, 87), true},   // three times e^88 adds up past the largest float
        {units(1, 87), false},  // e^88 still fits
        {units(2, 87), false},
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {3u, 50u, 12345u, spreadSeed(77)}) {
            LiteralFormula f(seed);
            ASSERT_TRUE(f.loadFromString(c.text));
            int count = 0;
            f.evalFormula(count);
            int choice = f.getRndBest(true);
            if (c.noChoice) {
                EXPECT_EQ(choice, 0) << c.text.substr(0, 16) << " seed " << seed;
            } else {
                EXPECT_GE(choice, 1) << c.text.substr(0, 16) << " seed " << seed;
                EXPECT_LT(static_cast<uint32_t>(choice), f.nVars - 1);  // never the unused one
            }
            EXPECT_TRUE(f.rndEngine == advanced(seed, 1));
        }
    }
}

TEST(LiteralChoice, WalkSatPicksWithinAFalseClause) {
    // Clauses 0 and 2 are false under all-false; 1 is true.
    const char* text = "p cnf 4 3\n1 2 0\n-3 0\n3 4 0\n";
    bool reached[3] = {false, false, false};
    for (uint32_t k = 0; k < 30; ++k) {
        const uint32_t seed = spreadSeed(k);
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString(text));
        int count = 0;
        f.evalFormula(count);
        std::default_random_engine copy = f.rndEngine;
        float r = nextReal(copy);
        int clause = static_cast<int>(2.0f * r) == 0 ? 0 : 2;
        const std::vector<bool> vars = assignment(f);
        int choice = f.walkSatChoice(false);
        // Clause 0: flipping 1 or 2 gives 2 true clauses (tie, one more draw).
        // Clause 2: flipping 3 breaks clause 1 (score 1), flipping 4 gives 2.
        if (clause == 0) {
            float r2 = nextReal(copy);
            EXPECT_EQ(choice, 1 + static_cast<int>(2.0f * r2)) << seed;
        } else {
            EXPECT_EQ(choice, 4) << seed;
        }
        EXPECT_TRUE(f.rndEngine == copy) << seed;
        EXPECT_EQ(assignment(f), vars);
        reached[clause] = true;
    }
    EXPECT_TRUE(reached[0] && reached[2]);
    LiteralFormula first(9);
    ASSERT_TRUE(first.loadFromString(text));
    int count = 0;
    first.evalFormula(count);
    EXPECT_EQ(first.getUnsatClause(true), 0);
    EXPECT_EQ(first.walkSatChoice(true), 1);
    EXPECT_TRUE(first.rndEngine == std::default_random_engine(9));
}

TEST(LiteralChoice, NoFalseClauseOrEmptyClauseMeansNoChoice) {
    LiteralFormula sat(11);
    ASSERT_TRUE(sat.loadFromString("p cnf 2 2\n1 0\n-2 0\n"));
    setAssignment(sat, {false, true, false});
    int count = 0;
    ASSERT_TRUE(sat.evalFormula(count));
    EXPECT_EQ(sat.getUnsatClause(false), -1);
    EXPECT_EQ(sat.walkSatChoice(false), 0);
    EXPECT_TRUE(sat.rndEngine == std::default_random_engine(11));

    // The only false clause is empty: the clause pick is a single entry, so
    // nothing is drawn, and the empty score list gives no choice.
    LiteralFormula empty(11);
    ASSERT_TRUE(empty.loadFromString("p cnf 1 2\n1 0\n\n"));
    setAssignment(empty, {false, true});
    empty.evalFormula(count);
    EXPECT_EQ(empty.walkSatChoice(false), 0);
    EXPECT_TRUE(empty.rndEngine == std::default_random_engine(11));

    // Declared clauses that were never read are not candidates.
    LiteralFormula fewer(11);
    ASSERT_TRUE(fewer.loadFromString("p cnf 1 4\n1 0\n"));
    setAssignment(fewer, {false, true});
    fewer.evalFormula(count);
    EXPECT_EQ(fewer.getUnsatClause(false), -1);
}

TEST(LiteralChoice, DispatchByHeuristic) {
    const uint32_t seed = 2024;
    const char* tie = "p cnf 4 4\n1 0\n2 0\n3 0\n4 0\n";
    // RND: one draw, index int(r * nVars), 0 included.
    bool indices[5] = {false, false, false, false, false};
    for (uint32_t k = 0; k < 50; ++k) {
        LiteralFormula f(spreadSeed(k));
        ASSERT_TRUE(f.loadFromString(tie));
        std::default_random_engine copy = f.rndEngine;
        float r = nextReal(copy);
        int choice = f.chooseFlip(kRnd);
        EXPECT_EQ(choice, static_cast<int>(r * 5.0f));
        EXPECT_GE(choice, 0);
        EXPECT_LE(choice, 4);
        EXPECT_TRUE(f.rndEngine == copy);
        indices[choice] = true;
    }
    EXPECT_TRUE(indices[0] && indices[4]);
    // Out-of-range heuristics choose index 0 and draw nothing.
    for (int h : {-1, -5, 7, 9, 1000}) {
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString(tie));
        EXPECT_EQ(f.chooseFlip(h), 0) << h;
        EXPECT_TRUE(f.rndEngine == std::default_random_engine(seed)) << h;
    }
    // The mixed heuristics draw their coin first; factor 1 always takes the
    // greedy branch, which here is a four-way tie: two draws in all.
    for (int h : {4, 6}) {
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString(tie));
        f.greedyFactor = 1.0f;
        f.gwFactor = 1.0f;
        int count = 0;
        f.evalFormula(count);
        std::default_random_engine copy = f.rndEngine;
        nextReal(copy);
        float r = nextReal(copy);
        EXPECT_EQ(f.chooseFlip(h), 1 + static_cast<int>(4.0f * r)) << h;
        EXPECT_TRUE(f.rndEngine == copy) << h;
    }
    // FIRST_BEST never draws; the others take exactly one draw here.
    for (int h : {kFirstBest, kRndBest, kRndDist, kWalkSat}) {
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString(tie));
        int count = 0;
        f.evalFormula(count);
        int choice = f.chooseFlip(h);
        EXPECT_GE(choice, 1) << h;
        EXPECT_LE(choice, 4) << h;
        unsigned draws = h == kFirstBest ? 0 : 1;  // WALK_SAT: the clause pick only
        EXPECT_TRUE(f.rndEngine == advanced(seed, draws)) << h;
    }
}

TEST(LiteralChoice, MixedHeuristicsFollowTheirOwnCoin) {
    // All false: variable 1 alone is the best flip (no draw), the weighted pick
    // takes one draw, the WalkSAT pick one or two (clause 3 is a tie of 2, 3).
    const char* tie = "p cnf 3 4\n1 0\n1 0\n1 0\n2 3 0\n";
    int branches[2][2] = {{0, 0}, {0, 0}};
    for (uint32_t k = 0; k < 60; ++k) {
        const uint32_t seed = spreadSeed(k);
        for (int h : {4, 6}) {
            LiteralFormula f(seed);
            ASSERT_TRUE(f.loadFromString(tie));
            f.greedyFactor = 0.3f;  // RND_GREEDY's coin
            f.gwFactor = 0.7f;      // GSAT_WSAT's coin
            int count = 0;
            f.evalFormula(count);
            std::default_random_engine copy = f.rndEngine;
            float coin = nextReal(copy);
            bool greedy = coin <= (h == 4 ? 0.3f : 0.7f);

            // The same choice made by the helper directly, after the coin.
            LiteralFormula g(seed);
            ASSERT_TRUE(g.loadFromString(tie));
            g.evalFormula(count);
            nextReal(g.rndEngine);
            int expected = greedy   ? g.getBestChoice(false)
                           : h == 4 ? g.getRndBest(true)
                                    : g.walkSatChoice(false);

            EXPECT_EQ(f.chooseFlip(h), expected) << "seed " << seed << " heuristic " << h;
            EXPECT_TRUE(f.rndEngine == g.rndEngine);
            branches[h == 4 ? 0 : 1][greedy ? 1 : 0] += 1;
        }
    }
    for (auto& b : branches) {
        EXPECT_GT(b[0], 0);
        EXPECT_GT(b[1], 0);
    }
    EXPECT_LT(branches[0][1], branches[1][1]);  // 0.3 takes the greedy branch less often than 0.7
}

// ---------------------------------------------------------------- restart loop

TEST(LiteralRestart, DrawsFillMethodThenHeuristic) {
    for (uint32_t seed : {1u, 77u, 4000000000u}) {
        LiteralFormula f(seed);
        ASSERT_TRUE(f.loadFromString("p cnf 3 2\n1 0\n-1 0\n"));
        std::default_random_engine e(seed);
        std::uniform_int_distribution<int> methods(2, 5), heuristics(0, 6);
        int method = methods(e);
        int heuristic = heuristics(e);
        EXPECT_FALSE(f.startGSAT(1, 0, -1, -1));
        EXPECT_EQ(f.lastFillMethod, static_cast<uint32_t>(method));
        EXPECT_EQ(f.lastHeuristic, static_cast<uint32_t>(heuristic));
        EXPECT_TRUE(f.rndEngine == e);
        EXPECT_EQ(f.nbSatisfiedClausesFill, 1u);
        EXPECT_EQ(f.nbSatisfiedClausesSolve, 1u);  // maxTry 0: the fill's count
    }
}

TEST(LiteralRestart, OutOfRangeHeuristicEndsWithTheFillCount) {
    LiteralFormula g(5);
    ASSERT_TRUE(g.loadFromString("p cnf 3 4\n1 2 0\n-1 0\n-2 -3 0\n3 0\n"));
    EXPECT_FALSE(g.startGSAT(1, 25, kUniform, 9));
    EXPECT_EQ(g.nbSatisfiedClausesSolve, g.nbSatisfiedClausesFill);
    EXPECT_EQ(static_cast<int>(g.nbSatisfiedClausesFill), countTrueClauses(g));
    // The fill took its draws from the filler, the loop none from the formula.
    EXPECT_TRUE(g.arrayFiller->rndEngine == advanced(5, 4));
    EXPECT_TRUE(g.rndEngine == std::default_random_engine(5));
}

TEST(LiteralRestart, GreedyFlipsSolveOrStopAtTheLimit) {
    // All false, every flip of a false unit clause gains one: FIRST_BEST flips
    // 1, 2, 3 in order and is satisfied after the third flip.
    const char* text = "p cnf 3 3\n1 0\n2 0\n3 0\n";
    LiteralFormula solved(1);
    ASSERT_TRUE(solved.loadFromString(text));
    EXPECT_TRUE(solved.startGSAT(1, 3, kZeros, kFirstBest));
    EXPECT_EQ(solved.nbSatisfiedClausesFill, 0u);
    EXPECT_EQ(solved.nbSatisfiedClausesSolve, 3u);
    EXPECT_EQ(assignment(solved), (std::vector<bool>{false, true, true, true}));

    LiteralFormula limited(1);
    ASSERT_TRUE(limited.loadFromString(text));
    EXPECT_FALSE(limited.startGSAT(2, 2, kZeros, kFirstBest));
    EXPECT_EQ(limited.ite, 2u);
    EXPECT_EQ(limited.nbSatisfiedClausesSolve, 2u);
    EXPECT_EQ(assignment(limited), (std::vector<bool>{false, true, true, false}));

    // A satisfying fill returns at once and leaves the solve count as it was.
    limited.nbSatisfiedClausesSolve = 42;
    EXPECT_TRUE(limited.startGSAT(1, 10, kOnes, kFirstBest));
    EXPECT_EQ(limited.nbSatisfiedClausesFill, 3u);
    EXPECT_EQ(limited.nbSatisfiedClausesSolve, 42u);
    EXPECT_EQ(limited.ite, 3u);
}

TEST(LiteralRestart, TriesAreCountedAcrossCalls) {
    LiteralFormula f(8);
    ASSERT_TRUE(f.loadFromString("p cnf 2 2\n1 0\n-1 0\n"));
    for (uint32_t n = 1; n <= 5; ++n) {
        EXPECT_FALSE(f.startGSAT(1, 3, -1, -1));
        EXPECT_EQ(f.ite, n);
        EXPECT_GE(f.lastFillMethod, 2u);
        EXPECT_LE(f.lastFillMethod, 5u);
        EXPECT_LE(f.lastHeuristic, 6u);
        EXPECT_EQ(f.nbSatisfiedClausesSolve, 1u);  // exactly one of the two holds
    }
    EXPECT_FALSE(f.startGSAT(3, 1, -1, -1));
    EXPECT_EQ(f.ite, 8u);
    EXPECT_FALSE(f.startGSAT(0, 1, -1, -1));
    EXPECT_FALSE(f.startGSAT(-2, 1, -1, -1));
    EXPECT_EQ(f.ite, 8u);
}

TEST(LiteralRestart, SeededRunsReplay) {
    const char* text =
        "p cnf 6 8\n1 -2 3 0\n-1 4 0\n2 -5 6 0\n-3 -4 0\n5 6 0\n-6 1 0\n-2 -3 -5 0\n4 2 0\n%\n";
    LiteralFormula a(123), b(123);
    ASSERT_TRUE(a.loadFromString(text));
    ASSERT_TRUE(b.loadFromString(text));
    for (int t = 0; t < 10; ++t) {
        bool ra = a.startGSAT(1, 30, -1, -1), rb = b.startGSAT(1, 30, -1, -1);
        ASSERT_EQ(ra, rb);
        ASSERT_EQ(assignment(a), assignment(b));
        ASSERT_EQ(a.lastFillMethod, b.lastFillMethod);
        ASSERT_EQ(a.lastHeuristic, b.lastHeuristic);
        ASSERT_EQ(a.nbSatisfiedClausesSolve, b.nbSatisfiedClausesSolve);
        ASSERT_TRUE(a.rndEngine == b.rndEngine);
        int count = 0;
        bool full = a.evalFormula(count);
        EXPECT_EQ(full, ra);
        EXPECT_EQ(count, countTrueClauses(a));
        if (ra) break;
    }
}
