#ifndef GSAT_DRAWS_H
#define GSAT_DRAWS_H

#include <cstdint>

#include "Random.h"

// Draws of the strategies outside the replayed mix, one engine step each,
// without the floating-point detour of the distributions.

// A uniform position below n (n > 0).
inline uint32_t drawBelow(RandomEngine& engine, uint32_t n) {
    constexpr uint64_t kRange = uint64_t{RandomEngine::max()} - RandomEngine::min() + 1;
    return static_cast<uint32_t>((uint64_t{engine()} - RandomEngine::min()) * n / kRange);
}

// True with probability p.
inline bool drawChance(RandomEngine& engine, double p) {
    constexpr double kRange = double(RandomEngine::max()) - RandomEngine::min() + 1;
    return static_cast<double>(engine() - RandomEngine::min()) < p * kRange;
}

#endif
