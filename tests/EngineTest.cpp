// The engine's C++ interface, as gsat uses it: the seed rule, a run as worker
// 0 of a solve with its seed (from several threads at once), the improvement
// hook, and a time limit counted from a given start.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using gsatlib::Engine;

// Worker i of seed S is worker 0 of seed S + i; over one period of the
// minimal-standard engine (2^31 - 2 states) every seed + i has a state of
// its own, and below it the engine seed is seed + i + 1 (gsat's seeds).
TEST(EngineSeeds, OneRuleForEveryWorker) {
    using gsatlib::engineSeed;
    const uint64_t period = (uint64_t{1} << 31) - 2;
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{77}, uint64_t{4294967295}})
        for (uint64_t i : {0u, 1u, 5u, 4095u})
            EXPECT_EQ(engineSeed(seed, i), engineSeed(seed + i, 0));
    EXPECT_EQ(engineSeed(0, 0), 1u);
    EXPECT_EQ(engineSeed(0, 1), 2u);
    EXPECT_EQ(engineSeed(period - 1, 0), period);  // the last state
    EXPECT_EQ(engineSeed(period, 0), 1u);          // the next period
    EXPECT_NE(engineSeed(0, 0), engineSeed(1, 0));
}

bool loaded(Engine& e, const char* file) {
    return e.loadFile(testsupport::sharedInstance(file));
}

// A run is the search of worker 0 of a solve with its seed and
// configuration, whichever thread makes it.
TEST(Engine, ARunIsWorkerZeroOfASolveWithItsSeed) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("ii8a1.cnf"));
    for (const char* strategy : {"probsat", "ccswt-best", "novelty+"}) {
        std::vector<uint64_t> solved(4);
        std::vector<std::vector<bool>> models(4);
        for (uint32_t seed = 0; seed < 4; ++seed) {
            Engine e;
            ASSERT_TRUE(loaded(e, "ii8a1.cnf"));
            ASSERT_TRUE(e.setStrategy(strategy));
            ASSERT_TRUE(e.setSeed(seed));
            ASSERT_EQ(e.solve(), gsatlib::SATISFIABLE) << e.lastError();
            solved[seed] = e.stats().flips;
            models[seed] = e.model();
        }
        Engine e;
        ASSERT_TRUE(loaded(e, "ii8a1.cnf"));
        ASSERT_TRUE(e.setStrategy(strategy));
        ASSERT_EQ(e.prepare(), gsatlib::UNKNOWN);
        ASSERT_EQ(e.candidates().size(), 1u);
        EXPECT_EQ(e.candidates()[0].name, strategy);
        std::vector<gsatlib::RunResult> runs(4);
        std::vector<std::thread> threads;
        for (uint32_t seed = 0; seed < 4; ++seed)
            threads.emplace_back([&, seed] { runs[seed] = e.run(0, seed, {}); });
        for (std::thread& t : threads) t.join();
        for (uint32_t seed = 0; seed < 4; ++seed) {
            EXPECT_EQ(runs[seed].error, "");
            EXPECT_TRUE(runs[seed].solved);
            EXPECT_EQ(runs[seed].flips, solved[seed]) << strategy << " seed " << seed;
            EXPECT_EQ(runs[seed].model, models[seed]) << strategy << " seed " << seed;
        }
    }
}

// The strategy's names in any case, reported under their own spelling; a
// refused one is named, with every name the strategy takes, and leaves the
// strategy as it was.
TEST(Engine, StrategyNamesInAnyCase) {
    // No unit clause, no pure literal: simplification leaves it to the search.
    const std::string formula = "p cnf 3 4\n1 2 0\n-1 -2 0\n2 3 0\n-2 -3 0\n";
    struct Case {
        const char* names;
        std::vector<std::string> candidates;  // empty: refused
        const char* refusal;                  // the message's start, when refused
    } cases[] = {
        {"ProbSAT", {"probsat"}, nullptr},
        {"PROBSAT-Best,Walksat-SKC", {"probsat-best", "walksat-skc"}, nullptr},
        {"7,Novelty+,MIXED", {"probsat", "novelty+", "mixed"}, nullptr},
        {"CCSWT-oldest", {"ccswt-oldest"}, nullptr},
        {"annealing", {}, "strategy: unknown 'annealing': expected auto, or names"},
        {"Skc,anneal", {}, "strategy: unknown 'anneal' in 'Skc,anneal': expected auto, or names"},
        {"skc,", {}, "strategy: an empty name in 'skc,': expected auto, or names"},
        {"prob sat", {}, "strategy: unknown 'prob sat': expected auto, or names"},
    };
    for (const Case& c : cases) {
        Engine e;
        ASSERT_TRUE(e.loadText(formula.data(), formula.size()));
        ASSERT_TRUE(e.setThreads(3));
        ASSERT_TRUE(e.setStrategy("walksatlm"));
        EXPECT_EQ(e.setStrategy(c.names), c.refusal == nullptr) << c.names;
        ASSERT_EQ(e.prepare(), gsatlib::UNKNOWN) << c.names << ": " << e.lastError();
        std::vector<std::string> names;
        for (const gsatlib::ConfigurationText& t : e.candidates()) names.push_back(t.name);
        if (c.refusal == nullptr) {
            EXPECT_EQ(names, c.candidates) << c.names;
            continue;
        }
        EXPECT_EQ(names, std::vector<std::string>{"walksatlm"}) << c.names << ": changed";
        e.setStrategy(c.names);
        const std::string& m = e.lastError();
        EXPECT_EQ(m.rfind(c.refusal, 0), 0u) << m;
        // Every row of the table and every heuristic is listed, whole.
        auto listed = [&m](const std::string& name) {
            for (const char* before : {" ", "("})
                for (const char* after : {",", ")"})
                    if (m.find(before + name + after) != std::string::npos) return true;
            return false;
        };
        for (const std::string& name : gsatlib::configurationNames())
            EXPECT_TRUE(listed(name)) << name << " in " << m;
        for (const std::string& name : gsatlib::heuristicNames())
            EXPECT_TRUE(listed(name)) << name << " in " << m;
        EXPECT_TRUE(listed("mixed")) << m;
    }
    // "auto" in any case: the chooser's rows again.
    Engine automatic, upper;
    for (Engine* e : {&automatic, &upper}) {
        ASSERT_TRUE(e->loadText(formula.data(), formula.size()));
        ASSERT_TRUE(e->setThreads(4));
        ASSERT_TRUE(e->setStrategy(e == &upper ? "AUTO" : "auto"));
        ASSERT_EQ(e->prepare(), gsatlib::UNKNOWN);
    }
    ASSERT_EQ(upper.candidates().size(), automatic.candidates().size());
    for (size_t i = 0; i < upper.candidates().size(); ++i)
        EXPECT_EQ(upper.candidates()[i].name, automatic.candidates()[i].name);
}

// The plan names each worker's configuration and seed, the chooser's rows
// in turn.
TEST(Engine, ThePlanGivesEveryWorkerItsConfigurationAndSeed) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    Engine e;
    ASSERT_TRUE(loaded(e, "uf20-01.cnf"));
    ASSERT_TRUE(e.setThreads(6));
    ASSERT_TRUE(e.setSeed(40));
    ASSERT_TRUE(e.setStrategy("skc,probsat-best"));
    ASSERT_TRUE(e.setOption("noise", 0.25));
    ASSERT_EQ(e.prepare(), gsatlib::UNKNOWN);
    const std::vector<gsatlib::WorkerPlan>& plan = e.plan();
    ASSERT_EQ(plan.size(), 6u);
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].seed, 40 + i);
        EXPECT_EQ(plan[i].configuration.name, i % 2 == 0 ? "skc" : "probsat-best");
    }
    EXPECT_EQ(plan[0].configuration.description,
              "heuristic 8 (walksat-skc), noise 0.250, one long try");
    EXPECT_EQ(plan[1].configuration.description,
              "heuristic 7 (probsat), cb by clause length, eps 0.900, tries of 200000 flips from "
              "the best assignment");
    ASSERT_EQ(e.candidates().size(), 2u);
    ASSERT_EQ(e.search(), gsatlib::SATISFIABLE);
    EXPECT_EQ(e.stats().winnerConfiguration,
              plan[static_cast<size_t>(e.stats().winner)].configuration.name);
}

// Every improvement has fewer false clauses than the one before, one call at
// a time whatever the workers; a solve ends with 0.
TEST(Engine, ImprovementsFallUntilTheWinner) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("ii8a1.cnf"));
    for (int threads : {1, 3}) {
        Engine e;
        ASSERT_TRUE(loaded(e, "ii8a1.cnf"));
        ASSERT_TRUE(e.setThreads(threads));
        ASSERT_TRUE(e.setStrategy("probsat"));
        ASSERT_TRUE(e.setOption("try-flips", 30));  // tries end often: polls after each
        std::vector<uint32_t> seen;
        std::atomic<int> inside{0};
        gsatlib::SearchHooks hooks;
        hooks.improvement = [&](const gsatlib::Improvement& i) {
            EXPECT_EQ(inside.fetch_add(1), 0);
            seen.push_back(i.falseClauses);
            EXPECT_GE(i.worker, 0);
            EXPECT_LT(i.worker, threads);
            inside.fetch_sub(1);
        };
        ASSERT_EQ(e.solve(hooks), gsatlib::SATISFIABLE);
        // One worker with seed 0 improves several times before it wins.
        if (threads == 1) {
            EXPECT_GT(seen.size(), 1u);
        }
        ASSERT_FALSE(seen.empty());
        for (size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k], seen[k - 1]);
        EXPECT_EQ(seen.back(), 0u);
        EXPECT_EQ(e.stats().fewestFalse, 0u);
    }
}

// A formula whose first evaluation is polled several times: the polls that
// land inside it must not publish the partial count as the fewest false
// clauses (it read 0 beside an unsolved run), for one worker and several.
TEST(Engine, AnUnsolvedRunNeverReportsNoFalseClauses) {
    std::mt19937 draw(7);
    const int32_t vars = 20000;
    for (int threads : {1, 3}) {
        Engine e;
        std::uniform_int_distribution<int32_t> var(1, vars);
        for (int c = 0; c < 4 * vars + vars / 5; ++c) {
            for (int k = 0; k < 3; ++k) e.add((draw() & 1) != 0 ? var(draw) : -var(draw));
            e.add(0);
        }
        ASSERT_TRUE(e.setThreads(threads));
        ASSERT_TRUE(e.setFlipLimit(1));
        ASSERT_EQ(e.solve(), gsatlib::UNKNOWN);
        EXPECT_NE(e.stats().fewestFalse, 0u) << threads << " threads";
        EXPECT_NE(e.stats().fewestFalse, UINT32_MAX) << threads << " threads";
    }
}

// A limit counted from a start already past it leaves no search.
TEST(Engine, TheTimeLimitCountsFromTheGivenStart) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    Engine e;
    ASSERT_TRUE(loaded(e, "uuf50-01.cnf"));
    ASSERT_TRUE(e.setTimeLimit(5));
    e.countTimeFrom(gsatlib::Clock::now() - std::chrono::seconds(6));
    EXPECT_EQ(e.solve(), gsatlib::UNKNOWN);
    EXPECT_EQ(e.stats().flips, 0u);
    ASSERT_TRUE(e.setTimeLimit(0.05));
    e.countTimeFrom(gsatlib::Clock::now());
    EXPECT_EQ(e.solve(), gsatlib::UNKNOWN);
    EXPECT_GT(e.stats().flips, 0u);
}

}  // namespace

namespace {

// Soft clauses added beside hard ones (added and loaded as CNF) and the
// assumptions of one solve: the cheapest model, its cost, and the refusals.
TEST(EngineWeighted, SoftClausesBesideHardOnes) {
    Engine e;
    ASSERT_TRUE(e.setThreads(2));
    ASSERT_TRUE(e.setTimeLimit(30));  // the proofs end each solve long before
    const std::string cnf = "p cnf 3 1\n1 2 0\n";
    ASSERT_TRUE(e.loadText(cnf.data(), cnf.size()));
    for (int32_t lit : {-3, -1, 0}) e.add(lit);  // hard: -3 or -1
    const int32_t s1[] = {-1}, s2[] = {-2}, s3[] = {3};
    ASSERT_TRUE(e.addSoft(5, s1, 1));
    ASSERT_TRUE(e.addSoft(3, s2, 1));
    ASSERT_TRUE(e.addSoft(9223372036854775807u, s3, 1));
    EXPECT_TRUE(e.weighted());
    EXPECT_FALSE(e.addSoft(0, s1, 1));
    const int32_t bad[] = {INT32_MIN};
    EXPECT_FALSE(e.addSoft(1, bad, 1));
    EXPECT_NE(e.lastError().find("is not a literal"), std::string::npos);
    EXPECT_EQ(e.prepare(), gsatlib::ERROR);  // a weighted formula is solved for its cost

    // 2 true and 3 true (1 false): only the soft -2 is false.
    EXPECT_EQ(e.solveWeighted(), gsatlib::OPTIMUM);
    EXPECT_EQ(e.cost(), "3");
    EXPECT_EQ(e.val(1), -1);
    EXPECT_EQ(e.val(2), 2);
    EXPECT_EQ(e.val(3), 3);

    // Assumed -3 for one solve: 1 or 2, and -3 costs the weight of the unit 3.
    e.assume(-3);
    EXPECT_EQ(e.solveWeighted(), gsatlib::OPTIMUM);
    EXPECT_EQ(e.cost(), "9223372036854775810");
    EXPECT_EQ(e.solveWeighted(), gsatlib::OPTIMUM);
    EXPECT_EQ(e.cost(), "3");

    // Hard clauses that contradict the assumptions.
    e.assume(-1);
    e.assume(-2);
    EXPECT_EQ(e.solveWeighted(), gsatlib::UNSATISFIABLE);
    EXPECT_EQ(e.cost(), "");
}

}  // namespace
