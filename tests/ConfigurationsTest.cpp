// The portfolio's configuration table, the rule that picks from it, the
// tries of a configuration (the best assignment kept across them, restarts from it,
// the stop between tries), and the lazily kept best assignment itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CFormulaTestAccess.h"
#include "Configurations.h"
#include "RandomCnf.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

// Every row sets a heuristic outside the drawn mix, and only values its
// knobs take.
TEST(ConfigurationTable, RowsAreNamedOnceAndSelectAnOptInHeuristic) {
    std::set<std::string> names;
    for (const Configuration& c : configurationTable()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        SearchKnobs k = SearchKnobs::engineDefaults();
        applyConfiguration(c, k);
        EXPECT_GE(k.heuristic(), PROB_SAT) << c.name;
        EXPECT_LE(k.heuristic(), kLastHeuristic) << c.name;
        EXPECT_GT(k.tryFlips(), 0) << c.name;
        for (const KnobSetting& s : c.settings)
            EXPECT_TRUE(inRange(knobRow(s.knob), s.value)) << c.name << " " << knobRow(s.knob).name;
        EXPECT_EQ(findConfiguration(c.name), &c);
    }
    EXPECT_EQ(findConfiguration("no such row"), nullptr);
}

// A row over values set first replaces only the knobs it names.
TEST(ConfigurationTable, ARowIsAnOverlay) {
    SearchKnobs k = SearchKnobs::engineDefaults();
    k.set(NOISE, 0.25);
    k.set(TRY_FLIPS, 7);
    applyConfiguration(*findConfiguration("ccswt-oldest"), k);
    EXPECT_EQ(k.heuristic(), CC_SWT);
    EXPECT_TRUE(k.on(OLDEST_WALK));
    EXPECT_EQ(k.value(NOISE), 0.25);
    EXPECT_EQ(k.tryFlips(), 7);
    EXPECT_EQ(k.value(SWT_THRESHOLD), knobRow(SWT_THRESHOLD).byDefault);
}

FormulaShape shapeOfText(const std::string& text) {
    return shapeOf(*formulaFromText(text, 1)->problem);
}

TEST(ConfigurationChooser, ShapeCountsWhatOccurs) {
    // Variable 4 occurs nowhere; the repeated literal counts once.
    FormulaShape s = shapeOfText("p cnf 5 3\n1 2 3 0\n-1 -2 0\n5 5 1 2 0\n");
    EXPECT_EQ(s.nVars, 4u);
    EXPECT_EQ(s.nClauses, 3u);
    EXPECT_EQ(s.minLength, 2u);
    EXPECT_EQ(s.maxLength, 3u);
    EXPECT_DOUBLE_EQ(s.meanLength, 8.0 / 3);
    EXPECT_DOUBLE_EQ(s.ratio, 3.0 / 4);
}

TEST(ConfigurationChooser, PicksByClauseLengthsAndSpreadsOverTheWorkers) {
    auto uniform = [](uint32_t k) {
        FormulaShape s;
        s.nVars = 100;
        s.nClauses = 400;
        s.minLength = s.maxLength = k;
        s.meanLength = k;
        s.ratio = 4;
        return s;
    };
    FormulaShape large3Sat = uniform(3);
    large3Sat.nVars = 400;
    large3Sat.nClauses = 1700;
    FormulaShape mixed = uniform(3);
    mixed.minLength = 2;
    mixed.maxLength = 9;
    FormulaShape mixedShort = mixed;
    mixedShort.maxLength = 3;
    mixedShort.meanLength = 2.1;
    FormulaShape mixedTernary = mixedShort;
    mixedTernary.meanLength = 2.9;
    struct Case {
        const char* what;
        FormulaShape shape;
        unsigned workers;
        std::vector<std::string> order;     // the rows, strongest first
        std::vector<std::string> expected;  // worker i's row
    } cases[] = {
        {"3-SAT, one worker",
         large3Sat,
         1,
         {"probsat", "novelty+", "skc", "walksatlm"},
         {"probsat"}},
        {"3-SAT: the first row on every worker",
         large3Sat,
         4,
         {"probsat", "novelty+", "skc", "walksatlm"},
         {"probsat", "probsat", "probsat", "probsat"}},
        {"3-SAT below 400 variables",
         uniform(3),
         2,
         {"novelty+", "probsat", "skc", "walksatlm"},
         {"novelty+", "novelty+"}},
        {"5-SAT",
         uniform(5),
         3,
         {"walksatlm", "probsat", "skc", "novelty+"},
         {"walksatlm", "walksatlm", "walksatlm"}},
        {"4-SAT", uniform(4), 1, {"walksatlm", "probsat", "skc", "novelty+"}, {"walksatlm"}},
        {"7-SAT: probSAT on worker 0, WalkSATlm on the others",
         uniform(7),
         6,
         {"probsat", "walksatlm", "novelty+", "skc"},
         {"probsat", "walksatlm", "walksatlm", "walksatlm", "walksatlm", "walksatlm"}},
        {"mixed lengths, long clauses: the rows in turn",
         mixed,
         3,
         {"ccswt-restart", "ccswt-oldest", "probsat-restart", "novelty+"},
         {"ccswt-restart", "ccswt-oldest", "probsat-restart"}},
        {"mixed lengths up to 3, mostly binary: repeated past the end",
         mixedShort,
         5,
         {"novelty+-fixed", "ccswt-restart", "probsat-best", "walksatlm"},
         {"novelty+-fixed", "ccswt-restart", "probsat-best", "walksatlm", "novelty+-fixed"}},
        {"mixed lengths up to 3, mostly ternary: the first row on every worker",
         mixedTernary,
         3,
         {"ccswt-restart", "novelty+", "probsat-best", "ccswt-oldest"},
         {"ccswt-restart", "ccswt-restart", "ccswt-restart"}},
        {"2-SAT counts as mixed",
         uniform(2),
         2,
         {"novelty+-fixed", "ccswt-restart", "probsat-best", "walksatlm"},
         {"novelty+-fixed", "ccswt-restart"}},
        {"no worker", uniform(3), 0, {"novelty+", "probsat", "skc", "walksatlm"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> order, names;
        for (const Configuration* conf : configurationOrder(c.shape)) order.push_back(conf->name);
        for (const Configuration* conf : chooseConfigurations(c.shape, c.workers))
            names.push_back(conf->name);
        EXPECT_EQ(order, c.order) << c.what;
        EXPECT_EQ(names, c.expected) << c.what;
    }
}

// Every row solves small satisfiable formulas, checked by the test support.
TEST(ConfiguredSearch, EveryRowSolvesSmallFormulas) {
    for (const char* name : {"uf20-01.cnf", "ii8a1.cnf"}) {
        const std::string path = testsupport::sharedInstance(name);
        SKIP_WITHOUT_SHARED(path);
        const std::string text = testsupport::readFile(path);
        const testsupport::ClauseList clauses = testsupport::readCnf(text);
        for (const Configuration& c : configurationTable()) {
            SearchKnobs k = SearchKnobs::engineDefaults();
            applyConfiguration(c, k);
            k.set(TRY_FLIPS, std::min(k.tryFlips(), 2000));  // restarts happen too
            auto f = formulaFromText(text, 2027);
            f->setUnorderedFalseClauses(true);
            int calls = 0;
            f->setStopPoll({[](void* n) { return ++*static_cast<int*>(n) > 100000; }, &calls});
            ASSERT_TRUE(searchWith(k, *f)) << name << " " << c.name;
            EXPECT_EQ(f->fewestFalse(), 0u);
            std::vector<bool> assignment(f->fVars.begin(), f->fVars.end());
            EXPECT_TRUE(testsupport::satisfies(clauses, assignment)) << name << " " << c.name;
        }
    }
}

TEST(ConfiguredSearch, StopsBetweenShortTries) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    const std::string text = testsupport::readFile(testsupport::sharedInstance("uuf50-01.cnf"));
    for (int heuristic : {PROB_SAT, CC_SWT}) {
        auto f = formulaFromText(text, 5);
        SearchKnobs k = SearchKnobs::engineDefaults();
        k.set(HEURISTIC, heuristic);
        k.set(TRY_FLIPS, 100);
        int calls = 0;
        f->setStopPoll({[](void* n) { return ++*static_cast<int*>(n) >= 3; }, &calls});
        EXPECT_FALSE(searchWith(k, *f));
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(f->getNbIterations(), 3u);  // two tries asked on, the third stopped
        EXPECT_GT(f->fewestFalse(), 0u);      // unsatisfiable
    }
}

// A stop poll that asks to stop at its `stopAt`-th call and notes the flips
// made at each call.
struct PollRecorder {
    const CFormula* formula = nullptr;
    int stopAt = 0;
    std::vector<uint64_t> flipsAtCall;
    static bool ask(void* self) {
        PollRecorder& r = *static_cast<PollRecorder*>(self);
        r.flipsAtCall.push_back(r.formula->getNbFlips());
        return static_cast<int>(r.flipsAtCall.size()) >= r.stopAt;
    }
};

// Ternary and shorter clauses, unsatisfiable at this ratio and never solved
// by the few flips the tests let the search make.
std::string largeFormula(uint32_t seed, int vars, int clauses) {
    std::mt19937 rng(seed);
    testsupport::RandomCnfShape shape;
    shape.minVars = shape.maxVars = vars;
    shape.minClauses = shape.maxClauses = clauses;
    shape.maxLength = 3;
    shape.emptyRate = shape.tautologyRate = shape.missingRate = 0;
    shape.endLine = false;
    return testsupport::randomCnf(rng, shape);
}

// The start of a try on a large formula (the evaluation, configuration
// checking's own start) is polled as it works: a stop asked at any of its
// first polls ends the try before its first flip, and the false-clause count
// is then unknown rather than a count of a half-made evaluation.
TEST(StopPolling, TheStartOfATryIsPolled) {
    const std::string text = largeFormula(11, 20000, 85000);
    const testsupport::ClauseList clauses = testsupport::readCnf(text);
    const struct {
        int heuristic;
        int stopAt;
    } cases[] = {{PROB_SAT, 1},     {PROB_SAT, 3}, {WALK_SAT, 2}, {RND_DIST, 1},
                 {NOVELTY_PLUS, 2}, {CC_SWT, 1},   {CC_SWT, 10}};
    for (const auto& c : cases) {
        auto f = formulaFromText(text, 3);
        PollRecorder r{f.get(), c.stopAt, {}};
        f->setStopPoll({&PollRecorder::ask, &r});
        EXPECT_FALSE(f->startGSAT(1, 1000000, UNIFORM_FILL, c.heuristic)) << c.heuristic;
        EXPECT_TRUE(f->wasStopped()) << c.heuristic;
        EXPECT_EQ(static_cast<int>(r.flipsAtCall.size()), c.stopAt) << c.heuristic;
        EXPECT_EQ(f->getNbFlips(), 0u) << c.heuristic << " stopped at poll " << c.stopAt;
        if (c.stopAt <= 3) {  // within the evaluation
            EXPECT_EQ(f->nbFalseClauses(), UINT32_MAX) << c.heuristic;
        } else {  // within configuration checking's start: the evaluation stands
            uint32_t falseCount = 0;
            for (const std::vector<int>& clause : clauses) {
                bool isTrue = false;
                for (int l : clause)
                    isTrue |= f->fVars[static_cast<uint32_t>(std::abs(l))] == (l > 0);
                falseCount += !isTrue;
            }
            EXPECT_EQ(f->nbFalseClauses(), falseCount) << c.heuristic;
        }
    }
}

// A choice that scans every variable costs that much work: polls come a
// few flips apart instead of after a fixed count, and the last poll stops
// the try at once.
TEST(StopPolling, ScanningChoicesArePolledEveryFewFlips) {
    const int vars = 5000;
    const std::string text = largeFormula(12, vars, 21000);
    for (int heuristic : {RND_DIST, RND_GREEDY}) {
        auto f = formulaFromText(text, 4);
        PollRecorder r{f.get(), 12, {}};
        f->setStopPoll({&PollRecorder::ask, &r});
        EXPECT_FALSE(f->startGSAT(1, 1000000, UNIFORM_FILL, heuristic));
        ASSERT_EQ(r.flipsAtCall.size(), 12u) << heuristic;
        for (size_t i = 1; i < r.flipsAtCall.size(); ++i) {
            EXPECT_GT(r.flipsAtCall[i], r.flipsAtCall[i - 1]) << heuristic << " poll " << i;
            EXPECT_LE(r.flipsAtCall[i] - r.flipsAtCall[i - 1],
                      static_cast<uint64_t>(WorkPacer::kBudget / (2 * vars) + 1))
                << heuristic << " poll " << i;
        }
        EXPECT_EQ(f->getNbFlips(), r.flipsAtCall.back()) << heuristic;
    }
}

// Fill -1 draws a method per try while the best is kept: a fresh fill,
// never the last try's assignment left in place.
TEST(ConfiguredSearch, FillMinusOneDrawsAMethodPerTry) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    const std::string text = testsupport::readFile(testsupport::sharedInstance("uuf50-01.cnf"));
    auto f = formulaFromText(text, 4);
    f->setKeepBest(true);
    std::set<unsigned> methods;
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(f->startGSAT(1, 0, -1, PROB_SAT));
        methods.insert(f->getHeuristicFill());
    }
    EXPECT_EQ(*methods.begin(), 2u);
    EXPECT_EQ(*methods.rbegin(), 5u);
    EXPECT_EQ(methods.size(), 4u);
}

TEST(ConfiguredSearch, RestartFromBestStartsWhereTheFewestFalseClausesWere) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    const std::string text = testsupport::readFile(testsupport::sharedInstance("uuf50-01.cnf"));
    for (int heuristic : {WALK_SAT_SKC, NOVELTY_PLUS, CC_SWT}) {
        auto f = formulaFromText(text, 11);
        f->setRestartFromBest(true);
        EXPECT_FALSE(f->startGSAT(1, 500, UNIFORM_FILL, heuristic));
        const uint32_t fewest = f->fewestFalse();
        // A try without flips from the best: its fill count is the best's.
        EXPECT_FALSE(f->startGSAT(1, 0, UNIFORM_FILL, heuristic));
        EXPECT_EQ(f->getNbSatisfiedClausesFill(), f->problem->nbClausesRead() - fewest)
            << heuristic;
        int count;
        f->evalFormula(count);
        EXPECT_EQ(static_cast<uint32_t>(count), f->problem->nbClausesRead() - fewest);
    }
}

// The lazily kept copy against a recount after every flip, with trails
// short and long (beyond a quarter of the variables), over several tries.
TEST(BestAssignmentTracking, CopyHoldsTheFewestFalseClausesSeen) {
    std::mt19937 rng(99);
    testsupport::RandomCnfShape shape;
    shape.minVars = 4;
    shape.maxVars = 60;
    shape.maxClauses = 120;
    for (int round = 0; round < 100; ++round) {
        const std::string text = testsupport::randomCnf(rng, shape);
        const testsupport::ClauseList clauses = testsupport::readCnf(text);
        auto f = formulaFromText(text, 1);
        const uint32_t n = f->nVars;
        auto falseCount = [&](const bool* a) {
            uint32_t k = 0;
            for (const std::vector<int>& cl : clauses) {
                bool sat = false;
                for (int l : cl) sat |= a[l < 0 ? -l : l] == (l > 0);
                k += !sat;
            }
            return k;
        };
        BestAssignment best;
        best.resize(n);
        uint32_t fewest = UINT32_MAX;
        for (int t = 0; t < 3; ++t) {
            f->arrayFiller->fillArray(UNIFORM_FILL);
            bool* a = f->fVars.data();
            best.startTry(a, falseCount(a));
            fewest = std::min(fewest, falseCount(a));
            const int flips = static_cast<int>(rng() % (4 * n + 40));
            for (int i = 0; i < flips; ++i) {
                const uint32_t v = 1 + static_cast<uint32_t>(rng() % (n - 1));
                a[v] = !a[v];
                best.flipped(v);
                const uint32_t k = falseCount(a);
                best.reached(a, k);
                fewest = std::min(fewest, k);
                ASSERT_EQ(best.fewestFalse(), fewest) << text;
                ASSERT_EQ(falseCount(best.assignment()), fewest) << text;
            }
        }
    }
}

}  // namespace
