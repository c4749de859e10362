#ifndef BENCH_RANDOM3SAT_H
#define BENCH_RANDOM3SAT_H

#include <cstdint>
#include <random>
#include <string>

// Uniform random 3-SAT in DIMACS text: three distinct variables per clause,
// each negated with probability 1/2, from a fixed seed.
inline std::string random3Sat(uint32_t nVars, uint32_t nClauses, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, nVars);
    std::string text = "p cnf " + std::to_string(nVars) + " " + std::to_string(nClauses) + "\n";
    text.reserve(static_cast<size_t>(nClauses) * 24);
    char buf[64];
    for (uint32_t c = 0; c < nClauses; ++c) {
        uint32_t v[3];
        do {
            v[0] = pick(rng);
            v[1] = pick(rng);
            v[2] = pick(rng);
        } while (v[0] == v[1] || v[0] == v[2] || v[1] == v[2]);
        uint64_t signs = rng();
        int n = std::snprintf(buf, sizeof buf, "%s%u %s%u %s%u 0\n", signs & 1 ? "-" : "", v[0],
                              signs & 2 ? "-" : "", v[1], signs & 4 ? "-" : "", v[2]);
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Uniform random k-SAT (k from 2 to 16): k distinct variables per clause,
// each negated with probability 1/2. For k = 3, exactly random3Sat's formula.
inline std::string randomKSat(uint32_t k, uint32_t nVars, uint32_t nClauses, uint32_t seed) {
    if (k == 3) return random3Sat(nVars, nClauses, seed);
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, nVars);
    std::string text = "p cnf " + std::to_string(nVars) + " " + std::to_string(nClauses) + "\n";
    uint32_t v[16];
    for (uint32_t c = 0; c < nClauses; ++c) {
        for (uint32_t i = 0; i < k; ++i) {
            bool repeat;
            do {
                v[i] = pick(rng);
                repeat = false;
                for (uint32_t j = 0; j < i; ++j) repeat |= v[j] == v[i];
            } while (repeat);
        }
        const uint64_t signs = rng();
        for (uint32_t i = 0; i < k; ++i) {
            if ((signs >> i) & 1) text += '-';
            text += std::to_string(v[i]);
            text += ' ';
        }
        text += "0\n";
    }
    return text;
}

#endif
