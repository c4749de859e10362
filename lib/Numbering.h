#ifndef LIB_NUMBERING_H
#define LIB_NUMBERING_H

// The engine's own numbering of the variables, so that what a formula costs
// follows the variables that occur in it, never the size of their numbers:
// variables 1 to `declared` (those of the problem lines loaded, which the
// reader accounts for) keep their numbers, and the others that occur in a
// clause follow them densely in increasing order. When those are already
// declared + 1, declared + 2, ... the numbering is the identity.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Formulae.h"

namespace gsatlib {

struct Numbering {
    int32_t declared = 0;
    std::vector<int32_t> extra;  // the variables above `declared` that occur, increasing

    // The variables of `clauses` above `declared` (std::bad_alloc when
    // memory runs out).
    static Numbering of(const Formulae& clauses, int32_t declared) {
        Numbering n;
        n.declared = declared;
        const Literal* l = clauses.literals();
        const uint32_t size = clauses.nbLiterals();
        int32_t largest = declared;
        for (uint32_t i = 0; i < size; ++i) largest = std::max(largest, l[i] < 0 ? -l[i] : l[i]);
        const uint64_t span = static_cast<uint64_t>(largest - declared);
        if (span <= 4 * uint64_t{size} + 1024) {
            // Numbers about as many as the literals: marked in one pass.
            std::vector<char> occurs(span + 1, 0);
            for (uint32_t i = 0; i < size; ++i) {
                const int32_t v = l[i] < 0 ? -l[i] : l[i];
                if (v > declared) occurs[static_cast<size_t>(v - declared)] = 1;
            }
            for (uint64_t k = 1; k <= span; ++k)
                if (occurs[k] != 0) n.extra.push_back(declared + static_cast<int32_t>(k));
        } else {
            for (uint32_t i = 0; i < size; ++i) {
                const int32_t v = l[i] < 0 ? -l[i] : l[i];
                if (v > declared) n.extra.push_back(v);
            }
            std::sort(n.extra.begin(), n.extra.end());
            n.extra.erase(std::unique(n.extra.begin(), n.extra.end()), n.extra.end());
        }
        n.extra.shrink_to_fit();
        return n;
    }

    // Variables of the engine: 1 to count().
    uint32_t count() const { return static_cast<uint32_t>(declared) + extraCount(); }
    bool identity() const {
        return extra.empty() || extra.back() == declared + static_cast<int32_t>(extraCount());
    }
    // The engine's number of variable v (1 and up), or 0 when v occurs nowhere.
    int32_t internal(int32_t v) const {
        if (v <= declared) return v;
        const auto it = std::lower_bound(extra.begin(), extra.end(), v);
        if (it == extra.end() || *it != v) return 0;
        return declared + 1 + static_cast<int32_t>(it - extra.begin());
    }
    // The engine's literal of `lit`, whose variable occurs (0 when not).
    int32_t internalLiteral(int32_t lit) const {
        const int32_t v = internal(lit < 0 ? -lit : lit);
        return lit < 0 ? -v : v;
    }

  private:
    uint32_t extraCount() const { return static_cast<uint32_t>(extra.size()); }
};

}  // namespace gsatlib

#endif
