// The weighted search's start by decimation: propagation of hard units, then
// of the heaviest soft ones, then values that hold more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Decimation.h"
#include "MaxSatSearch.h"
#include "Wcnf.h"

namespace {

wcnf::Formula readOk(const std::string& text) {
    wcnf::Formula f;
    const wcnf::ReadResult r = wcnf::read(text.data(), text.size(), "t.wcnf", f);
    EXPECT_TRUE(r.ok) << r.message;
    return f;
}

TEST(Decimation, UnitsAndMajoritiesSetTheValues) {
    struct Case {
        const char* text;
        std::vector<int8_t> fixed;   // empty: none
        std::vector<int8_t> expect;  // by variable from 1; 0: either
    };
    const Case table[] = {
        // A chain of hard implications from a unit.
        {"h 1 0\nh -1 2 0\nh -2 3 0\n4 -3 0\n", {}, {1, 1, 1}},
        // The heavier of two soft units that contradict each other.
        {"3 -1 0\n5 1 0\n", {}, {1}},
        {"7 -1 0\n5 1 0\n", {}, {-1}},
        // A hard unit before a heavier soft one.
        {"9 -2 0\nh 2 0\n1 -1 2 0\n", {}, {0, 1}},
        // No unit: the value that holds more hard clauses, then more weight.
        {"h 1 2 0\nh 1 -2 0\nh -1 2 3 0\n", {}, {1}},
        {"4 1 2 0\n3 -1 2 0\n2 -1 -2 0\n", {}, {-1, 1}},
        // The fixed values kept against a soft unit.
        {"5 1 0\n2 2 0\n", {0, -1, 0}, {-1, 1}},
        // Variables of no clause set too.
        {"p wcnf 3 1 10\n10 1 0\n", {}, {1, 0, 0}},
    };
    for (const Case& k : table) {
        const wcnf::Formula f = readOk(k.text);
        const maxsat::Instance in(f);
        std::vector<int8_t> fixed = k.fixed;
        if (fixed.empty()) fixed.assign(static_cast<size_t>(in.nVars) + 1, 0);
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            const std::vector<int8_t> v = maxsat::decimate(in, fixed, seed);
            ASSERT_EQ(v.size(), static_cast<size_t>(in.nVars) + 1) << k.text;
            std::vector<bool> model(v.size());
            for (size_t x = 1; x < v.size(); ++x) {
                EXPECT_TRUE(v[x] == 1 || v[x] == -1) << k.text << " variable " << x;
                model[x] = v[x] > 0;
                if (x <= k.expect.size() && k.expect[x - 1] != 0) {
                    EXPECT_EQ(v[x], k.expect[x - 1])
                        << k.text << " variable " << x << " seed " << seed;
                }
            }
            uint64_t hardFalse = 0;
            wcnf::costOf(f, model, hardFalse);
            EXPECT_EQ(hardFalse, 0u) << k.text << " seed " << seed;
        }
    }
}

}  // namespace
