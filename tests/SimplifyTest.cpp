// Simplification: what unit propagation and pure literals fix and remove on
// hand-made formulas, refutations, and on small random formulas that the
// reduced problem is satisfiable exactly when the original is, with every
// solution of it restored into one of the original (checked by the test
// support's own reader and checker).
#include <gtest/gtest.h>

#include <random>

#include "CFormulaTestAccess.h"
#include "RandomCnf.h"
#include "SharedBench.h"
#include "Simplify.h"
#include "TestSupport.h"

namespace {

using testsupport::ClauseList;

std::shared_ptr<const Problem> load(const std::string& text) {
    ReadOptions options;
    options.name = "test.cnf";
    ReadResult r = readDimacs(text.data(), text.size(), options);
    if (!r.ok) throw std::runtime_error(r.message);
    return r.problem;
}

ClauseList clausesOf(const Problem& pb) {
    ClauseList out;
    for (uint32_t c = 0; c < pb.nbClausesRead(); ++c)
        out.emplace_back(pb.cFormula[c].begin(), pb.cFormula[c].end());
    return out;
}

// An assignment of variables 1..n (index 0 unused) satisfying the clauses, by
// enumeration; false when there is none.
bool bruteForce(const ClauseList& clauses, int n, std::vector<bool>& assignment) {
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
        assignment.assign(static_cast<size_t>(n) + 1, false);
        for (int v = 1; v <= n; ++v) assignment[static_cast<size_t>(v)] = (bits >> (v - 1)) & 1;
        if (testsupport::satisfies(clauses, assignment)) return true;
    }
    return false;
}

struct Case {
    const char* what;
    const char* text;
    bool refuted;
    SimplifyStats stats;
    ClauseList reduced;  // when not refuted
};

const Case kCases[] = {
    {"a chain of units fixes everything",
     "p cnf 3 3\n1 0\n-1 2 0\n-2 3 -1 0\n",
     false,
     {3, 0, 3, 0},
     {}},
    {"an empty clause in the input", "p cnf 2 2\n1 2 0\n0\n", true, {}, {}},
    {"two opposite units", "p cnf 1 2\n1 0\n-1 0\n", true, {}, {}},
    {"a conflict derived by propagation", "p cnf 2 3\n1 0\n-1 2 0\n-1 -2 0\n", true, {}, {}},
    {"a pure literal satisfies its clauses; unused variables stay free",
     "p cnf 3 2\n1 2 0\n1 -2 3 0\n",
     false,
     {0, 1, 2, 0},
     {}},
    {"pure literals in a chain", "p cnf 3 3\n1 -2 0\n2 -3 0\n3 1 0\n", false, {0, 2, 3, 0}, {}},
    {"false literals removed, unsatisfiable beyond propagation",
     "p cnf 3 5\n-1 0\n1 2 3 0\n-2 -3 0\n2 -3 0\n-2 3 0\n",
     false,
     {1, 0, 1, 1},
     {{2, 3}, {-2, -3}, {2, -3}, {-2, 3}}},
    {"repeats dropped, nothing fixed",
     "p cnf 3 5\n1 1 2 0\n-1 -2 0\n-1 2 3 0\n1 -3 0\n-2 -3 0\n",
     false,
     {0, 0, 0, 1},
     {{1, 2}, {-1, -2}, {-1, 2, 3}, {1, -3}, {-2, -3}}},
    {"a tautology is removed",
     "p cnf 3 3\n1 -1 2 0\n2 -3 0\n-2 3 0\n",
     false,
     {0, 0, 1, 0},
     {{2, -3}, {-2, 3}}},
    {"a unit inside a longer formula",
     "p cnf 4 4\n-4 0\n1 2 4 0\n-1 -2 0\n1 -2 -4 0\n%\n0\n",
     false,
     {1, 0, 2, 1},
     {{1, 2}, {-1, -2}}},
};

TEST(Simplify, TableOfSmallFormulas) {
    for (const Case& c : kCases) {
        auto original = load(c.text);
        Simplified s = simplify(*original);
        ASSERT_EQ(s.refuted, c.refuted) << c.what;
        if (c.refuted) {
            EXPECT_EQ(s.problem, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(s.stats.unitVariables, c.stats.unitVariables) << c.what;
        EXPECT_EQ(s.stats.pureVariables, c.stats.pureVariables) << c.what;
        EXPECT_EQ(s.stats.clausesRemoved, c.stats.clausesRemoved) << c.what;
        EXPECT_EQ(s.stats.literalsRemoved, c.stats.literalsRemoved) << c.what;
        ASSERT_NE(s.problem, nullptr);
        EXPECT_EQ(clausesOf(*s.problem), c.reduced) << c.what;
        EXPECT_EQ(s.problem->nVars, original->nVars) << c.what;
        EXPECT_EQ(s.problem->nClauses, c.reduced.size()) << c.what;
    }
}

// Propagation through a clause of k literals whose k - 1 first are made false
// one unit at a time: its last literal is a unit, whether the live counts
// are bytes (k up to 255) or words (longer clauses).
TEST(Simplify, LongClauseBecomesAUnit) {
    for (int k : {255, 256, 300}) {
        std::string text = "p cnf " + std::to_string(k) + " " + std::to_string(k) + "\n";
        for (int v = 1; v < k; ++v) text += std::to_string(v) + " 0\n";
        for (int v = 1; v < k; ++v) text += "-" + std::to_string(v) + " ";
        text += std::to_string(k) + " 0\n";
        auto original = load(text);
        Simplified s = simplify(*original);
        ASSERT_FALSE(s.refuted) << k;
        EXPECT_EQ(s.stats.unitVariables, static_cast<uint32_t>(k)) << k;
        EXPECT_EQ(s.stats.clausesRemoved, static_cast<uint32_t>(k)) << k;
        ASSERT_EQ(s.fixed.size(), static_cast<size_t>(k) + 1) << k;
        for (int v = 1; v <= k; ++v) EXPECT_EQ(s.fixed[v], 1) << k << " " << v;
        // And with the last literal's opposite unit too, a conflict.
        Simplified refuted =
            simplify(*load("p cnf " + std::to_string(k) + " " + std::to_string(k + 1) + "\n" +
                           text.substr(text.find('\n') + 1) + "-" + std::to_string(k) + " 0\n"));
        EXPECT_TRUE(refuted.refuted) << k;
    }
}

// The reduced problem is a problem the search runs on: solved by probSAT,
// restored, and checked against the original's clauses as read by the test
// support.
TEST(Simplify, SolvedReducedFormulaRestoresToASolutionOfTheOriginal) {
    for (const char* name : {"uf20-01.cnf", "ii8a1.cnf"}) {
        const std::string path = testsupport::sharedInstance(name);
        SKIP_WITHOUT_SHARED(path);
        const std::string text = testsupport::readFile(path);
        auto original = load(text);
        Simplified s = simplify(*original);
        ASSERT_FALSE(s.refuted) << name;
        CFormula f(7);
        ASSERT_TRUE(f.initFormula(s.problem));
        bool solved = false;
        for (int t = 0; t < 100 && !solved; ++t) solved = f.startGSAT(1, 100000, -1, PROB_SAT);
        ASSERT_TRUE(solved) << name;
        PodVector<bool> full(f.nVars);
        for (uint32_t v = 0; v < f.nVars; ++v) full[v] = f.fVars[v];
        s.restore(full.data());
        std::vector<bool> restored(full.begin(), full.end());
        EXPECT_TRUE(testsupport::satisfies(testsupport::readCnf(text), restored)) << name;
    }
}

// Given the shared problem, a small reduction searches the original: only
// pure literals, few clauses removed, no literal dropped. Every satisfying
// assignment of the original, restored, still satisfies it; any unit, dropped
// literal or larger share of removed clauses rebuilds the problem.
TEST(Simplify, SmallReductionKeepsTheOriginalProblem) {
    // Over each of four triples of 1..6, the seven sign patterns that all true
    // satisfies (both signs of every variable), and {7, 1} where 7 is pure.
    std::string many = "p cnf 7 29\n";
    const int triples[4][3] = {{1, 2, 3}, {4, 5, 6}, {1, 3, 5}, {2, 4, 6}};
    for (const int* t : triples)
        for (int signs = 1; signs < 8; ++signs)
            for (int k = 0; k < 3; ++k)
                many += std::to_string((signs >> k) & 1 ? t[k] : -t[k]) + (k < 2 ? " " : " 0\n");
    many += "7 1 0\n";
    struct Case {
        const char* what;
        std::string text;
        bool kept;
    } cases[] = {
        {"one pure literal, 1 clause of 26", many, true},
        {"a unit", many.substr(0, many.size() - 6) + "7 0\n", false},
        {"a pure literal removing 1 clause of 2", "p cnf 3 2\n3 1 0\n1 -2 0\n", false},
        {"a repeated literal", "p cnf 2 2\n1 1 2 0\n-1 -2 0\n", false},
    };
    for (const Case& c : cases) {
        auto original = load(c.text);
        Simplified s = simplify(original);
        ASSERT_FALSE(s.refuted) << c.what;
        EXPECT_EQ(s.problem == original, c.kept) << c.what;
        const SimplifyStats byRef = simplify(*original).stats;
        EXPECT_EQ(s.stats.pureVariables, byRef.pureVariables) << c.what;
        EXPECT_EQ(s.stats.clausesRemoved, byRef.clausesRemoved) << c.what;
        if (!c.kept) continue;
        // Every assignment of the original that satisfies it, restored.
        const ClauseList clauses = testsupport::readCnf(c.text);
        const uint32_t n = original->nVars;
        for (uint32_t bits = 0; bits < (1u << (n - 1)); ++bits) {
            std::vector<bool> a(n, false);
            for (uint32_t v = 1; v < n; ++v) a[v] = (bits >> (v - 1)) & 1;
            if (!testsupport::satisfies(clauses, a)) continue;
            PodVector<bool> full(n);
            for (uint32_t v = 0; v < n; ++v) full[v] = a[v];
            s.restore(full.data());
            std::vector<bool> restored(full.begin(), full.end());
            EXPECT_TRUE(testsupport::satisfies(clauses, restored)) << c.what << " " << bits;
        }
    }
}

// Nothing left to search: the first fill satisfies the empty reduced problem,
// and the fixed values alone satisfy the original.
TEST(Simplify, FullyFixedFormulaIsSolvedWithoutAFlip) {
    const std::string text = "p cnf 3 3\n1 0\n-1 2 0\n-2 3 -1 0\n";
    Simplified s = simplify(*load(text));
    ASSERT_FALSE(s.refuted);
    ASSERT_EQ(s.problem->nbClausesRead(), 0u);
    CFormula f(3);
    ASSERT_TRUE(f.initFormula(s.problem));
    EXPECT_TRUE(f.startGSAT(1, 100, ZEROS_FILL, PROB_SAT));
    EXPECT_EQ(f.getNbFlips(), 0u);
    PodVector<bool> full(f.nVars);
    s.restore(full.data());
    EXPECT_TRUE(testsupport::satisfies(testsupport::readCnf(text),
                                       std::vector<bool>(full.begin(), full.end())));
}

TEST(Simplify, AgreesWithEnumerationOnRandomFormulas) {
    std::mt19937 rng(1220);
    testsupport::RandomCnfShape shape;
    shape.emptyRate = 0;  // the test support's reader does not see empty clause lines
    shape.maxVars = 10;
    shape.maxLength = 3;
    int refutations = 0, reductions = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string text = testsupport::randomCnf(rng, shape);
        int n = 0;
        const ClauseList clauses = testsupport::readCnf(text, &n);
        std::vector<bool> witness;
        const bool satisfiable = bruteForce(clauses, n, witness);
        Simplified s = simplify(*load(text));
        if (s.refuted) {
            ++refutations;
            ASSERT_FALSE(satisfiable) << text;
            continue;
        }
        const ClauseList reduced = clausesOf(*s.problem);
        reductions += s.stats.clausesRemoved + s.stats.literalsRemoved != 0;
        // Fixed variables occur nowhere in the reduced problem.
        for (const std::vector<int>& clause : reduced)
            for (int l : clause) ASSERT_EQ(s.fixed[static_cast<size_t>(l < 0 ? -l : l)], 0) << text;
        std::vector<bool> reducedWitness;
        ASSERT_EQ(bruteForce(reduced, n, reducedWitness), satisfiable) << text;
        if (!satisfiable) continue;
        PodVector<bool> full(static_cast<size_t>(n) + 1);
        for (int v = 0; v <= n; ++v)
            full[static_cast<size_t>(v)] = reducedWitness[static_cast<size_t>(v)];
        s.restore(full.data());
        ASSERT_TRUE(testsupport::satisfies(clauses, std::vector<bool>(full.begin(), full.end())))
            << text;
    }
    // The formulas exercise both outcomes.
    EXPECT_GT(refutations, 50);
    EXPECT_GT(reductions, 500);
}

// The reduced problem's derived data are those the reader computes for the
// same clauses.
TEST(Simplify, BuiltProblemMatchesTheReader) {
    std::mt19937 rng(77);
    testsupport::RandomCnfShape shape;
    shape.repeatRate = 0;
    shape.tautologyRate = 0;
    shape.emptyRate = 0;
    shape.missingRate = 0;
    shape.minVars = 10;
    shape.maxVars = 40;
    shape.maxLength = 4;
    int compared = 0;
    for (int round = 0; round < 600; ++round) {
        const std::string text = testsupport::randomCnf(rng, shape);
        auto read = load(text);
        bool special = false;  // a drawn v and -v, or a drawn repeat, all the same
        for (uint32_t c = 0; c < read->nbClausesRead(); ++c) special |= read->fSpecial.test(c);
        if (special) continue;
        ++compared;
        Formulae copy;
        for (uint32_t c = 0; c < read->nbClausesRead(); ++c) {
            for (Literal l : read->cFormula[c]) copy.addLiteral(l);
            copy.endClause();
        }
        auto built = problemFromClauses(read->nVars, std::move(copy), read->hasEndLine);
        ASSERT_EQ(built->maxClauseLength, read->maxClauseLength) << text;
        ASSERT_EQ(built->maxVarOccurrences, read->maxVarOccurrences) << text;
        ASSERT_EQ(built->fStats.nPosLits, read->fStats.nPosLits) << text;
        ASSERT_EQ(built->fStats.nLits, read->fStats.nLits) << text;
        ASSERT_EQ(built->varMap.entries.size(), read->varMap.entries.size()) << text;
        for (size_t i = 0; i < read->varMap.entries.size(); ++i)
            ASSERT_EQ(built->varMap.entries[i], read->varMap.entries[i]) << text;
        for (size_t i = 0; i < read->varMap.offsets.size(); ++i)
            ASSERT_EQ(built->varMap.offsets[i], read->varMap.offsets[i]) << text;
        for (uint32_t v = 1; v < read->nVars; ++v) {
            ASSERT_EQ(built->nLit[v], read->nLit[v]) << text;
            const float a = built->fPortions[v], b = read->fPortions[v];
            ASSERT_TRUE(a == b || (a != a && b != b)) << text;
        }
    }
    EXPECT_GT(compared, 100);
}

TEST(Simplify, CompactTextRenumbersTheVariablesLeft) {
    auto original = load("p cnf 5 3\n-2 0\n1 2 5 0\n-1 -5 0\n");
    Simplified s = simplify(*original);
    ASSERT_FALSE(s.refuted);
    EXPECT_EQ(toDimacs(*s.problem, false), "p cnf 5 2\n1 5 0\n-1 -5 0\n");
    EXPECT_EQ(toDimacs(*s.problem, true), "p cnf 2 2\n1 2 0\n-1 -2 0\n");
}

}  // namespace
