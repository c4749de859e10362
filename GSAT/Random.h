#ifndef GSAT_RANDOM_H
#define GSAT_RANDOM_H

#include <cstdint>
#include <random>

// Every formula and every filler owns one engine of this type: the
// minimal-standard generator x <- 16807 x mod (2^31 - 1). libstdc++'s
// distributions over it are part of the observable behaviour (a seeded run
// replays exactly), so tests pin them against hand-computed draws.
using RandomEngine = std::default_random_engine;
using RealDistribution = std::uniform_real_distribution<float>;
using IntDistribution = std::uniform_int_distribution<int>;

// Wall-clock tick in milliseconds, modulo 2^32: the default seed.
uint32_t millisecondTick();

// Where an engine's seed comes from: an explicit value, or the millisecond tick
// read at the moment the engine is seeded, plus an offset (portfolio workers
// add their index so that workers loaded in the same millisecond differ).
struct SeedSource {
    bool fixed = false;
    uint32_t value = 0;
    uint32_t tickOffset = 0;

    static SeedSource clock(uint32_t offset = 0) { return {false, 0, offset}; }
    static SeedSource explicitSeed(uint32_t seed) { return {true, seed, 0}; }

    // The seed to use now (reads the clock unless fixed; wraps modulo 2^32).
    uint32_t resolve() const { return fixed ? value : millisecondTick() + tickOffset; }
};

#endif
