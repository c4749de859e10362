#ifndef BENCH_RANDOMKSAT_H
#define BENCH_RANDOMKSAT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Random k-SAT in DIMACS text from a fixed seed: k distinct variables per
// clause, each negated with probability 1/2. When `planted`, a hidden
// assignment is drawn first and every clause it falsifies is drawn again, so
// the formula is satisfiable (the clauses are uniform among those the hidden
// assignment satisfies).
inline std::string randomKSat(uint32_t nVars, uint32_t nClauses, uint32_t k, uint32_t seed,
                              bool planted) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, nVars);
    std::vector<bool> hidden(size_t{nVars} + 1);
    if (planted)
        for (uint32_t v = 1; v <= nVars; ++v) hidden[v] = (rng() & 1) != 0;
    std::string text = "p cnf " + std::to_string(nVars) + " " + std::to_string(nClauses) + "\n";
    text.reserve(static_cast<size_t>(nClauses) * (k * 7 + 2));
    std::vector<uint32_t> vars(k);
    std::vector<bool> negated(k);
    for (uint32_t c = 0; c < nClauses; ++c) {
        for (;;) {
            for (uint32_t i = 0; i < k; ++i) {
                bool fresh;
                do {
                    vars[i] = pick(rng);
                    fresh = true;
                    for (uint32_t j = 0; j < i; ++j) fresh = fresh && vars[j] != vars[i];
                } while (!fresh);
            }
            bool satisfied = !planted;
            for (uint32_t i = 0; i < k; ++i) {
                negated[i] = (rng() & 1) != 0;
                satisfied = satisfied || hidden[vars[i]] != negated[i];
            }
            if (satisfied) break;
        }
        for (uint32_t i = 0; i < k; ++i) {
            if (negated[i]) text += '-';
            text += std::to_string(vars[i]);
            text += ' ';
        }
        text += "0\n";
    }
    return text;
}

#endif
