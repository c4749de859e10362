#ifndef GSAT_BITSET_H
#define GSAT_BITSET_H

#include <cstdint>

#include "PodVector.h"

// Population count without relying on the POPCNT instruction, which the
// baseline x86-64 target lacks (the builtin would become a library call).
inline uint32_t popcount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// A fixed-size set of bits, all clear after resize().
class Bitset {
  public:
    void resize(uint32_t n) {
        bits = n;
        words.resize((static_cast<size_t>(n) + 63) / 64);
    }
    uint32_t size() const { return bits; }
    bool test(uint32_t i) const { return (words[i >> 6] >> (i & 63)) & 1u; }
    void set(uint32_t i) { words[i >> 6] |= uint64_t{1} << (i & 63); }
    void reset(uint32_t i) { words[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
    const uint64_t* data() const { return words.data(); }

  private:
    PodVector<uint64_t> words;
    uint32_t bits = 0;
};

#endif
