#ifndef LIB_REFUTATION_H
#define LIB_REFUTATION_H

// The assumptions behind a refutation by unit propagation: the formula's own
// units are propagated first, then the assumptions one by one, every value
// with its reason (the clause that implied it, or the assumption itself).
// At a conflict the implication graph is walked back from the false clause
// (or from the assumption found false): the assumptions it reaches are a
// reason for the refutation, the formula with them alone propagates to the
// same conflict. Nothing is printed; std::bad_alloc when memory runs out.

#include <cstdint>
#include <vector>

#include "Problem.h"

namespace gsatlib {

struct Refutation {
    bool refuted = false;              // propagation reached a conflict
    bool withoutAssumptions = false;   // with the formula's own units alone
    std::vector<int32_t> assumptions;  // those of the conflict's graph, in the order given
};

// Propagates the clauses of `problem` numbered below `clauses` (the others are
// ignored) and the assumptions (literals of its variables, each variable
// once).
Refutation refutationUnder(const Problem& problem, uint32_t clauses,
                           const std::vector<int32_t>& assumptions);

}  // namespace gsatlib

#endif
