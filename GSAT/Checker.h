#ifndef GSAT_CHECKER_H
#define GSAT_CHECKER_H

#include <cstdint>

#include "Formulae.h"
#include "StopPoll.h"

// The last word before a program reports a solution: every clause as read
// must hold a true literal under the assignment (indexed by variable). This
// shares nothing with the incremental search state on purpose.
// Returns the index of the first false clause, or -1 when all are true.
int64_t firstFalseClause(const Formulae& clauses, const bool* assignment);

// The same, the pacer asked as it goes (Stage::CHECKING): kCheckStopped
// when it said stop.
constexpr int64_t kCheckStopped = -3;
int64_t firstFalseClause(const Formulae& clauses, const bool* assignment, StagePacer& pacer);

inline bool satisfies(const Formulae& clauses, const bool* assignment) {
    return firstFalseClause(clauses, assignment) < 0;
}

#endif
