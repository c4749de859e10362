// The C interface of include/gsat as a caller sees it, through the shared
// library: every model is checked against the clauses by the tests' own
// checker, never by the solver's.
#include <gsat/gsat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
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
    // 3 and -5 are assumptions on variables of the formula, but the conflict
    // of 1 or 2 does not need them.
    {"assumptions_beside_the_conflict", {{1, 2}, {3, 4}, {-4, 5}}, {-1, 3, -2, -5}, 20, {-1, -2}},
    // -4 is false by the formula's own units: it alone is the reason.
    {"assumption_false_by_the_formula", {{1}, {-1, 4}, {2, 3}}, {-4, 2}, 20, {-4}},
    // 1 implies 2 implies 3; with 5 that falsifies {-3, -5, 6} under -6.
    {"assumptions_along_a_chain",
     {{-1, 2}, {-2, 3}, {-3, -5, 6}, {7, 8}},
     {1, 5, -6, 7},
     20,
     {1, 5, -6}},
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
    EXPECT_EQ(gsat_variables(h.s), vars);  // the formula's: assumptions leave nothing behind
    for (int32_t a : c.assumptions) vars = std::max(vars, a < 0 ? -a : a);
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

// Variable v numbered v * 10^8: the library numbers the variables that occur
// densely inside, so the search is the one of the formula numbered 1 to 20
// (the same flips for the same seed), and the model comes back by the numbers
// given; an assumption too.
TEST(Library, HugeNumbersSearchAsTheFormulaNumberedDensely) {
    const std::string path = testsupport::sharedInstance("uf20-01.cnf");
    SKIP_WITHOUT_SHARED(path);
    const ClauseList clauses = testsupport::readCnf(testsupport::readFile(path));
    constexpr int32_t kScale = 100000000;
    ClauseList scaled = clauses;
    for (std::vector<int>& clause : scaled)
        for (int& lit : clause) lit *= kScale;
    for (int32_t assumed : {0, -3, 3}) {
        SCOPED_TRACE("assumed " + std::to_string(assumed));
        Handle plain, huge;
        addClauses(plain.s, clauses);
        addClauses(huge.s, scaled);
        EXPECT_EQ(gsat_variables(huge.s), 20 * kScale);
        gsat_stats stats[2];
        int k = 0;
        for (gsat* s : {plain.s, huge.s}) {
            if (assumed != 0) ipasir_assume(s, assumed * (s == huge.s ? kScale : 1));
            ASSERT_EQ(gsat_set_seed(s, 4), 0);
            ASSERT_EQ(gsat_set_strategy(s, "probsat"), 0);
            ASSERT_EQ(gsat_set_time_limit(s, 60), 0);
            ASSERT_EQ(gsat_solve(s), 10) << gsat_last_error(s);
            gsat_get_stats(s, &stats[k++]);
        }
        EXPECT_EQ(stats[0].flips, stats[1].flips);
        EXPECT_GT(stats[0].flips, 0u);  // searched, not settled by simplification
        std::vector<bool> model(21);
        for (int32_t v = 1; v <= 20; ++v) {
            EXPECT_EQ(ipasir_val(huge.s, v * kScale), ipasir_val(plain.s, v) * kScale) << v;
            model[static_cast<size_t>(v)] = ipasir_val(huge.s, v * kScale) > 0;
            // Between the variables, occurring nowhere: a value all the same.
            if (v < 20) {
                EXPECT_EQ(std::abs(ipasir_val(huge.s, v * kScale + 1)), v * kScale + 1);
            }
        }
        EXPECT_TRUE(testsupport::satisfies(clauses, model));
        EXPECT_EQ(ipasir_val(huge.s, 20 * kScale + 1), 0);  // beyond them all
        if (assumed != 0) {
            EXPECT_EQ(ipasir_val(huge.s, assumed * kScale), assumed * kScale);
        }
    }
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
// or damaged copy is refused with a message.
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
    // A damaged check (the CRC before the length at the end) is told in zlib's words.
    std::string damaged = packed;
    damaged[damaged.size() - 8] ^= 0x01;
    Handle bad;
    EXPECT_EQ(gsat_load_buffer(bad.s, damaged.data(), damaged.size()), -1);
    EXPECT_EQ(std::string(gsat_last_error(bad.s)),
              "the text given: corrupt gzip text: the compressed data is not valid (incorrect "
              "data check)");
    EXPECT_EQ(gsat_clauses(bad.s), 0u);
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
    EXPECT_EQ(gsat_set_strategy(h.s, "ProbSAT-Best,WalkSAT-SKC"), 0) << gsat_last_error(h.s);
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
     [](gsat* s) { return gsat_set_strategy(s, "probsat,annealing"); },
     "strategy: unknown 'annealing' in 'probsat,annealing': expected auto, or names"},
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

// Random small formulas of many short clauses under random assumptions:
// whenever propagation refutes them, the assumptions named are a reason on
// their own (they alone give 20 again), and every assumption on a variable of
// a part of the formula that shares no variable with the rest, assumed in
// the direction no clause needs, is left out.
TEST(Library, NamedAssumptionsRefuteOnTheirOwn) {
    std::mt19937 rng(5);
    int refuted = 0;
    for (int round = 0; round < 300; ++round) {
        ClauseList clauses;
        const int vars = 12;
        std::uniform_int_distribution<int> var(1, vars), sign(0, 1), length(1, 3);
        for (int c = 0; c < 14; ++c) {
            std::vector<int> clause;
            for (int k = length(rng); k > 0; --k)
                clause.push_back(sign(rng) ? var(rng) : -var(rng));
            clauses.push_back(clause);
        }
        // Variables 101 and 102 in a part of their own, satisfied whatever
        // the rest is: assumed as below, they are never a reason.
        clauses.push_back({101, 102});
        std::vector<int32_t> assumptions = {101, -102};
        for (int k = 0; k < 4; ++k) assumptions.push_back(sign(rng) ? var(rng) : -var(rng));
        Handle h;
        ASSERT_EQ(gsat_set_flip_limit(h.s, 2000), 0);
        addClauses(h.s, clauses);
        for (int32_t a : assumptions) ipasir_assume(h.s, a);
        if (gsat_solve(h.s) != 20) continue;
        std::vector<int32_t> named;
        for (int32_t a : assumptions)
            if (ipasir_failed(h.s, a) && std::find(named.begin(), named.end(), a) == named.end())
                named.push_back(a);
        EXPECT_EQ(ipasir_failed(h.s, 101), 0);
        EXPECT_EQ(ipasir_failed(h.s, -102), 0);
        ++refuted;
        // The reason alone: refuted again (by propagation, or, when no
        // assumption is named, by the formula itself).
        for (int32_t a : named) ipasir_assume(h.s, a);
        EXPECT_EQ(gsat_solve(h.s), 20) << "round " << round;
    }
    EXPECT_GT(refuted, 30);  // the rounds did test something
}

// Sets environment variables for the rest of the test (each test runs in a
// process of its own); the destructor removes them.
struct Environment {
    std::vector<std::string> names;
    void set(const char* name, const char* value) {
        if (value == nullptr) return;
        setenv(name, value, 1);
        names.push_back(name);
    }
    ~Environment() {
        for (const std::string& n : names) unsetenv(n.c_str());
    }
};

// The unsatisfiable formula that propagation does not refute: only a limit
// ends its search.
const ClauseList kEndless = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}};

struct EnvironmentCase {
    const char* name;
    const char* timeLimit;   // GSAT_TIME_LIMIT, null: unset
    const char* flipLimit;   // GSAT_FLIP_LIMIT, null: unset
    uint64_t setFlips;       // gsat_set_flip_limit after gsat_new, 0: not called
    uint64_t flips;          // the flips the solve makes, 0: ended by the time
    const char* error;       // part of gsat_last_error after gsat_new, "": none
    const char* otherError;  // another part, "": none
};

const EnvironmentCase kEnvironmentCases[] = {
    {"flip_limit", nullptr, "3000", 0, 3000, "", ""},
    {"flip_limit_with_a_suffix", nullptr, "2k", 0, 2000, "", ""},
    {"time_limit", "0.05", nullptr, 0, 0, "", ""},
    {"a_call_overrides_the_flip_limit", nullptr, "3000", 700, 700, "", ""},
    {"a_call_overrides_the_time_limit", "100", nullptr, 900, 900, "", ""},
    {"empty_values_are_unset", "", "", 600, 600, "", ""},
    {"malformed_flip_limit_ignored", nullptr, "12x", 900, 900, "GSAT_FLIP_LIMIT", "'12x'"},
    {"negative_time_limit_ignored", "-1", nullptr, 800, 800, "GSAT_TIME_LIMIT", "'-1'"},
    {"both_malformed", "soon", "many", 500, 500, "GSAT_TIME_LIMIT: ignored 'soon'",
     "GSAT_FLIP_LIMIT: ignored 'many'"},
};

class EnvironmentTable : public testing::TestWithParam<EnvironmentCase> {};

// A client that cannot set a limit (one that knows only ipasir.h) takes the
// handle's defaults from the environment; gsat_new and ipasir_init alike.
TEST_P(EnvironmentTable, DefaultLimitsComeFromTheEnvironment) {
    const EnvironmentCase& c = GetParam();
    Environment env;
    env.set("GSAT_TIME_LIMIT", c.timeLimit);
    env.set("GSAT_FLIP_LIMIT", c.flipLimit);
    for (bool throughIpasir : {false, true}) {
        SCOPED_TRACE(throughIpasir ? "ipasir_init" : "gsat_new");
        gsat* s = throughIpasir ? static_cast<gsat*>(ipasir_init()) : gsat_new();
        ASSERT_NE(s, nullptr);
        const std::string error = gsat_last_error(s);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find(c.otherError), std::string::npos) << error;
        if (std::string(c.error).empty()) {
            EXPECT_EQ(error, "");
        }
        if (c.setFlips != 0) {
            ASSERT_EQ(gsat_set_flip_limit(s, c.setFlips), 0);
        }
        addClauses(s, kEndless);
        EXPECT_EQ(gsat_solve(s), 0) << gsat_last_error(s);
        gsat_stats stats;
        ASSERT_EQ(gsat_get_stats(s, &stats), 0);
        if (c.flips != 0) {
            EXPECT_EQ(stats.flips, c.flips);
        } else {
            EXPECT_GE(stats.seconds, 0.05);
        }
        gsat_delete(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Library, EnvironmentTable, testing::ValuesIn(kEnvironmentCases),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) {
                             return std::string(info.param.name);
                         });

using testsupport::kSanitized;

// Caps the address space of this test's process (a process of its own) at
// what it maps now and `room` bytes more, until the object goes. The
// sanitizers' shadow memory takes the address space: under them there is
// no cap, and the tests that need one skip.
class AddressSpaceCap {
  public:
    explicit AddressSpaceCap(size_t room) {
        if (kSanitized) return;
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages <= 0 || getrlimit(RLIMIT_AS, &old) != 0) return;
        rlimit cap = old;
        cap.rlim_cur =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
        on = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { lift(); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    void lift() {
        if (on) setrlimit(RLIMIT_AS, &old);
        on = false;
    }
    bool active() const { return on; }

  private:
    rlimit old{};
    bool on = false;
};

// Huge variable numbers and assumptions, and solves repeated after them: the
// answers are right and nothing of an assumption stays for the next solve.
// Each step is a solve with its assumptions, its answer, literals that must
// be true in its model, and the assumptions it must name after a 20.
struct Step {
    std::vector<int32_t> assumptions;
    int expected;
    std::vector<int32_t> trueLits;
    std::vector<int32_t> failed;
};

struct MisuseCase {
    const char* name;
    const char* loaded;  // DIMACS text loaded first, null: none
    ClauseList clauses;
    int32_t variables;  // gsat_variables after the clauses
    std::vector<Step> steps;
};

constexpr int32_t kMax = INT32_MAX;

const MisuseCase kMisuse[] = {
    {"largest_literal_in_two_clauses",
     nullptr,
     {{1, kMax}, {-1}},
     kMax,
     {{{}, 10, {-1, kMax}, {}}, {{}, 10, {-1, kMax}, {}}}},
    {"largest_negative_literal", nullptr, {{-kMax, 3}, {-3}}, kMax, {{{}, 10, {-kMax, -3}, {}}}},
    {"huge_assumption_then_repeated_solves",
     nullptr,
     {{1, 2, 3}},
     3,
     {{{kMax}, 10, {kMax}, {}},
      {{}, 10, {}, {}},
      {{}, 10, {}, {}},
      {{-kMax}, 10, {-kMax}, {}},
      {{}, 10, {}, {}}}},
    {"ten_million_assumed_every_solve",
     nullptr,
     {{1, -2}, {2, 3}},
     3,
     {{{10000000}, 10, {10000000}, {}},
      {{-10000000, -1}, 10, {-10000000, -1, -2, 3}, {}},
      {{}, 10, {}, {}}}},
    {"assumption_on_a_huge_variable_of_the_formula",
     nullptr,
     {{kMax, 5}},
     kMax,
     {{{-kMax}, 10, {-kMax, 5}, {}}, {{-5}, 10, {kMax, -5}, {}}}},
    {"propagation_through_huge_variables",
     nullptr,
     {{2000000000}, {-2000000000, 1000000000}, {-1000000000, 7}},
     2000000000,
     {{{}, 10, {2000000000, 1000000000, 7}, {}}, {{-7, 3}, 20, {}, {-7}}, {{}, 10, {7}, {}}}},
    {"refuted_by_huge_assumptions",
     nullptr,
     {{-kMax, 7}, {-7, -(kMax - 1)}},
     kMax,
     {{{kMax, kMax - 1, 9}, 20, {}, {kMax, kMax - 1}}, {{kMax}, 10, {kMax, 7, -(kMax - 1)}, {}}}},
    {"contradicting_huge_assumptions",
     nullptr,
     {{1}},
     1,
     {{{kMax, -kMax}, 20, {}, {kMax, -kMax}}, {{}, 10, {1}, {}}}},
    {"loaded_formula_and_huge_literals",
     "p cnf 3 2\n1 2 0\n-1 3 0\n",
     {{-3, kMax}, {-kMax}},
     kMax,
     {{{}, 10, {-3, -kMax, -1, 2}, {}}, {{1}, 20, {}, {1}}}},
    {"many_distinct_huge_assumptions",
     nullptr,
     {{1, 2}},
     2,
     {{{kMax, kMax - 1, kMax - 2, kMax - 3}, 10, {kMax, kMax - 3}, {}},
      {{-(kMax - 5), 1000000}, 10, {-(kMax - 5), 1000000}, {}},
      {{}, 10, {}, {}}}},
};

class MisuseTable : public testing::TestWithParam<MisuseCase> {};

TEST_P(MisuseTable, AnswersAndNothingStays) {
    const MisuseCase& c = GetParam();
    // Memory for a formula of a few variables: a table sized by a variable's
    // number would fail here instead of taking the machine's memory.
    AddressSpaceCap cap(size_t{512} << 20);
    ASSERT_TRUE(kSanitized || cap.active());
    Handle h;
    ASSERT_EQ(gsat_set_flip_limit(h.s, 100000), 0);
    if (c.loaded != nullptr) {
        ASSERT_EQ(gsat_load_buffer(h.s, c.loaded, std::strlen(c.loaded)), 0)
            << gsat_last_error(h.s);
    }
    addClauses(h.s, c.clauses);
    int k = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("solve " + std::to_string(++k));
        for (int32_t a : step.assumptions) ipasir_assume(h.s, a);
        ASSERT_EQ(gsat_solve(h.s), step.expected) << gsat_last_error(h.s);
        EXPECT_STREQ(gsat_last_error(h.s), "");
        EXPECT_EQ(gsat_variables(h.s), c.variables);
        for (int32_t lit : step.trueLits) EXPECT_EQ(ipasir_val(h.s, lit), lit) << lit;
        for (int32_t a : step.assumptions) {
            const bool named =
                std::find(step.failed.begin(), step.failed.end(), a) != step.failed.end();
            EXPECT_EQ(ipasir_failed(h.s, a), named ? 1 : 0) << a;
        }
        if (step.expected != 10) continue;
        // Every clause true in the model as val gives it.
        for (const std::vector<int>& clause : c.clauses)
            EXPECT_TRUE(std::any_of(clause.begin(), clause.end(),
                                    [&](int lit) { return ipasir_val(h.s, lit) == lit; }));
        // An assumption of an earlier solve is a variable of nothing now.
        int32_t largest = c.variables;
        for (int32_t a : step.assumptions) largest = std::max(largest, a < 0 ? -a : a);
        if (largest < kMax) {
            EXPECT_EQ(ipasir_val(h.s, largest + 1), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Library, MisuseTable, testing::ValuesIn(kMisuse),
                         [](const testing::TestParamInfo<MisuseCase>& info) {
                             return std::string(info.param.name);
                         });

// Memory running out in a solve: -1 with the message, and the handle solves
// again once there is memory. The formula, 300000 clauses of positive
// literals, is satisfied by its pure literals.
TEST(Library, OutOfMemoryWhileSolvingFailsAndTheHandleRecovers) {
    if (kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    Handle h;
    for (int32_t c = 1; c <= 300000; ++c) {
        for (int32_t k = 0; k < 3; ++k) ipasir_add(h.s, c + k);
        ipasir_add(h.s, 0);
    }
    int result = 0;
    std::string error;
    {
        AddressSpaceCap cap(size_t{4} << 20);
        ASSERT_TRUE(cap.active());
        result = gsat_solve(h.s);
        cap.lift();
        error = gsat_last_error(h.s);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error.rfind("out of memory while ", 0), 0u) << error;
    ASSERT_EQ(gsat_solve(h.s), 10) << gsat_last_error(h.s);
    EXPECT_STREQ(gsat_last_error(h.s), "");
    EXPECT_EQ(ipasir_val(h.s, 300002), 300002);
}

// A literal or an assumption that memory ran out for is lost: the solves
// that would need it refuse, saying why, rather than answer for a formula
// that is not the one given.
TEST(Library, OutOfMemoryWhileAddingMakesTheSolvesRefuse) {
    if (kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    for (const auto& [assumptions, weighted] : {std::pair{false, false}, std::pair{true, false},
                                                std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(assumptions ? "assumptions" : "literals") +
                     (weighted ? ", weighted" : ""));
        Handle h;
        addClauses(h.s, {{1, 2}});
        const int32_t soft[] = {-1};
        if (weighted) {
            ASSERT_EQ(gsat_add_soft(h.s, 1, soft, 1), 0);
        }
        bool failed = false;
        {
            AddressSpaceCap cap(size_t{16} << 20);
            ASSERT_TRUE(cap.active());
            for (int32_t i = 0; i < 100000000 && !failed; ++i) {
                if (assumptions)
                    ipasir_assume(h.s, i % 1000 + 1);
                else
                    ipasir_add(h.s, i % 1000 + 1);
                failed = gsat_last_error(h.s)[0] != '\0';
            }
        }
        ASSERT_TRUE(failed);
        const std::string what = assumptions ? "out of memory while adding an assumption"
                                             : "out of memory while adding a clause";
        EXPECT_EQ(gsat_last_error(h.s), what);
        if (!assumptions) ipasir_add(h.s, 0);
        EXPECT_EQ(gsat_solve(h.s), -1);
        EXPECT_NE(std::string(gsat_last_error(h.s)).find(what), std::string::npos)
            << gsat_last_error(h.s);
        // The assumptions were for that solve only; the clause is lost for good.
        EXPECT_EQ(gsat_solve(h.s), assumptions ? (weighted ? 30 : 10) : -1) << gsat_last_error(h.s);
    }
}

// Memory running out wherever it does, from the problem's build to the
// worker threads' first try (on this thread or on two of their own): every
// solve ends with an answer or -1 and a message, never the process, and the
// handle solves again once the cap is lifted. Each cap is tried in a child
// process of its own: memory an earlier solve freed, kept by the allocator,
// would otherwise serve what the cap is meant to refuse.
TEST(Library, NoAllocationFailureEndsTheProcess) {
    if (kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> var(1, 20000), sign(0, 1);
    ClauseList clauses;
    for (int c = 0; c < 84000; ++c) {
        std::vector<int> clause;
        for (int k = 0; k < 3; ++k) clause.push_back(sign(rng) ? var(rng) : -var(rng));
        clauses.push_back(clause);
    }
    int failures = 0;
    for (const char* strategy : {"ccswt", "probsat"}) {
        for (int threads : {1, 2}) {
            for (size_t room = size_t{64} << 20; room >= size_t{1} << 19; room /= 2) {
                SCOPED_TRACE(std::string(strategy) + ", " + std::to_string(threads) +
                             " threads, room " + std::to_string(room));
                int report[2];
                ASSERT_EQ(pipe(report), 0);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    close(report[0]);
                    Handle h;
                    addClauses(h.s, clauses);
                    if (gsat_set_strategy(h.s, strategy) != 0 ||
                        gsat_set_threads(h.s, threads) != 0 || gsat_set_flip_limit(h.s, 20000) != 0)
                        _exit(3);
                    std::string line;
                    {
                        AddressSpaceCap cap(room);
                        if (!cap.active()) _exit(4);
                        const int result = gsat_solve(h.s);
                        cap.lift();
                        line = std::to_string(result) + " " + gsat_last_error(h.s);
                    }
                    line += "\n" + std::to_string(gsat_solve(h.s)) + " " + gsat_last_error(h.s);
                    const bool written = write(report[1], line.data(), line.size()) ==
                                         static_cast<ssize_t>(line.size());
                    _exit(written ? 0 : 5);
                }
                close(report[1]);
                std::string text;
                char buf[512];
                for (ssize_t got; (got = read(report[0], buf, sizeof buf)) > 0;)
                    text.append(buf, static_cast<size_t>(got));
                close(report[0]);
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text;
                const size_t cut = text.find('\n');
                ASSERT_NE(cut, std::string::npos) << text;
                const std::string first = text.substr(0, cut), second = text.substr(cut + 1);
                const int result = std::stoi(first);
                const std::string error = first.substr(first.find(' ') + 1);
                if (result == -1) {
                    ++failures;
                    EXPECT_TRUE(error.rfind("out of memory while ", 0) == 0 ||
                                error.rfind("cannot start worker thread", 0) == 0 ||
                                error == "the system refused a thread the call needed")
                        << error;
                } else {
                    EXPECT_TRUE(result == 0 || result == 10) << result;
                }
                const int again = std::stoi(second);
                EXPECT_TRUE(again == 0 || again == 10) << second;
            }
        }
    }
    EXPECT_GT(failures, 0);  // some cap was tight enough
}

}  // namespace

namespace {

// Weighted MaxSAT through the C interface: soft clauses beside clauses added
// as hard ones, a WCNF buffer, the cost, the model and the refusals.
TEST(LibraryWeighted, SoftClausesCostAndModel) {
    gsat* s = gsat_new();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(gsat_set_time_limit(s, 30), 0);  // the proofs end each solve long before
    for (int32_t lit : {1, 2, 0, -3, -1, 0}) ipasir_add(s, lit);
    const int32_t notOne[] = {-1}, notTwo[] = {-2}, three[] = {3};
    EXPECT_EQ(gsat_add_soft(s, 5, notOne, 1), 0);
    EXPECT_EQ(gsat_add_soft(s, 3, notTwo, 1), 0);
    EXPECT_EQ(gsat_add_soft(s, 9223372036854775807u, three, 1), 0);
    EXPECT_EQ(gsat_add_soft(s, 0, three, 1), -1);
    EXPECT_NE(std::string(gsat_last_error(s)).find("weight 0"), std::string::npos);
    EXPECT_EQ(gsat_add_soft(s, 1, nullptr, 2), -1);
    EXPECT_STREQ(gsat_cost(s), "");

    EXPECT_EQ(gsat_solve(s), 30);
    EXPECT_STREQ(gsat_cost(s), "3");
    EXPECT_EQ(ipasir_val(s, 1), -1);
    EXPECT_EQ(ipasir_val(s, 2), 2);
    EXPECT_EQ(ipasir_val(s, 3), 3);
    ipasir_assume(s, -2);  // then 1, -3: costs 5 + 2^63 - 1
    EXPECT_EQ(ipasir_solve(s), 10);
    EXPECT_STREQ(gsat_cost(s), "9223372036854775812");
    gsat_delete(s);

    // A WCNF buffer loads a weighted formula; its hard clauses refuted.
    s = gsat_new();
    const std::string text = "h 1 2 0\nh 1 -2 0\nh -1 2 0\nh -1 -2 0\n7 1 0\n";
    ASSERT_EQ(gsat_load_buffer(s, text.data(), text.size()), 0) << gsat_last_error(s);
    EXPECT_EQ(gsat_solve(s), 20);
    EXPECT_STREQ(gsat_cost(s), "");
    gsat_delete(s);
}

}  // namespace
