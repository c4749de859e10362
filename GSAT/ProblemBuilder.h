#ifndef GSAT_PROBLEMBUILDER_H
#define GSAT_PROBLEMBUILDER_H

#include <cstdint>

#include "Problem.h"
#include "StopPoll.h"

// Completes a problem whose clauses were read: the clauses the search treats
// specially (tautologies, repeated literals), the occurrence lists (built by
// several threads from `parallelLiterals` literal occurrences on), the
// per-variable counts and ratios, and the formula statistics. Throws
// std::bad_alloc when memory runs out. `stop`, when set, is asked as it works
// (Stage::BUILDING): false when it said stop, the problem left incomplete.
bool buildProblem(Problem& problem, uint64_t parallelLiterals, const StagePoll& stop = StagePoll());

#endif
