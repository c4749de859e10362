// The CDCL side of a weighted solve: the soft clauses held heaviest first.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "HardClauses.h"
#include "MaxSatSearch.h"
#include "Wcnf.h"
#include "WcnfOptimum.h"

namespace {

std::vector<bool> modelOf(const std::vector<int8_t>& values) {
    std::vector<bool> model(values.size());
    for (size_t v = 1; v < values.size(); ++v) model[v] = values[v] > 0;
    return model;
}

// Hard clauses of 2 or 3 literals over n variables and soft clauses of 1 or 2
// whose weights are powers of two, each above the sum of all lighter ones,
// or all equal: with the first, the heaviest-first models end at the optimum.
wcnf::Formula randomFormula(uint32_t n, bool distinctPowers, std::mt19937& rng) {
    wcnf::Formula f;
    f.nVars = n;
    std::uniform_int_distribution<uint32_t> var(1, n), len(0, 1);
    auto clause = [&](uint32_t length) {
        std::vector<int32_t> lits;
        for (uint32_t k = 0; k < length; ++k) {
            const int32_t v = static_cast<int32_t>(var(rng));
            lits.push_back(rng() % 2 ? v : -v);
        }
        return lits;
    };
    for (uint32_t c = 0; c < 2 * n; ++c) {
        const std::vector<int32_t> lits = clause(2 + len(rng));
        f.addClause(wcnf::kHard, lits.data(), lits.size());
    }
    for (uint32_t c = 0; c < 12; ++c) {
        const std::vector<int32_t> lits = clause(1 + len(rng));
        f.addClause(distinctPowers ? uint64_t{1} << c : 5, lits.data(), lits.size());
    }
    return f;
}

TEST(HardClauses, HeaviestFirstModelsHoldTheHardClauses) {
    std::mt19937 rng(3);
    int optimaChecked = 0;
    for (int round = 0; round < 40; ++round) {
        const bool powers = round % 4 != 3;
        const uint32_t n = 10;
        const wcnf::Formula f = randomFormula(n, powers, rng);
        wcnf::Cost optimum = 0;
        const bool any = testsupport::enumeratedOptimum(f, n, optimum);
        const maxsat::Instance in(f);
        gsatlib::HardClauses hard(in, nullptr);
        const std::vector<int8_t> none(n + 1, 0);
        std::vector<wcnf::Cost> costs;
        const gsatlib::HardClauses::Answer a = hard.satisfyHeaviest(in, none, [&] {
            uint64_t hardFalse = 0;
            costs.push_back(wcnf::costOf(f, modelOf(hard.model()), hardFalse));
            EXPECT_EQ(hardFalse, 0u) << "round " << round;
        });
        EXPECT_EQ(a, gsatlib::HardClauses::SATISFIABLE);
        if (!any) {
            EXPECT_TRUE(costs.empty()) << "round " << round;
            continue;
        }
        ASSERT_FALSE(costs.empty()) << "round " << round;
        for (wcnf::Cost c : costs) EXPECT_GE(c, optimum) << "round " << round;
        if (powers) {
            EXPECT_EQ(costs.back(), optimum) << "round " << round;
            ++optimaChecked;
        }
    }
    EXPECT_GT(optimaChecked, 10);
}

}  // namespace
