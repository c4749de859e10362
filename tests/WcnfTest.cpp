// The WCNF reader (both forms, exact costs, its messages) and the weighted
// local search (its kept structures against a recount, and the optimum of
// formulas small enough to enumerate).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MaxSatSearch.h"
#include "Wcnf.h"

namespace {

wcnf::Formula readOk(const std::string& text, std::vector<std::string>* notes = nullptr) {
    wcnf::Formula f;
    const wcnf::ReadResult r = wcnf::read(text.data(), text.size(), "t.wcnf", f);
    EXPECT_TRUE(r.ok) << r.message;
    if (notes != nullptr) *notes = r.notes;
    return f;
}

// "h 1 -2 | 3 2" style: each clause as its weight (h for hard) and literals.
std::string describe(const wcnf::Formula& f) {
    std::string out;
    for (uint64_t c = 0; c < f.clauses(); ++c) {
        if (c != 0) out += " | ";
        out += f.weight[c] == wcnf::kHard ? "h" : std::to_string(f.weight[c]);
        for (uint64_t i = f.start[c]; i < f.start[c + 1]; ++i)
            out += " " + std::to_string(f.literals[i]);
    }
    return out;
}

struct ReadCase {
    const char* text;
    uint32_t vars;
    const char* clauses;
};

TEST(WcnfReader, ReadsBothForms) {
    const ReadCase cases[] = {
        // With a problem line: weight >= TOP is hard, TOP may be below the soft sum.
        {"p wcnf 3 3 10\n10 1 2 0\n4 -1 0\n12 3 0\n", 3, "h 1 2 | 4 -1 | h 3"},
        {"c top below the sum\np wcnf 2 3 5\n5 1 0\n4 -1 0\n4 -2 0\n", 2, "h 1 | 4 -1 | 4 -2"},
        // Without TOP every clause is soft.
        {"p wcnf 2 2\n7 1 0\n9 -1 2 0\n", 2, "7 1 | 9 -1 2"},
        // Without a problem line: h marks hard clauses, the variables are those that occur.
        {"h 1 -5 0\n3 5 0\nc comment\n2 -1 0\n", 5, "h 1 -5 | 3 5 | 2 -1"},
        // Clauses over several lines, several on one line, empty soft clauses,
        // duplicates and tautologies kept as read.
        {"h 1\n 2 0 4 -1 0\n1 0\n4 -1 0\n1 2 -2 0\n", 2, "h 1 2 | 4 -1 | 1 | 4 -1 | 1 2 -2"},
        {"c only soft\n4294967296 1 0\n", 1, "4294967296 1"},
        {"h 3 0\n%\nanything\n", 3, "h 3"},
        {"\n\nh -2 0\r\n1 2 0\r\n", 2, "h -2 | 1 2"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(wcnf::looksLikeWcnf(c.text, std::strlen(c.text)));
        const wcnf::Formula f = readOk(c.text);
        EXPECT_EQ(f.nVars, c.vars);
        EXPECT_EQ(describe(f), c.clauses);
    }
}

TEST(WcnfReader, TellsWcnfFromCnf) {
    const char* cnf[] = {
        "p cnf 2 1\n1 2 0\n", "c x\np cnf 1 1\n-1 0\n", "", "c only\n", "-1 2 0\n", "hello\n",
        "p wcnfx 1 1\n"};
    for (const char* t : cnf) EXPECT_FALSE(wcnf::looksLikeWcnf(t, std::strlen(t))) << t;
    const char* weighted[] = {"p wcnf 1 1 2\n2 1 0\n", "c\nh 1 0\n", "h\n", "5\t1 0\n"};
    for (const char* t : weighted) EXPECT_TRUE(wcnf::looksLikeWcnf(t, std::strlen(t))) << t;
}

TEST(WcnfReader, WarnsAsTheCnfReaderDoes) {
    std::vector<std::string> notes;
    readOk("p wcnf 2 3 9\n9 1 0\n1 2 0\n", &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "c warning: 2 clauses for 3 declared clauses");
    readOk("h 1 2 0\n3 -1", &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "c warning: the last clause does not end with 0 (line 2)");
}

TEST(WcnfReader, RefusesWithFileLineAndText) {
    const std::pair<const char*, const char*> cases[] = {
        {"p wcnf 2 1 5\n5 3 0\n", "t.wcnf:2: literal '3' exceeds the declared variable count 2"},
        {"p wcnf 2 1 5\n5 1 0\n5 2 0\n",
         "t.wcnf:3: more clauses than the 1 declared clause: '5 2 0'"},
        {"p wcnf 2 1 5\nh 1 0\n", "t.wcnf:2: bad weight 'h': expected a positive decimal integer"},
        {"0 1 0\n", "t.wcnf:1: bad weight '0': expected 'h' or a positive decimal integer"},
        {"h 1 0\n-3 1 0\n",
         "t.wcnf:2: bad weight '-3': expected 'h' or a positive decimal integer"},
        {"9223372036854775808 1 0\n",
         "t.wcnf:1: bad weight '9223372036854775808': out of range (at most 9223372036854775807)"},
        {"h 1 x 0\n", "t.wcnf:1: bad literal 'x': expected a decimal integer"},
        {"h 2147483647 0\n", "t.wcnf:1: literal '2147483647' is out of range"},
        {"h 1 0\np wcnf 1 1 2\n", "t.wcnf:2: problem line after clauses: 'p wcnf 1 1 2'"},
        {"p wcnf 1 1 2\np wcnf 1 1 2\n", "t.wcnf:2: second problem line: 'p wcnf 1 1 2'"},
        {"p wcnf 1\n", "t.wcnf:1: expected 'p wcnf VARIABLES CLAUSES [TOP]', found 'p wcnf 1'"},
        {"p wcnf x 1 2\n",
         "t.wcnf:1: bad variable count in the problem line 'p wcnf x 1 2': expected a decimal "
         "integer"},
        {"p wcnf 1 1 0\n",
         "t.wcnf:1: bad top weight in the problem line 'p wcnf 1 1 0': expected a decimal integer"},
        {"h 1 0\n\0", "t.wcnf:2: NUL byte: not a text file"},
    };
    for (const auto& [text, message] : cases) {
        const std::string s(text, text + std::strlen(text) + (std::strstr(message, "NUL") ? 1 : 0));
        wcnf::Formula f;
        const wcnf::ReadResult r = wcnf::read(s.data(), s.size(), "t.wcnf", f);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.message, message);
    }
}

TEST(WcnfReader, CostsAreExactBeyond64Bits) {
    const wcnf::Formula f = readOk(
        "9223372036854775807 1 0\n9223372036854775807 1 0\n9223372036854775807 0\nh -1 2 0\n");
    uint64_t hardFalse = 0;
    EXPECT_EQ(wcnf::costText(wcnf::costOf(f, {false, false, true}, hardFalse)),
              "27670116110564327421");
    EXPECT_EQ(hardFalse, 0u);
    EXPECT_EQ(wcnf::costText(wcnf::costOf(f, {false, true, false}, hardFalse)),
              "9223372036854775807");
    EXPECT_EQ(hardFalse, 1u);
    const maxsat::Instance in(f);
    EXPECT_EQ(wcnf::costText(in.softTotal), "27670116110564327421");
    EXPECT_EQ(wcnf::costText(in.constantCost), "9223372036854775807");
}

// A random weighted partial formula over n variables: hard and soft clauses
// of 1 to 4 literals, repeats and tautologies included.
wcnf::Formula randomFormula(uint32_t n, uint32_t m, uint64_t maxWeight, std::mt19937& rng) {
    wcnf::Formula f;
    f.nVars = n;
    std::uniform_int_distribution<uint32_t> var(1, n), len(1, 4), kind(0, 3);
    std::uniform_int_distribution<uint64_t> weight(1, maxWeight);
    for (uint32_t c = 0; c < m; ++c) {
        std::vector<int32_t> lits;
        for (uint32_t k = len(rng); k > 0; --k) {
            const int32_t v = static_cast<int32_t>(var(rng));
            lits.push_back(rng() % 2 ? v : -v);
        }
        f.addClause(kind(rng) == 0 ? wcnf::kHard : weight(rng), lits.data(), lits.size());
    }
    return f;
}

TEST(MaxSatSearch, KeptStructuresMatchARecount) {
    // The default weights, the unit ones from a drawn start, soft clauses
    // capped and raised in absolute steps, a cap below the start (no soft
    // clause raised), and soft weights up to 2^62 (their sum beyond 64 bits).
    struct Weights {
        uint64_t hardStart, hardIncrement, softUnit, softCap, softRaise;
        bool capByUnit, hardMajorityStart;
        uint64_t maxWeight;  // 0: 1 and 1000 in turn
    };
    const Weights table[] = {
        {maxsat::Settings().hardStart, maxsat::Settings().hardIncrement,
         maxsat::Settings().softUnit, maxsat::Settings().softCap, 0, false, true, 0},
        {1, 1, 1, 1000, 0, false, false, 0},
        {10, 3, 10, 5, 2, true, true, 0},
        {10, 10, 10, 1, 0, true, true, 0},
        {maxsat::Settings().hardStart, maxsat::Settings().hardIncrement,
         maxsat::Settings().softUnit, maxsat::Settings().softCap, 0, false, true,
         uint64_t{1} << 62},
    };
    for (const Weights& w : table) {
        std::mt19937 rng(7);
        for (int round = 0; round < 6; ++round) {
            const uint64_t maxWeight = w.maxWeight != 0 ? w.maxWeight : round % 2 ? 1 : 1000;
            const wcnf::Formula f = randomFormula(30, 120, maxWeight, rng);
            const maxsat::Instance in(f);
            for (uint64_t flips : {0, 1, 7, 100, 2000}) {
                maxsat::Settings s;
                s.seed = static_cast<uint64_t>(round) + 1;
                s.flipLimit = flips;
                if (flips == 0) s.stop = [] { return true; };  // the state as first built
                s.smoothProbability = 0.3;  // smooth often, so that lowering is checked too
                s.hardStart = w.hardStart;
                s.hardIncrement = w.hardIncrement;
                s.softUnit = w.softUnit;
                s.softCap = w.softCap;
                s.softRaise = w.softRaise;
                s.capByUnit = w.capByUnit;
                s.hardMajorityStart = w.hardMajorityStart;
                maxsat::Search search(in, s);
                search.run();
                EXPECT_TRUE(search.consistent())
                    << "hard start " << w.hardStart << ", cap " << w.softCap << ", weights to "
                    << maxWeight << ", round " << round << ", flips " << flips;
            }
        }
    }
}

TEST(MaxSatSearch, FindsTheOptimumOfSmallFormulas) {
    std::mt19937 rng(11);
    int withModel = 0;
    for (int round = 0; round < 20; ++round) {
        const uint32_t n = 10;
        const wcnf::Formula f = randomFormula(n, 40, round % 2 ? 1 : 50, rng);
        // Every assignment: the cheapest of those that satisfy the hard clauses.
        bool any = false;
        wcnf::Cost optimum = 0;
        for (uint32_t bits = 0; bits < (1u << n); ++bits) {
            std::vector<bool> model(n + 1);
            for (uint32_t v = 1; v <= n; ++v) model[v] = (bits >> (v - 1)) & 1;
            uint64_t hardFalse = 0;
            const wcnf::Cost cost = wcnf::costOf(f, model, hardFalse);
            if (hardFalse == 0 && (!any || cost < optimum)) optimum = cost, any = true;
        }
        const maxsat::Instance in(f);
        maxsat::Settings s;
        s.seed = static_cast<uint64_t>(round) + 1;
        s.flipLimit = 20000;
        maxsat::Search search(in, s);
        search.run();
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(search.found(), any);
        if (!any) continue;
        ++withModel;
        EXPECT_EQ(wcnf::costText(search.bestCost()), wcnf::costText(optimum));
        uint64_t hardFalse = 0;
        EXPECT_EQ(wcnf::costText(wcnf::costOf(f, search.best(), hardFalse)),
                  wcnf::costText(search.bestCost()));
        EXPECT_EQ(hardFalse, 0u);
    }
    EXPECT_GE(withModel, 5);  // the draw holds formulas with models
}

}  // namespace
