// The C interface of include/gsat as a caller sees it, through the shared
// library: every model is checked against the clauses by the tests' own
// checker, never by the solver's.
#include <gsat/gsat.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using testsupport::ClauseList;

struct Handle {
    gsat* s = gsat_new();
    ~Handle() { gsat_delete(s); }
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

void addClauses(gsat* s, const ClauseList& clauses) {
    for (const std::vector<int>& clause : clauses) {
        for (int lit : clause) ipasir_add(s, lit);
        ipasir_add(s, 0);
    }
}

// The model as val reports it, after checking that every variable of a
// clause or assumption has a value (0, "don't care", only for the others).
std::vector<bool> modelOf(gsat* s, const ClauseList& clauses, int32_t vars) {
    std::vector<bool> model(static_cast<size_t>(vars) + 1, false);
    for (int32_t v = 1; v <= vars; ++v) {
        const int32_t value = ipasir_val(s, v);
        EXPECT_TRUE(value == v || value == -v || value == 0) << "variable " << v << ": " << value;
        EXPECT_EQ(ipasir_val(s, -v), value) << "variable " << v;  // the true one of v, -v
        model[static_cast<size_t>(v)] = value == v;
    }
    for (const std::vector<int>& clause : clauses)
        for (int lit : clause) EXPECT_NE(ipasir_val(s, lit), 0) << "literal " << lit;
    return model;
}

struct FormulaCase {
    const char* name;
    ClauseList clauses;
    std::vector<int32_t> assumptions;
    int expected;
    std::vector<int32_t> failed;  // the assumptions ipasir_failed names after a 20
};

std::string caseName(const testing::TestParamInfo<FormulaCase>& info) {
    return info.param.name;
}

// The refutations a local search can give: an empty clause, assumptions that
// contradict each other, and what unit propagation before the search shows.
// The formula without a refutation is searched until the flip limit.
const FormulaCase kFormulas[] = {
    {"satisfiable", {{1, 2}, {-1, 2}, {1, -2}}, {}, 10, {}},
    {"one_model_of_three_variables", {{1, 2, 3}, {-1}, {-2}, {3, -1, 3}}, {}, 10, {}},
    {"tautology_and_repeats", {{1, -1}, {2, 2, -3}, {3}, {-1, -1}}, {}, 10, {}},
    {"refuted_by_unit_propagation", {{1}, {-1, 2}, {-2}}, {}, 20, {}},
    {"unsatisfiable_without_a_refutation", {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}}, {}, 0, {}},
    {"empty_clause", {{1, 2}, {}, {-1}}, {}, 20, {}},
    {"no_clauses", {}, {}, 10, {}},
    {"variables_beyond_those_used", {{7}, {-7, 9}}, {}, 10, {}},
    {"assumption_fixes_a_value", {{1, 2}}, {-1}, 10, {}},
    {"assumption_on_a_new_variable", {{1, 2}}, {-5}, 10, {}},
    {"assumptions_that_contradict", {{1, 2}}, {3, -3}, 20, {3, -3}},
    {"assumptions_refuted_by_propagation", {{1, 2}, {3}}, {-1, -2}, 20, {-1, -2}},
    {"refuted_without_the_assumptions", {{1}, {-1}}, {2}, 20, {}},
};

class FormulaTable : public testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaTable, SolveAnswersAndEveryValueSatisfiesTheClauses) {
    const FormulaCase& c = GetParam();
    Handle h;
    ASSERT_EQ(gsat_set_flip_limit(h.s, 20000), 0);
    addClauses(h.s, c.clauses);
    for (int32_t a : c.assumptions) ipasir_assume(h.s, a);
    const int result = gsat_solve(h.s);
    ASSERT_EQ(result, c.expected) << gsat_last_error(h.s);
    EXPECT_STREQ(gsat_last_error(h.s), "");
    int32_t vars = 0;
    for (const auto& clause : c.clauses)
        for (int lit : clause) vars = std::max(vars, lit < 0 ? -lit : lit);
    for (int32_t a : c.assumptions) vars = std::max(vars, a < 0 ? -a : a);
    EXPECT_EQ(gsat_variables(h.s), vars);
    if (result == 10) {
        std::vector<bool> model = modelOf(h.s, c.clauses, vars);
        EXPECT_TRUE(testsupport::satisfies(c.clauses, model));
        for (int32_t a : c.assumptions) EXPECT_EQ(ipasir_val(h.s, a), a) << "assumption " << a;
        EXPECT_EQ(ipasir_val(h.s, vars + 1), 0);  // beyond every variable: don't care
    } else {
        EXPECT_EQ(ipasir_val(h.s, 1), 0);  // no model to ask
    }
    for (int32_t a : c.assumptions) {
        const bool named = std::find(c.failed.begin(), c.failed.end(), a) != c.failed.end();
        EXPECT_EQ(ipasir_failed(h.s, a), named ? 1 : 0) << a;
    }
    gsat_stats stats;
    ASSERT_EQ(gsat_get_stats(h.s, &stats), 0);
    EXPECT_EQ(stats.result, result);
    if (result == 0) {
        EXPECT_EQ(stats.flips, 20000u);  // the whole flip limit was used
    }
}

INSTANTIATE_TEST_SUITE_P(Library, FormulaTable, testing::ValuesIn(kFormulas), caseName);

TEST(Library, AssumptionsHoldForTheNextSolveOnly) {
    Handle h;
    gsat_set_flip_limit(h.s, 20000);
    addClauses(h.s, {{1, 2}});
    ipasir_assume(h.s, -1);
    ipasir_assume(h.s, -2);
    EXPECT_EQ(gsat_solve(h.s), 20);
    EXPECT_EQ(ipasir_failed(h.s, -1), 1);
    EXPECT_EQ(gsat_solve(h.s), 10);
    EXPECT_EQ(ipasir_failed(h.s, -1), 0);
    ipasir_assume(h.s, -2);
    ASSERT_EQ(gsat_solve(h.s), 10);
    EXPECT_EQ(ipasir_val(h.s, 1), 1);
    EXPECT_EQ(ipasir_val(h.s, 2), -2);
}

TEST(Library, ClausesAddedAfterASolveJoinTheFormula) {
    Handle h;
    addClauses(h.s, {{1, 2}});
    ASSERT_EQ(gsat_solve(h.s), 10);
    addClauses(h.s, {{-1}, {-2, 3}});
    EXPECT_EQ(ipasir_val(h.s, 1), 0);  // the model went with the new clauses
    ASSERT_EQ(gsat_solve(h.s), 10);
    EXPECT_EQ(ipasir_val(h.s, 1), -1);
    EXPECT_EQ(ipasir_val(h.s, 2), 2);
    EXPECT_EQ(ipasir_val(h.s, 3), 3);
    EXPECT_EQ(gsat_clauses(h.s), 3u);
}

// The same clauses loaded as text and added one by one make the same problem:
// one worker with one seed searches both alike.
TEST(Library, LoadedTextSolvesAsItsClausesAddedOneByOne) {
    const std::string path = testsupport::sharedInstance("uf20-01.cnf");
    SKIP_WITHOUT_SHARED(path);
    const ClauseList clauses = testsupport::readCnf(testsupport::readFile(path));
    std::string text = "p cnf 20 " + std::to_string(clauses.size()) + "\n";
    for (const std::vector<int>& clause : clauses) {
        for (int lit : clause) text += std::to_string(lit) + " ";
        text += "0\n";
    }
    Handle loaded, added, file;
    ASSERT_EQ(gsat_load_buffer(loaded.s, text.data(), text.size()), 0) << gsat_last_error(loaded.s);
    ASSERT_EQ(gsat_load_file(file.s, path.c_str()), 0) << gsat_last_error(file.s);
    addClauses(added.s, clauses);
    gsat_stats stats[3];
    int k = 0;
    for (gsat* s : {loaded.s, added.s, file.s}) {
        ASSERT_EQ(gsat_variables(s), 20);
        ASSERT_EQ(gsat_clauses(s), clauses.size());
        ASSERT_EQ(gsat_set_seed(s, 11), 0);
        ASSERT_EQ(gsat_set_strategy(s, "walksat-skc"), 0);
        ASSERT_EQ(gsat_solve(s), 10);
        EXPECT_TRUE(testsupport::satisfies(clauses, modelOf(s, clauses, 20)));
        gsat_get_stats(s, &stats[k++]);
    }
    EXPECT_EQ(stats[0].flips, stats[1].flips);
    EXPECT_EQ(stats[0].tries, stats[1].tries);
    for (int32_t v = 1; v <= 20; ++v) EXPECT_EQ(ipasir_val(loaded.s, v), ipasir_val(added.s, v));
}

TEST(Library, DeclaredVariablesExistWithoutClauses) {
    Handle h;
    const char text[] = "p cnf 6 2\n1 -2 0\n2 0\n";
    ASSERT_EQ(gsat_load_buffer(h.s, text, sizeof text - 1), 0) << gsat_last_error(h.s);
    EXPECT_EQ(gsat_variables(h.s), 6);
    ASSERT_EQ(gsat_solve(h.s), 10);
    EXPECT_EQ(ipasir_val(h.s, 1), 1);
    EXPECT_EQ(ipasir_val(h.s, 2), 2);
    for (int32_t v = 3; v <= 6; ++v) EXPECT_EQ(std::abs(ipasir_val(h.s, v)), v);
    EXPECT_EQ(ipasir_val(h.s, 7), 0);
}

TEST(Library, AnEmptyClauseReadIsARefutation) {
    Handle h;
    const char text[] = "p cnf 2 3\n1 2 0\n0\n-1 0\n";
    ASSERT_EQ(gsat_load_buffer(h.s, text, sizeof text - 1), 0) << gsat_last_error(h.s);
    EXPECT_EQ(gsat_solve(h.s), 20);
    EXPECT_EQ(ipasir_failed(h.s, 1), 0);
}

// gzip input, from a file and from memory, reads as the text it holds; a cut
// copy is refused with a message.
TEST(Library, CompressedInputLoadsAsItsText) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    const std::string text = testsupport::readFile(testsupport::sharedInstance("uf20-01.cnf"));
    const std::string path = testsupport::writeTempFile("", ".cnf.gz");
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
    const std::string packed = testsupport::readFile(path);
    ASSERT_LT(packed.size(), text.size());
    Handle plain, file, memory, cut;
    ASSERT_EQ(gsat_load_buffer(plain.s, text.data(), text.size()), 0);
    ASSERT_EQ(gsat_load_file(file.s, path.c_str()), 0) << gsat_last_error(file.s);
    ASSERT_EQ(gsat_load_buffer(memory.s, packed.data(), packed.size()), 0)
        << gsat_last_error(memory.s);
    gsat_stats stats[3];
    int k = 0;
    for (gsat* s : {plain.s, file.s, memory.s}) {
        EXPECT_EQ(gsat_clauses(s), 91u);
        gsat_set_seed(s, 4);
        ASSERT_EQ(gsat_solve(s), 10);
        gsat_get_stats(s, &stats[k++]);
    }
    EXPECT_EQ(stats[1].flips, stats[0].flips);
    EXPECT_EQ(stats[2].flips, stats[0].flips);
    EXPECT_EQ(gsat_load_buffer(cut.s, packed.data(), packed.size() / 2), -1);
    EXPECT_NE(std::string(gsat_last_error(cut.s)).find("truncated gzip"), std::string::npos)
        << gsat_last_error(cut.s);
    EXPECT_EQ(gsat_clauses(cut.s), 0u);
}

// Each strategy by its name and by its number gives the same search: same
// seed, same flips, same model.
TEST(Library, StrategyNamesAndNumbersAgree) {
    const std::string path = testsupport::sharedInstance("uf20-02.cnf");
    SKIP_WITHOUT_SHARED(path);
    const std::pair<const char*, const char*> names[] = {
        {"first-best", "0"},  {"random-best", "1"}, {"distribution", "2"}, {"random", "3"},
        {"greedy-mix", "4"},  {"walksat", "5"},     {"gsat-walksat", "6"}, {"probsat", "7"},
        {"walksat-skc", "8"}, {"novelty+", "9"},    {"walksatlm", "10"},   {"ccswt", "11"},
        {"mixed", "-1"}};
    for (const auto& [name, number] : names) {
        gsat_stats stats[2];
        std::vector<int32_t> values[2];
        int k = 0;
        for (const char* strategy : {name, number}) {
            Handle h;
            ASSERT_EQ(gsat_load_file(h.s, path.c_str()), 0);
            ASSERT_EQ(gsat_set_strategy(h.s, strategy), 0) << gsat_last_error(h.s);
            ASSERT_EQ(gsat_set_option(h.s, "flips_per_try", 500), 0);
            ASSERT_EQ(gsat_set_flip_limit(h.s, 2000000), 0);
            ASSERT_EQ(gsat_set_seed(h.s, 5), 0);
            const int result = gsat_solve(h.s);
            gsat_get_stats(h.s, &stats[k]);
            for (int32_t v = 1; v <= 20; ++v) values[k].push_back(ipasir_val(h.s, v));
            EXPECT_TRUE(result == 10 || result == 0) << strategy;
            ++k;
        }
        EXPECT_EQ(stats[0].flips, stats[1].flips) << name;
        EXPECT_EQ(stats[0].tries, stats[1].tries) << name;
        EXPECT_EQ(values[0], values[1]) << name;
    }
}

// The default is "auto": with one worker, the first configuration the formula's
// shape gives, the same search as that strategy by name (Novelty+ on small
// uniform 3-SAT, configuration checking on mixed lengths with longer clauses,
// whose row restarts after 20,000 flips, more than this formula takes).
TEST(Library, AutoRunsTheConfigurationOfTheFormulasShape) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    ClauseList mixed;  // planted: every clause holds a literal true under v -> (v % 3 != 0)
    std::mt19937 rng(17);
    for (int c = 0; c < 300; ++c) {
        std::vector<int> clause;
        const int length = 2 + c % 4;
        while (static_cast<int>(clause.size()) < length) {
            const int v = 1 + static_cast<int>(rng() % 60);
            if (std::find(clause.begin(), clause.end(), v) == clause.end() &&
                std::find(clause.begin(), clause.end(), -v) == clause.end())
                clause.push_back(rng() % 2 ? v : -v);
        }
        const int v = std::abs(clause[0]);
        clause[0] = v % 3 != 0 ? v : -v;
        mixed.push_back(clause);
    }
    const std::string uniform = testsupport::readFile(testsupport::sharedInstance("uf20-01.cnf"));
    struct Case {
        const char* what;
        bool uniform;
        const char* sameAs;
    } cases[] = {{"uniform 3-SAT", true, "novelty+"}, {"mixed lengths up to 5", false, "ccswt"}};
    for (const Case& c : cases) {
        gsat_stats stats[3];
        std::vector<int32_t> values[3];
        const char* strategies[] = {nullptr, "auto", c.sameAs};
        for (int k = 0; k < 3; ++k) {
            Handle h;
            if (c.uniform) {
                ASSERT_EQ(gsat_load_buffer(h.s, uniform.data(), uniform.size()), 0);
            } else {
                addClauses(h.s, mixed);
            }
            if (strategies[k] != nullptr) {
                ASSERT_EQ(gsat_set_strategy(h.s, strategies[k]), 0);
            }
            ASSERT_EQ(gsat_set_seed(h.s, 3), 0);
            ASSERT_EQ(gsat_solve(h.s), 10) << c.what << " " << k;
            gsat_get_stats(h.s, &stats[k]);
            for (int32_t v = 1; v <= 60; ++v) values[k].push_back(ipasir_val(h.s, v));
        }
        for (int k = 1; k < 3; ++k) {
            EXPECT_EQ(stats[k].flips, stats[0].flips) << c.what << " " << k;
            EXPECT_EQ(values[k], values[0]) << c.what << " " << k;
        }
    }
}

// Unit propagation fixes 1 and 2 and shortens the third clause; the figures
// come back in the statistics, and the model restored satisfies every clause.
TEST(Library, SimplificationFiguresAndTheRestoredModel) {
    const ClauseList clauses = {{1}, {-1, 2}, {-2, 3, 4}, {-3, -4}};
    Handle h;
    addClauses(h.s, clauses);
    ASSERT_EQ(gsat_solve(h.s), 10);
    EXPECT_TRUE(testsupport::satisfies(clauses, modelOf(h.s, clauses, 4)));
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.fixed_by_units, 2u);
    EXPECT_EQ(stats.fixed_pure, 0u);
    EXPECT_EQ(stats.removed_clauses, 2u);
    EXPECT_EQ(stats.removed_literals, 1u);
}

TEST(Library, WithoutSimplificationARefutedFormulaIsSearched) {
    Handle h;
    addClauses(h.s, {{1}, {-1, 2}, {-2}});
    ASSERT_EQ(gsat_set_option(h.s, "simplify", 0), 0);
    ASSERT_EQ(gsat_set_flip_limit(h.s, 5000), 0);
    EXPECT_EQ(gsat_solve(h.s), 0);
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.flips, 5000u);
    EXPECT_EQ(stats.fixed_by_units, 0u);
    ASSERT_EQ(gsat_set_option(h.s, "simplify", 1), 0);
    EXPECT_EQ(gsat_solve(h.s), 20);
}

TEST(Library, FlipsPerTryRestartsTheSearch) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
    ASSERT_EQ(gsat_set_option(h.s, "flips_per_try", 1000), 0);
    ASSERT_EQ(gsat_set_flip_limit(h.s, 10500), 0);
    ASSERT_EQ(gsat_solve(h.s), 0);
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.flips, 10500u);
    EXPECT_EQ(stats.tries, 11u);  // ten whole tries and the start of an eleventh
}

struct PollCount {
    int calls = 0;
    int stopAt = 0;
};

int stopAtNthPoll(void* context) {
    PollCount& p = *static_cast<PollCount*>(context);
    return ++p.calls >= p.stopAt ? 1 : 0;
}

// One worker polls before its first try and then as it works, about every
// 2^16 units of work (each flip counts at least one): stopped at its N-th
// poll, the solve ends there, after the same flips every time, and one poll
// later it has made more flips, but at most 2^16 more.
TEST(Library, TerminateCallbackStopsAtItsPoll) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    uint64_t flipsAt[5] = {};
    for (int stopAt : {3, 4, 3}) {
        Handle h;
        ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
        PollCount count{0, stopAt};
        ipasir_set_terminate(h.s, &count, &stopAtNthPoll);
        EXPECT_EQ(ipasir_solve(h.s), 0);
        EXPECT_EQ(count.calls, stopAt);
        gsat_stats stats;
        gsat_get_stats(h.s, &stats);
        if (flipsAt[stopAt] != 0) {
            EXPECT_EQ(stats.flips, flipsAt[stopAt]) << stopAt;
        }
        flipsAt[stopAt] = stats.flips;
    }
    EXPECT_GT(flipsAt[3], 0u);
    EXPECT_GT(flipsAt[4], flipsAt[3]);
    EXPECT_LE(flipsAt[4] - flipsAt[3], uint64_t{1} << 16);
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
    PollCount count{0, 3};
    ipasir_set_terminate(h.s, &count, &stopAtNthPoll);
    EXPECT_EQ(ipasir_solve(h.s), 0);
    gsat_stats stats;
    // Removed, it stops nothing: the flip limit ends the next solve.
    ipasir_set_terminate(h.s, nullptr, nullptr);
    gsat_set_flip_limit(h.s, 50000);
    EXPECT_EQ(ipasir_solve(h.s), 0);
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.flips, 50000u);
}

int stopWhenSet(void* flag) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// An unsatisfiable formula, four workers calling the callback from their
// threads: set from outside, the search ends (the bound is only there to
// keep a broken build from hanging).
TEST(Library, TerminateStopsEveryWorkerOfAnUnsatisfiableSearch) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
    ASSERT_EQ(gsat_set_threads(h.s, 4), 0);
    ASSERT_EQ(gsat_set_time_limit(h.s, 120), 0);
    std::atomic<bool> stop{false};
    ipasir_set_terminate(h.s, &stop, &stopWhenSet);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.store(true);
    });
    EXPECT_EQ(ipasir_solve(h.s), 0);
    setter.join();
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_LT(stats.seconds, 60.0);
    EXPECT_EQ(stats.threads, 4);
    EXPECT_GT(stats.flips, 0u);
}

TEST(Library, InterruptFromAnotherThreadStopsTheSolve) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
    ASSERT_EQ(gsat_set_threads(h.s, 2), 0);
    ASSERT_EQ(gsat_set_time_limit(h.s, 120), 0);
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gsat_interrupt(h.s);
    });
    EXPECT_EQ(gsat_solve(h.s), 0);
    interrupter.join();
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_LT(stats.seconds, 60.0);
}

TEST(Library, InterruptBeforeASolveStopsThatOneOnly) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-03.cnf"));
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uf20-03.cnf").c_str()), 0);
    gsat_interrupt(h.s);
    EXPECT_EQ(gsat_solve(h.s), 0);
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.flips, 0u);
    EXPECT_EQ(gsat_solve(h.s), 10);
}

TEST(Library, TheTimeLimitEndsASearch) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, testsupport::sharedInstance("uuf50-01.cnf").c_str()), 0);
    ASSERT_EQ(gsat_set_time_limit(h.s, 0.05), 0);
    EXPECT_EQ(gsat_solve(h.s), 0);
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_GE(stats.seconds, 0.05);
}

// Several handles at once, each with its own workers (ThreadSanitizer runs
// this too).
TEST(Library, HandlesSolveAtTheSameTime) {
    const char* files[] = {"uf20-01.cnf", "uf20-02.cnf", "uf20-03.cnf", "ii8a1.cnf"};
    for (const char* name : files) SKIP_WITHOUT_SHARED(testsupport::sharedInstance(name));
    std::vector<std::thread> threads;
    std::vector<int> results(4, -2);
    std::vector<char> satisfied(4, 0);  // not vector<bool>: one byte per thread
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            const std::string path = testsupport::sharedInstance(files[i]);
            int vars = 0;
            const ClauseList clauses = testsupport::readCnf(testsupport::readFile(path), &vars);
            Handle h;
            gsat_set_threads(h.s, 2);
            gsat_set_seed(h.s, static_cast<uint32_t>(i));
            gsat_set_time_limit(h.s, 120);
            if (gsat_load_file(h.s, path.c_str()) != 0) return;
            results[i] = gsat_solve(h.s);
            std::vector<bool> model(static_cast<size_t>(vars) + 1);
            for (int v = 1; v <= vars; ++v) model[static_cast<size_t>(v)] = ipasir_val(h.s, v) == v;
            satisfied[i] = testsupport::satisfies(clauses, model);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], 10) << files[i];
        EXPECT_TRUE(satisfied[i]) << files[i];
    }
}

// Worker i of seed S searches as worker 0 of seed S + i: seeds 0 and 1 are
// two searches, so the first two workers of the default seed differ (the
// minimal-standard engine takes 0 as 1: seeding it with the seed itself made
// them the same search).
TEST(Library, SeedsZeroAndOneSearchDifferently) {
    for (const char* file : {"uf20-01.cnf", "uf20-03.cnf", "ii8a1.cnf"}) {
        const std::string path = testsupport::sharedInstance(file);
        SKIP_WITHOUT_SHARED(path);
        for (const char* strategy : {"probsat", "walksat-skc", "novelty+"}) {
            uint64_t flips[2];
            for (uint32_t seed : {0u, 1u}) {
                Handle h;
                ASSERT_EQ(gsat_load_file(h.s, path.c_str()), 0);
                ASSERT_EQ(gsat_set_strategy(h.s, strategy), 0);
                ASSERT_EQ(gsat_set_seed(h.s, seed), 0);
                ASSERT_EQ(gsat_solve(h.s), 10);
                gsat_stats stats;
                gsat_get_stats(h.s, &stats);
                EXPECT_EQ(stats.winner_seed, seed);
                flips[seed] = stats.flips;
            }
            EXPECT_NE(flips[0], flips[1]) << file << " " << strategy;
        }
    }
}

// The options take gsat's names, an underscore for a hyphen, and the older
// name of the flips per try: each spelling sets the same knob.
TEST(Library, OptionsTakeGsatsNamesAndTheirSynonyms) {
    const std::string path = testsupport::sharedInstance("uuf50-01.cnf");
    SKIP_WITHOUT_SHARED(path);
    const std::vector<std::vector<std::pair<const char*, double>>> spellings = {
        {{"try-flips", 700}, {"greedy-factor", 0.3}, {"gw-factor", 0.9}},
        {{"try_flips", 700}, {"greedy_factor", 0.3}, {"gw_factor", 0.9}},
        {{"flips_per_try", 700}, {"greedy_factor", 0.3}, {"gw-factor", 0.9}},
    };
    uint64_t tries[3];
    int k = 0;
    for (const auto& options : spellings) {
        Handle h;
        ASSERT_EQ(gsat_load_file(h.s, path.c_str()), 0);
        ASSERT_EQ(gsat_set_strategy(h.s, "mixed"), 0);
        for (const auto& [name, value] : options)
            ASSERT_EQ(gsat_set_option(h.s, name, value), 0) << name << ": " << gsat_last_error(h.s);
        ASSERT_EQ(gsat_set_flip_limit(h.s, 7000), 0);
        ASSERT_EQ(gsat_solve(h.s), 0);
        gsat_stats stats;
        gsat_get_stats(h.s, &stats);
        EXPECT_EQ(stats.flips, 7000u);
        tries[k++] = stats.tries;
    }
    EXPECT_EQ(tries[0], 10u);
    EXPECT_EQ(tries[1], tries[0]);
    EXPECT_EQ(tries[2], tries[0]);
}

// A strategy lists configurations as gsat's --config does, in turn over the
// workers.
TEST(Library, StrategyListsConfigurations) {
    const std::string path = testsupport::sharedInstance("uf20-02.cnf");
    SKIP_WITHOUT_SHARED(path);
    Handle h;
    ASSERT_EQ(gsat_load_file(h.s, path.c_str()), 0);
    EXPECT_EQ(gsat_set_strategy(h.s, "probsat-best,walksat-skc,7"), 0) << gsat_last_error(h.s);
    EXPECT_EQ(gsat_set_strategy(h.s, "probsat,"), -1);
    EXPECT_EQ(gsat_set_threads(h.s, 3), 0);
    ASSERT_EQ(gsat_solve(h.s), 10);
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.threads, 3);
}

TEST(Library, OneSeedOneWorkerRepeatsTheSearch) {
    const std::string path = testsupport::sharedInstance("uf20-01.cnf");
    SKIP_WITHOUT_SHARED(path);
    gsat_stats stats[2];
    for (gsat_stats& s : stats) {
        Handle h;
        gsat_load_file(h.s, path.c_str());
        gsat_set_seed(h.s, 77);
        gsat_set_strategy(h.s, "walksat-skc");
        ASSERT_EQ(gsat_solve(h.s), 10);
        gsat_get_stats(h.s, &s);
    }
    EXPECT_EQ(stats[0].flips, stats[1].flips);
    EXPECT_EQ(stats[0].winner_seed, 77u);
    EXPECT_EQ(stats[0].winner, 0);
}

struct ErrorCase {
    const char* name;
    int (*call)(gsat* s);
    const char* message;  // part of gsat_last_error
};

const ErrorCase kErrors[] = {
    {"missing_file", [](gsat* s) { return gsat_load_file(s, "/nonexistent/f.cnf"); },
     "/nonexistent/f.cnf"},
    {"text_without_problem_line", [](gsat* s) { return gsat_load_buffer(s, "c nothing\n", 10); },
     "problem line"},
    {"no_threads", [](gsat* s) { return gsat_set_threads(s, 0); }, "threads"},
    {"negative_time", [](gsat* s) { return gsat_set_time_limit(s, -1); }, "time limit"},
    {"unknown_strategy", [](gsat* s) { return gsat_set_strategy(s, "annealing"); }, "annealing"},
    {"strategy_number_out_of_range", [](gsat* s) { return gsat_set_strategy(s, "9x"); }, "9x"},
    {"unknown_option", [](gsat* s) { return gsat_set_option(s, "tabu", 3); }, "tabu"},
    {"noise_above_one", [](gsat* s) { return gsat_set_option(s, "noise", 1.5); }, "noise"},
    {"fill_out_of_range", [](gsat* s) { return gsat_set_option(s, "fill", 6); }, "fill"},
    {"fill_not_whole", [](gsat* s) { return gsat_set_option(s, "fill", 1.5); }, "fill"},
    {"cb_not_above_zero", [](gsat* s) { return gsat_set_option(s, "cb", 0); }, "above 0"},
    {"no_flips_per_try", [](gsat* s) { return gsat_set_option(s, "flips_per_try", 0); },
     "try-flips"},
    {"noise_not_a_number", [](gsat* s) { return gsat_set_option(s, "noise", std::nan("")); },
     "noise"},
    {"too_many_threads", [](gsat* s) { return gsat_set_threads(s, 4097); }, "4096"},
    {"strategy_list_with_unknown_name",
     [](gsat* s) { return gsat_set_strategy(s, "probsat,annealing"); }, "annealing"},
    {"clause_not_ended",
     [](gsat* s) {
         ipasir_add(s, 1);
         return gsat_solve(s);
     },
     "not ended"},
    {"not_a_literal",
     [](gsat* s) {
         ipasir_add(s, INT32_MIN);
         ipasir_add(s, 0);
         return gsat_solve(s);
     },
     "not a literal"},
    {"assumption_zero",
     [](gsat* s) {
         ipasir_assume(s, 0);
         return gsat_solve(s);
     },
     "not a literal"},
};

class ErrorTable : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTable, FailsWithAMessageAndPrintsNothing) {
    Handle h;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = GetParam().call(h.s);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_NE(std::string(gsat_last_error(h.s)).find(GetParam().message), std::string::npos)
        << gsat_last_error(h.s);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Library, ErrorTable, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Library, AnErrorLeavesTheHandleUsable) {
    Handle h;
    EXPECT_EQ(gsat_set_threads(h.s, -3), -1);
    addClauses(h.s, {{1}});
    EXPECT_EQ(gsat_solve(h.s), 10);
    EXPECT_STREQ(gsat_last_error(h.s), "");
    gsat_stats stats;
    gsat_get_stats(h.s, &stats);
    EXPECT_EQ(stats.threads, 1);
}

TEST(Library, AnInvalidLiteralMakesEverySolveRefuse) {
    Handle h;
    ipasir_add(h.s, INT32_MIN);
    EXPECT_EQ(ipasir_solve(h.s), 0);
    ipasir_add(h.s, 0);
    addClauses(h.s, {{1}});
    EXPECT_EQ(gsat_solve(h.s), -1);
}

// ipasir_init's handle is the handle the gsat_* functions take, and either
// release ends it.
TEST(Library, TheIpasirHandleIsTheGsatHandle) {
    void* solver = ipasir_init();
    gsat* s = static_cast<gsat*>(solver);
    ipasir_add(solver, 1);
    ipasir_add(solver, 0);
    ASSERT_EQ(gsat_set_seed(s, 3), 0);
    EXPECT_EQ(gsat_clauses(s), 1u);
    EXPECT_EQ(ipasir_solve(solver), 10);
    EXPECT_EQ(ipasir_val(s, 1), 1);
    gsat_stats stats;
    ASSERT_EQ(gsat_get_stats(s, &stats), 0);
    EXPECT_EQ(stats.solves, 1u);
    ipasir_release(solver);
    gsat* other = gsat_new();
    ipasir_add(other, -2);
    ipasir_add(other, 0);
    EXPECT_EQ(ipasir_solve(other), 10);
    EXPECT_EQ(ipasir_val(other, 2), -2);
    gsat_delete(other);
}

TEST(Library, SignatureNamesTheVersion) {
    EXPECT_EQ(std::string(ipasir_signature()), std::string("gsat ") + gsat_version());
    EXPECT_EQ(gsat_last_error(nullptr), std::string("no solver handle (NULL)"));
}

}  // namespace
