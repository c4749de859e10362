/*
 * Tests an assignment against the clauses directly, in slices of 16384, and stops at the first
 * clause without a true literal. The overload without a pacer runs the same loop with a pacer
 * built on a default poll.
 */
#include "Checker.h"

#include <algorithm>

int64_t firstFalseClause(const Formulae& clauses, const bool* assignment) {
    StagePacer never(StagePoll(), Stage::CHECKING);
    return firstFalseClause(clauses, assignment, never);
}

int64_t firstFalseClause(const Formulae& clauses, const bool* assignment, StagePacer& pacer) {
    // Clause by clause, the pacer told of each slice before it is checked.
    constexpr uint32_t kSlice = 1u << 14;
    const uint32_t* const off = clauses.clauseOffsets();
    for (uint32_t first = 0; first < clauses.size(); first += kSlice) {
        const uint32_t last =
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + kSlice, clauses.size()));
        // A slice costs its literals plus its clauses, so empty clauses count as work too.
        if (pacer.spend(uint64_t{off[last]} - off[first] + (last - first))) return kCheckStopped;
        for (uint32_t c = first; c < last; ++c) {
            bool sat = false;
            for (Literal l : clauses[c]) {
                if (l > 0 ? assignment[l] : !assignment[-l]) {
                    sat = true;
                    break;
                }
            }
            if (!sat) return c;
        }
    }
    return -1;
}
