// How many assumptions the library names after a refutation by unit
// propagation under assumptions, on random formulas of 5 to 24 variables and
// clauses of 1 to 4 literals under 6 random assumptions; every named set is
// checked to refute the formula again on its own. Run by library-cores.sh.
#include <gsat/gsat.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

int main() {
    std::mt19937 rng(123);
    long refuted = 0, byFormula = 0, pairs = 0, withReason = 0, named = 0, given = 0, bad = 0;
    for (int round = 0; round < 40000; ++round) {
        const int vars = 5 + round % 20;
        std::uniform_int_distribution<int> var(1, vars), sign(0, 1), length(1, 4);
        gsat* s = gsat_new();
        gsat_set_flip_limit(s, 500);
        // From vars to 3 * vars - 1 clauses: 5 to 14 for 5 variables, 24 to 71 for 24.
        const int clauses = vars + static_cast<int>(rng() % (2u * static_cast<unsigned>(vars)));
        for (int c = 0; c < clauses; ++c) {
            // The length is drawn once per clause. Variables are drawn independently, so a clause
            // may repeat a literal or hold both signs of one.
            for (int k = length(rng); k > 0; --k) ipasir_add(s, sign(rng) ? var(rng) : -var(rng));
            ipasir_add(s, 0);
        }
        std::vector<int> assumptions;
        for (int k = 0; k < 6; ++k) assumptions.push_back(sign(rng) ? var(rng) : -var(rng));
        for (int a : assumptions) ipasir_assume(s, a);
        // 20 is IPASIR's answer for unsatisfiable; rounds with another result are not counted.
        if (gsat_solve(s) == 20) {
            ++refuted;
            // Sorted for std::unique, which drops only adjacent duplicates, and for the binary
            // search below.
            std::sort(assumptions.begin(), assumptions.end());
            assumptions.erase(std::unique(assumptions.begin(), assumptions.end()),
                              assumptions.end());
            // Read before the next ipasir_assume, since ipasir_failed speaks of the last solve
            // only.
            std::vector<int> reason;
            for (int a : assumptions)
                if (ipasir_failed(s, a)) reason.push_back(a);
            bool pair = false;
            for (int a : assumptions)
                pair = pair || std::binary_search(assumptions.begin(), assumptions.end(), -a);
            // Tested first, so contradicting assumptions such as 3 and -3 stay out of the averages
            // even when a reason was named.
            if (pair) {
                ++pairs;
            } else if (reason.empty()) {
                ++byFormula;
            } else {
                ++withReason;
                named += static_cast<long>(reason.size());
                given += static_cast<long>(assumptions.size());
            }
            // A solve clears its assumptions, so this one runs under the named set alone. With an
            // empty set the formula must be refuted without assumptions.
            for (int a : reason) ipasir_assume(s, a);
            if (gsat_solve(s) != 20) ++bad;
        }
        gsat_delete(s);
    }
    std::printf(
        "40000 formulas: %ld refuted (%ld by the formula alone, %ld by two contradicting "
        "assumptions, %ld by propagation with assumptions)\n",
        refuted, byFormula, pairs, withReason);
    std::printf(
        "propagation with assumptions: %.2f named of %.2f distinct assumptions on average\n",
        static_cast<double>(named) / static_cast<double>(withReason),
        static_cast<double>(given) / static_cast<double>(withReason));
    std::printf("named sets that do not refute on their own: %ld\n", bad);
    // The exit status lets a calling script see a set that failed the second solve.
    return bad == 0 ? 0 : 1;
}
