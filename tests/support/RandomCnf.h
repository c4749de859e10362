#ifndef TESTS_SUPPORT_RANDOMCNF_H
#define TESTS_SUPPORT_RANDOMCNF_H

#include <cstdint>
#include <random>
#include <string>

namespace testsupport {

// Small random formulas for differential and invariant tests, with the
// awkward cases mixed in on purpose: repeated literals, clauses holding v and
// -v, empty clauses, variables that occur nowhere, and a problem line that
// declares more clauses than the file holds.
struct RandomCnfShape {
    int minVars = 1, maxVars = 12;
    int minClauses = 0, maxClauses = 30;
    int maxLength = 5;
    double repeatRate = 0.1;      // chance that a literal repeats an earlier one of its clause
    double tautologyRate = 0.05;  // chance that a clause gets the negation of one of its literals
    double emptyRate = 0.02;      // chance of an empty clause (a line "0")
    double missingRate = 0.1;     // chance that the problem line overstates the clause count
    bool endLine = true;          // chance 1/2 of a "%" line when true
};

inline std::string randomCnf(std::mt19937& rng, const RandomCnfShape& shape = {}) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    int nVars = uniform(shape.minVars, shape.maxVars);
    int nClauses = uniform(shape.minClauses, shape.maxClauses);
    std::string body;
    for (int c = 0; c < nClauses; ++c) {
        if (chance(shape.emptyRate)) {
            body += "0\n";
            continue;
        }
        int length = uniform(1, shape.maxLength);
        std::vector<int> lits;
        for (int i = 0; i < length; ++i) {
            if (!lits.empty() && chance(shape.repeatRate)) {
                lits.push_back(
                    lits[static_cast<size_t>(uniform(0, static_cast<int>(lits.size()) - 1))]);
                continue;
            }
            int v = uniform(1, nVars);
            lits.push_back(chance(0.5) ? v : -v);
        }
        if (chance(shape.tautologyRate)) lits.push_back(-lits[0]);
        for (int l : lits) body += std::to_string(l) + " ";
        body += "0\n";
    }
    int declared = nClauses + (chance(shape.missingRate) ? uniform(1, 3) : 0);
    std::string text =
        "c random\np cnf " + std::to_string(nVars) + " " + std::to_string(declared) + "\n" + body;
    if (shape.endLine && chance(0.5)) text += "%\n0\n";
    return text;
}

}  // namespace testsupport

#endif
