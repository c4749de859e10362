#ifndef GSAT_FALSECLAUSESET_H
#define GSAT_FALSECLAUSESET_H

#include <cstdint>

#include "Bitset.h"
#include "PodVector.h"

// The set of false clauses, answering "the k-th false clause in increasing
// index" in O(log m): one bit per clause, and a Fenwick tree over the
// population counts of the 64-bit words. Insert and remove cost one bit and
// O(log(m / 64)) tree updates.
class FalseClauseSet {
  public:
    // Sizes the set for nClauses; its words are written whole (wordData)
    // and the tree rebuilt before it is read.
    void resize(uint32_t nClauses) {
        nWords = (nClauses + 63) / 64;
        words.reserve(nWords);
        words.setSize(nWords);
        tree.reserve(static_cast<size_t>(nWords) + 1);
        tree.setSize(static_cast<size_t>(nWords) + 1);
        topStep = 1;
        while (topStep * 2 <= nWords) topStep *= 2;
        total = 0;
    }
    // The bit words, written whole by the full evaluation before rebuild().
    uint64_t* wordData() { return words.data(); }
    void rebuild() {
        total = 0;
        for (uint32_t i = 1; i <= nWords; ++i) tree[i] = 0;
        for (uint32_t i = 1; i <= nWords; ++i) {
            uint32_t n = popcount64(words[i - 1]);
            total += n;
            tree[i] += n;
            uint32_t parent = i + (i & (0u - i));
            if (parent <= nWords) tree[parent] += tree[i];
        }
    }
    void insert(uint32_t c) {
        words[c >> 6] |= uint64_t{1} << (c & 63);
        ++total;
        for (uint32_t i = (c >> 6) + 1; i <= nWords; i += i & (0u - i)) ++tree[i];
    }
    void remove(uint32_t c) {
        words[c >> 6] &= ~(uint64_t{1} << (c & 63));
        --total;
        for (uint32_t i = (c >> 6) + 1; i <= nWords; i += i & (0u - i)) --tree[i];
    }
    bool contains(uint32_t c) const { return (words[c >> 6] >> (c & 63)) & 1u; }
    uint32_t size() const { return total; }
    uint64_t allocatedBytes() const { return words.capacity() * 8 + tree.capacity() * 4; }

    // The k-th (0-based) false clause in increasing index; requires k < size().
    uint32_t select(uint32_t k) const {
        uint32_t pos = 0;
        for (uint32_t step = topStep; step != 0; step >>= 1) {
            uint32_t next = pos + step;
            if (next <= nWords && tree[next] <= k) {
                pos = next;
                k -= tree[next];
            }
        }
        return pos * 64 + selectInWord(words[pos], k);
    }

  private:
    // Position of the k-th set bit of w (k < popcount(w)); false clauses are
    // sparse, so clearing the lower ones is cheap.
    static uint32_t selectInWord(uint64_t w, uint32_t k) {
        while (k-- != 0) w &= w - 1;
        return static_cast<uint32_t>(__builtin_ctzll(w));
    }

    PodVector<uint64_t> words;
    PodVector<uint32_t> tree;  // 1-based Fenwick tree over word counts
    uint32_t nWords = 0;
    uint32_t topStep = 1;
    uint32_t total = 0;
};

#endif
