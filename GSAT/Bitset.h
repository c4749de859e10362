#ifndef GSAT_BITSET_H
#define GSAT_BITSET_H

#include <cstdint>

#include "PodVector.h"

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
    bool any() const {
        for (uint64_t w : words)
            if (w != 0) return true;
        return false;
    }

private:
    PodVector<uint64_t> words;
    uint32_t bits = 0;
};

#endif
