#ifndef LIB_NUMBERING_H
#define LIB_NUMBERING_H

// The engine's own numbering of the variables, so that what a formula costs
// follows its size, never the size of the numbers in it. Variables keep their
// numbers up to `dense`: the variables of the problem lines loaded (which the
// reader accounts for), and all of them when the largest number is not much
// above the formula's literal count (the numbering is then the identity, and
// a variable between them that occurs nowhere is one of the engine's too).
// Otherwise the variables above `dense` that occur follow it densely, in
// increasing order.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Formulae.h"

namespace gsatlib {

struct Numbering {
    int32_t dense = 0;           // variables 1 to dense keep their numbers
    std::vector<int32_t> extra;  // those above that occur, increasing: dense + 1, ...

    // A numbering of `clauses` over the `declared` variables of the problem
    // lines (std::bad_alloc when memory runs out).
    static Numbering of(const Formulae& clauses, int32_t declared) {
        Numbering n;
        const Literal* l = clauses.literals();
        const uint32_t size = clauses.nbLiterals();
        int32_t largest = declared;
        for (uint32_t i = 0; i < size; ++i) largest = std::max(largest, l[i] < 0 ? -l[i] : l[i]);
        // Tables by variable as long as the literals' at most: kept as they are.
        if (static_cast<uint64_t>(largest - declared) <= uint64_t{size} + kSlack) {
            n.dense = largest;
            return n;
        }
        n.dense = declared;
        for (uint32_t i = 0; i < size; ++i) {
            const int32_t v = l[i] < 0 ? -l[i] : l[i];
            if (v > declared) n.extra.push_back(v);
        }
        std::sort(n.extra.begin(), n.extra.end());
        n.extra.erase(std::unique(n.extra.begin(), n.extra.end()), n.extra.end());
        n.extra.shrink_to_fit();
        return n;
    }

    // Variables of the engine: 1 to count().
    uint32_t count() const {
        return static_cast<uint32_t>(dense) + static_cast<uint32_t>(extra.size());
    }
    bool identity() const { return extra.empty(); }
    // The engine's number of variable v (1 and up), or 0 when v is none of them.
    int32_t internal(int32_t v) const {
        if (v <= dense) return v;
        const auto it = std::lower_bound(extra.begin(), extra.end(), v);
        if (it == extra.end() || *it != v) return 0;
        return dense + 1 + static_cast<int32_t>(it - extra.begin());
    }
    // The engine's literal of `lit` (0 when its variable is none of them).
    int32_t internalLiteral(int32_t lit) const {
        const int32_t v = internal(lit < 0 ? -lit : lit);
        return lit < 0 ? -v : v;
    }

    // Numbers above the literal count that are still kept as they are.
    static constexpr uint64_t kSlack = 1024;
};

}  // namespace gsatlib

#endif
